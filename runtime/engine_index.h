// The NAME.IDX side of a keyed file: an LMDB environment in one file with a meta
// database (create block, dirty marker), a free-slot database and one sorted
// database per key. Index keys are the key bytes followed by the record number
// big-endian with an empty value, so equal keys come back in record-number order.
#pragma once

#include <lmdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/keyed_engine.h"

namespace koral::rt::engine {

struct IndexDbs {
  MDB_dbi meta = 0;
  MDB_dbi freeSlots = 0;
  std::vector<MDB_dbi> keys;
};

std::string lmdbText(int rc);

// The status of a failed write, from its errno or LMDB code: kNoSpace for ENOSPC and
// EDQUOT, else kIoError.
int faultStatus(int rc);

// The errno of a failed index commit of the file at path: LMDB reports a write cut short
// (the disk filled in the middle of it) as EIO; with the disk then full that is ENOSPC.
int commitError(int rc, const std::string& path);

// kOk when path holds an LMDB environment, else kFileNotFound or kNotAnIndex with error
// set. Only for files this process has not open. LMDB may legitimately leave the file
// shorter than its last page when the pages at the end are free; such a file is grown
// with zero pages to its full size (so no page lies beyond the end of the mapping), and
// *grownFrom, when given, receives the size it had (0 when it was not grown).
int checkIndexFile(const std::string& path, std::string& error, uint64_t* grownFrom = nullptr);
// Puts back the size a failed open found (undoes the growth of checkIndexFile).
void restoreIndexSize(const std::string& path, uint64_t grownFrom);

// Extends a file from size to full bytes with the blocks reserved (a sparse extension
// touched through a map is a SIGBUS when the disk is full); 0 or the errno (ENOSPC).
// The path form opens the file, so it is only for files this process has not open.
int growFile(int fd, uint64_t size, uint64_t full);
int growFile(const std::string& path, uint64_t size, uint64_t full);

// Opens the environment of an index file, creating the file when create is set.
int openEnvironment(const std::string& path, bool create, size_t mapSize, MDB_env*& env);

// Opens the databases of an index holding keyCount keys (creating them when asked).
int openDatabases(MDB_txn* txn, size_t keyCount, bool create, IndexDbs& dbs);
int openMeta(MDB_txn* txn, bool create, MDB_dbi& meta);

int readCreateSpec(MDB_txn* txn, MDB_dbi meta, CreateSpec& spec);
int writeCreateSpec(MDB_txn* txn, MDB_dbi meta, const CreateSpec& spec);
bool readDirty(MDB_txn* txn, MDB_dbi meta);
int writeDirty(MDB_txn* txn, MDB_dbi meta, bool dirty);

uint64_t entryCount(MDB_txn* txn, MDB_dbi dbi);

// The index key of record recno under key: key bytes, then recno big-endian.
void makeIndexKey(const KeyDefinition& key, const char* record, uint32_t recno, std::string& out);
void appendRecordNumber(uint32_t recno, std::string& out);
uint32_t recordNumberOf(const MDB_val& indexKey);

// Calls each(recno, bytes) for the slots first..last (from 1) of the data file, read a
// megabyte at a time; false when the data cannot be read.
template <typename Each>
bool forEachSlot(int datFd, size_t length, uint64_t first, uint64_t last, Each&& each);

// The index keys of one key over every used slot of a data file, in the order of its
// database: entries of one width (the key bytes, then the record number big-endian),
// ordered on their first sixteen bytes and then on the rest.
class SortedKeys {
 public:
  explicit SortedKeys(const KeyDefinition& key);
  // Takes the entries of the used slots 1..slots of the data file and sorts them; the
  // free slots go to freeSlots when given, in record order. False when the data cannot be
  // read.
  bool readData(int datFd, size_t recordLength, uint64_t slots,
                std::vector<uint32_t>* freeSlots = nullptr);
  size_t size() const { return order_.size(); }
  // The i-th entry in order.
  MDB_val at(size_t i) const {
    return MDB_val{width_, const_cast<char*>(bytes_.data()) + order_[i].at * width_};
  }

 private:
  void add(const char* record, uint32_t recno);
  void sort();

  struct Entry {
    uint64_t head[2];  // the first sixteen bytes, big-endian (zeros past a short entry)
    uint32_t at;       // entry number in bytes_
  };
  std::vector<KeySegment> runs_;
  size_t width_;
  std::string bytes_;
  std::vector<Entry> order_;
};

// Empties the key and free-slot databases and fills them from the slots of the data
// file (the .DAT is only read).
int fillFromData(MDB_txn* txn, const IndexDbs& dbs, const FileSpec& spec, int datFd,
                 uint64_t slots);

// Writes a complete index file for the data file at path (dirty marker as given),
// growing the map as needed, synced when durable. datFd < 0 or slots 0 gives an empty
// index.
int buildIndexFile(const std::string& path, const CreateSpec& raw, const FileSpec& spec, int datFd,
                   uint64_t slots, bool dirty, std::string& error, bool durable = true);

// Sets the dirty marker of a closed index file.
int markIndexFile(const std::string& path, bool dirty, std::string& error, bool durable = true);

// Where LMDB mapped an environment's file (found in the process's map list; the place
// changes only when the map size does).
struct MappedRange {
  void* start = nullptr;
  size_t length = 0;
};
MappedRange findIndexMap(MDB_env* env);
// Lets go of the pages of the map that the process has read; they stay in the page cache
// (the map is read-only, so nothing is lost).
void dropMappedPages(const MappedRange& range);

// A map size comfortably above what an index of this size needs.
size_t initialMapSize(uint64_t fileBytes);

// The LMDB lock file that sits beside an index file.
std::string lockFileOf(const std::string& path);

// Adds group read and write permission (files of shared data must be shareable).
void makeShareable(const std::string& path);

template <typename Each>
bool forEachSlot(int datFd, size_t length, uint64_t first, uint64_t last, Each&& each) {
  if (last < first) return true;
  const uint64_t perChunk =
      std::min<uint64_t>(std::max<size_t>(1, (size_t{1} << 20) / length), last - first + 1);
  std::string chunk(perChunk * length, '\0');
  for (uint64_t from = first; from <= last; from += perChunk) {
    const uint64_t count = std::min(perChunk, last - from + 1);
    const auto want = static_cast<ssize_t>(count * length);
    if (pread(datFd, chunk.data(), static_cast<size_t>(want),
              static_cast<off_t>((from - 1) * length)) != want)
      return false;
    for (uint64_t i = 0; i < count; ++i) each(from + i, chunk.data() + i * length);
  }
  return true;
}

}  // namespace koral::rt::engine
