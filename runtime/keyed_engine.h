// The keyed-file engine: a pair NAME.DAT (raw fixed-length records, record n at
// byte (n-1) x length, all-NUL slots free) and NAME.IDX (an LMDB environment in one
// file holding the 256-byte create block and one sorted database per key).
// The .DAT is the truth: an index that an interrupted write left behind its data is
// rebuilt from it at open; a clean index that disagrees with its data is damage, refused
// (kDamaged) and left as it is until a person has it rebuilt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koral::rt {

// Status values of engine operations; 0 is success.
enum EngineStatus : int {
  kOk = 0,
  kInvalidOperation = 1,
  kIoError = 2,
  kFileNotOpen = 3,
  kKeyNotFound = 4,
  kDuplicateKey = 5,
  kInvalidKeyNumber = 6,
  kNoCurrentRecord = 8,
  kEndOfFile = 9,
  kFileNotFound = 12,
  kBadRecordLength = 21,
  kNotAnIndex = 30,
  kBadCreateSpec = 31,
  kDamaged = 32,  // the index and the data disagree outside any interrupted write
  kNoSpace = 33,  // a write found no space left (ENOSPC, EDQUOT); nothing was lost
  kInUse = 34,    // another process is writing the file: it cannot be checked now
};

using CreateSpec = std::array<uint8_t, 256>;

struct KeySegment {
  int position;  // from 1
  int length;
};
struct KeyDefinition {
  std::vector<KeySegment> segments;
  int length() const;
};

// The create block decoded: record length, uniqueness of key 0 and keys.
struct FileSpec {
  int recordLength = 0;
  bool key0Unique = false;
  std::vector<KeyDefinition> keys;
  static bool decode(const CreateSpec& spec, FileSpec& out, std::string& error);
};

enum class OpenMode { kSingleUser, kShared };

class KeyedFile {
 public:
  // Creates an empty pair at base (a path without extension), replacing any old pair.
  static int create(const std::string& base, const CreateSpec& spec, std::string& error);
  // Opens an existing pair; nullptr with status and error text on failure.
  static std::unique_ptr<KeyedFile> open(const std::string& base, OpenMode mode, int& status,
                                         std::string& error);
  // Rebuilds NAME.IDX from NAME.DAT and the given (or stored) create block.
  // The .DAT is never rewritten.
  static int rebuildIndex(const std::string& base, const CreateSpec* spec, std::string& error);
  // Verifies that the index matches the data; 0 when it does, else a message in error.
  static int check(const std::string& base, std::string& error);
  // True when NAME.IDX is there without NAME.DAT and still marked as being written: what
  // a create or copy cut off between installing its index and its data leaves (no record
  // ever lived in that pair).
  static bool isUnfinishedIndex(const std::string& base);
  // Copies a closed pair from one base to another: .DAT by bytes, .IDX copied from the
  // source's when it is clean and holds every slot once and no other process writes, else
  // built from the copied data; each target is written under a temporary name and renamed
  // into place. A durable copy is on the disk when this returns. A working copy is left to
  // the page cache: its writer's flush and the commit that makes it live make it durable
  // (a power cut before then can leave it damaged; the run that needs it makes it again).
  enum class Copy { kDurable, kWorkingCopy };
  static int copyPair(const std::string& from, const std::string& to, std::string& error,
                      Copy kind = Copy::kDurable);
  // Deletes from a closed pair, in one pass over its data, every record for which drop
  // is true, leaving the pair as deleting each would (its slot all NUL and free): the
  // index is marked as behind its data, the slots cleared, and the index built again, so
  // that a process cut off in between leaves a pair whose index its next open rebuilds.
  // Only for a pair that no process has open.
  static int removeWhere(const std::string& base,
                         const std::function<bool(std::string_view record)>& drop,
                         std::string& error);

  ~KeyedFile();
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  int recordLength() const;
  int keyCount() const;
  uint32_t recordCount() const;
  const CreateSpec& createSpec() const;

  // Every record argument and result is exactly recordLength() bytes. Keys are taken
  // from the key fields of keySource (a full record buffer). Successful reads, insert
  // and update make the record current; remove leaves the position just after it.
  // A miss of getEqual is kKeyNotFound; getGreaterOrEqual beyond the last key, getFirst
  // and getLast of an empty file, getNext and getPrevious past the end give kEndOfFile;
  // getDirect of a free or unknown slot gives kKeyNotFound. A record of NUL bytes only
  // (a free slot) cannot be stored: kInvalidOperation.
  int insert(const std::string& record);
  int update(const std::string& record);
  int remove();
  int getEqual(int key, const std::string& keySource, std::string& record);
  int getGreaterOrEqual(int key, const std::string& keySource, std::string& record);
  int getFirst(int key, std::string& record);
  int getLast(int key, std::string& record);
  int getNext(int key, std::string& record);
  int getPrevious(int key, std::string& record);
  // Position of the current record (its record number, 4 bytes little-endian).
  int getPosition(std::string& position) const;
  int getDirect(const std::string& position, std::string& record);
  // Makes everything written so far durable (single-user mode batches writes).
  int flush();
  // A working copy that is synced at its flush: starts writing what it holds to the disk
  // without waiting (before several copies are flushed one after the other).
  void startWriteBack();
  // Single-user mode: the file is a working copy that nothing else reads before it is
  // flushed; its record writes are held in memory (up to budget bytes) and written out
  // in record order. A run killed before the flush leaves a pair whose index is rebuilt
  // from its data at the next open, as after any interrupted write. A scratch copy (one
  // that no commit ever makes live, such as a preview's) is not synced at all: after a
  // power cut the run that needs it makes it again.
  enum class Held { kSyncedAtClose, kScratch };
  void holdWrites(size_t budget = kHeldWriteBudget, Held kind = Held::kSyncedAtClose);
  static constexpr size_t kHeldWriteBudget = size_t{4} << 20;
  // The text behind the last file fault an operation returned (kDamaged: which record
  // of which file; kNoSpace, kIoError: which file could not be written), or empty.
  const std::string& lastError() const;

 private:
  struct Impl;
  explicit KeyedFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace koral::rt
