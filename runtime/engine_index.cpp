// LMDB environment and database handling for keyed-file indexes.
#include "runtime/engine_index.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/engine_spec.h"
#include "runtime/write_fault.h"

namespace koral::rt::engine {
namespace {

constexpr const char* kMetaName = "meta";
constexpr const char* kFreeName = "free";
constexpr const char* kSpecKey = "spec";
constexpr const char* kDirtyKey = "dirty";
constexpr unsigned kEnvFlags = MDB_NOSUBDIR | MDB_NOTLS | MDB_NOMETASYNC | MDB_NORDAHEAD;
constexpr int kMaxDbs = 96;
constexpr size_t kMinMapSize = size_t{1} << 30;

// LMDB's meta page as laid down by version 0.9: a 16-byte page header, then
// magic, version, address, map size, two 48-byte database records, last page, txnid.
constexpr size_t kPageHeader = 16;
constexpr uint32_t kLmdbMagic = 0xBEEFC0DE;
constexpr size_t kMetaPageSize = 24;  // offset of the free database's md_pad (page size)
constexpr size_t kMetaLastPage = 120;
constexpr size_t kMetaTxnId = 128;

template <typename T>
T readAt(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

MDB_val valOf(const char* key) { return MDB_val{std::strlen(key), const_cast<char*>(key)}; }

std::string mdbName(size_t key) { return "key" + std::to_string(key); }

// Reads the meta page at offset; false when it is no LMDB meta page.
bool readMetaPage(int fd, off_t offset, uint32_t& pageSize, uint64_t& lastPage, uint64_t& txnId) {
  unsigned char page[kPageHeader + 136];
  if (pread(fd, page, sizeof page, offset) != static_cast<ssize_t>(sizeof page)) return false;
  const unsigned char* meta = page + kPageHeader;
  if (readAt<uint32_t>(meta) != kLmdbMagic || readAt<uint32_t>(meta + 4) != 1) return false;
  pageSize = readAt<uint32_t>(meta + kMetaPageSize);
  lastPage = readAt<uint64_t>(meta + kMetaLastPage);
  txnId = readAt<uint64_t>(meta + kMetaTxnId);
  return pageSize >= 512 && (pageSize & (pageSize - 1)) == 0;
}

// LMDB extends its lock file with ftruncate and then writes its reader table through a
// shared map: on a full disk the first touch of a page no block backs is a SIGBUS. The
// space is reserved for real first (LMDB then finds the file long enough), so that a
// full disk is ENOSPC. Only for a file this process has no environment open on: closing
// a descriptor of it would drop LMDB's locks.
int reserveLockFile(const std::string& path, MDB_env* env) {
  unsigned readers = 0;
  mdb_env_get_maxreaders(env, &readers);
  // LMDB's table: two 64-byte header lines and a 64-byte slot per reader.
  const off_t size = ((static_cast<off_t>(readers) + 2) * 64 + 4095) / 4096 * 4096;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_size >= size && st.st_blocks * 512 >= size) return 0;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int rc = fstat(fd, &st) == 0 ? growFile(fd, 0, std::max<uint64_t>(size, st.st_size)) : errno;
  ::close(fd);
  return rc;
}

}  // namespace

std::string lmdbText(int rc) { return mdb_strerror(rc); }

int faultStatus(int rc) { return rc == ENOSPC || rc == EDQUOT ? kNoSpace : kIoError; }

int commitError(int rc, const std::string& path) {
  constexpr uint64_t kFull = uint64_t{256} << 10;  // less free than this: the disk is full
  struct statvfs fs {};
  if (rc == EIO && statvfs(path.c_str(), &fs) == 0 &&
      static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < kFull)
    return ENOSPC;
  return rc;
}

std::string lockFileOf(const std::string& path) { return path + "-lock"; }

void makeShareable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 060) != 060) {
    chmod(path.c_str(), (st.st_mode & 07777) | 060);
  }
}

MappedRange findIndexMap(MDB_env* env) {
  // LMDB does not tell where it mapped the file: the process's own map list does.
  MappedRange found;
  int fd = -1;
  struct stat st {};
  if (mdb_env_get_fd(env, &fd) != 0 || fstat(fd, &st) != 0) return found;
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return found;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0, inode = 0;
    unsigned major = 0, minor = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %x:%x %lu", &start, &end, &major, &minor, &inode) == 5 &&
        inode == st.st_ino && makedev(major, minor) == st.st_dev && end - start > found.length) {
      found = MappedRange{reinterpret_cast<void*>(start), end - start};
    }
  }
  std::fclose(maps);
  return found;
}

void dropMappedPages(const MappedRange& range) {
  if (range.start != nullptr) madvise(range.start, range.length, MADV_DONTNEED);
}

size_t initialMapSize(uint64_t fileBytes) {
  size_t size = kMinMapSize;
  while (size < 4 * fileBytes) size *= 2;
  return size;
}

int checkIndexFile(const std::string& path, std::string& error, uint64_t* grownFrom) {
  if (grownFrom != nullptr) *grownFrom = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return errno == ENOENT ? kFileNotFound : kIoError;
  }
  struct stat st;
  uint32_t pageSize = 0, secondSize = 0;
  uint64_t lastPage = 0, txnId = 0, secondLast = 0, secondTxn = 0;
  bool ok = fstat(fd, &st) == 0 && readMetaPage(fd, 0, pageSize, lastPage, txnId);
  if (ok && readMetaPage(fd, pageSize, secondSize, secondLast, secondTxn) && secondTxn > txnId) {
    lastPage = secondLast;
  }
  ::close(fd);
  if (!ok) {
    error = path + " is not an index file";
    return kNotAnIndex;
  }
  const uint64_t full = (lastPage + 1) * pageSize, size = static_cast<uint64_t>(st.st_size);
  if (size < 2 * static_cast<uint64_t>(pageSize)) {
    error = path + " is not an index file (truncated)";
    return kNotAnIndex;
  }
  if (size < full) {
    if (int rc = growFile(path, size, full); rc != 0) {
      if (faultStatus(rc) == kNoSpace) {
        error = path + ": cannot grow the index to its full size: " + std::strerror(rc);
        return kNoSpace;
      }
      error = path + " is not an index file (truncated)";
      return kNotAnIndex;
    }
    if (grownFrom != nullptr) *grownFrom = size;
  }
  return kOk;
}

int growFile(const std::string& path, uint64_t size, uint64_t full) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = growFile(fd, size, full);
  ::close(fd);
  return rc;
}

int growFile(int fd, uint64_t size, uint64_t full) {
  if (full <= size) return 0;
  int rc = posix_fallocate(fd, static_cast<off_t>(size), static_cast<off_t>(full - size));
  // Where the file system cannot reserve at all, the file still gets its size.
  if (rc == EOPNOTSUPP) rc = ftruncate(fd, static_cast<off_t>(full)) == 0 ? 0 : errno;
  return rc;
}

void restoreIndexSize(const std::string& path, uint64_t grownFrom) {
  if (grownFrom == 0) return;
  // Nothing more can be done when the size cannot be put back.
  if (::truncate(path.c_str(), static_cast<off_t>(grownFrom)) != 0) return;
}

int openEnvironment(const std::string& path, bool create, size_t mapSize, MDB_env*& env) {
  // LMDB allocates page lists of 1 and 2 MiB for every environment it opens. A fixed mmap
  // threshold keeps them out of the heap: they take only the pages used and go back to
  // the system when the environment closes (the heap's moving threshold would zero them
  // there, every page resident, and keep them).
  static const bool mapped = mallopt(M_MMAP_THRESHOLD, 512 << 10) == 1;
  (void)mapped;
  env = nullptr;
  if (!create) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return ENOENT;
  }
  int rc = mdb_env_create(&env);
  if (rc == 0) rc = mdb_env_set_maxdbs(env, kMaxDbs);
  if (rc == 0) rc = mdb_env_set_mapsize(env, mapSize);
  if (rc == 0) rc = reserveLockFile(lockFileOf(path), env);
  if (rc == 0) rc = mdb_env_open(env, path.c_str(), kEnvFlags, 0666);
  if (rc != 0) {
    if (env != nullptr) mdb_env_close(env);
    env = nullptr;
    return rc;
  }
  int dead = 0;
  mdb_reader_check(env, &dead);
  makeShareable(path);
  makeShareable(lockFileOf(path));
  return 0;
}

int openMeta(MDB_txn* txn, bool create, MDB_dbi& meta) {
  return mdb_dbi_open(txn, kMetaName, create ? MDB_CREATE : 0, &meta);
}

int openDatabases(MDB_txn* txn, size_t keyCount, bool create, IndexDbs& dbs) {
  unsigned flags = create ? MDB_CREATE : 0;
  int rc = openMeta(txn, create, dbs.meta);
  if (rc == 0) rc = mdb_dbi_open(txn, kFreeName, flags, &dbs.freeSlots);
  dbs.keys.assign(keyCount, 0);
  for (size_t k = 0; rc == 0 && k < keyCount; ++k) {
    rc = mdb_dbi_open(txn, mdbName(k).c_str(), flags, &dbs.keys[k]);
  }
  return rc;
}

int readCreateSpec(MDB_txn* txn, MDB_dbi meta, CreateSpec& spec) {
  MDB_val key = valOf(kSpecKey), value;
  int rc = mdb_get(txn, meta, &key, &value);
  if (rc != 0) return rc;
  if (value.mv_size != spec.size()) return MDB_INCOMPATIBLE;
  std::memcpy(spec.data(), value.mv_data, spec.size());
  return 0;
}

int writeCreateSpec(MDB_txn* txn, MDB_dbi meta, const CreateSpec& spec) {
  MDB_val key = valOf(kSpecKey), value{spec.size(), const_cast<uint8_t*>(spec.data())};
  return mdb_put(txn, meta, &key, &value, 0);
}

bool readDirty(MDB_txn* txn, MDB_dbi meta) {
  MDB_val key = valOf(kDirtyKey), value;
  return mdb_get(txn, meta, &key, &value) == 0 && value.mv_size == 1 &&
         *static_cast<char*>(value.mv_data) == 1;
}

int writeDirty(MDB_txn* txn, MDB_dbi meta, bool dirty) {
  char flag = dirty ? 1 : 0;
  MDB_val key = valOf(kDirtyKey), value{1, &flag};
  return mdb_put(txn, meta, &key, &value, 0);
}

uint64_t entryCount(MDB_txn* txn, MDB_dbi dbi) {
  MDB_stat st;
  return mdb_stat(txn, dbi, &st) == 0 ? st.ms_entries : 0;
}

void appendRecordNumber(uint32_t recno, std::string& out) {
  char be[4] = {static_cast<char>(recno >> 24), static_cast<char>(recno >> 16),
                static_cast<char>(recno >> 8), static_cast<char>(recno)};
  out.append(be, 4);
}

void makeIndexKey(const KeyDefinition& key, const char* record, uint32_t recno, std::string& out) {
  out.clear();
  appendKeyBytes(key, record, out);
  appendRecordNumber(recno, out);
}

uint32_t recordNumberOf(const MDB_val& indexKey) {
  const auto* p = static_cast<const unsigned char*>(indexKey.mv_data) + indexKey.mv_size - 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

SortedKeys::SortedKeys(const KeyDefinition& key)
    : runs_(joinedSegments(key)), width_(static_cast<size_t>(key.length()) + 4) {}

void SortedKeys::add(const char* record, uint32_t recno) {
  const size_t at = bytes_.size();
  appendRuns(runs_, record, bytes_);
  appendRecordNumber(recno, bytes_);
  unsigned char head[16] = {};
  std::memcpy(head, bytes_.data() + at, std::min<size_t>(width_, sizeof head));
  Entry e{{0, 0}, static_cast<uint32_t>(order_.size())};
  for (size_t i = 0; i < sizeof head; ++i) e.head[i / 8] = e.head[i / 8] << 8 | head[i];
  order_.push_back(e);
}

void SortedKeys::sort() {
  const char* bytes = bytes_.data();
  const size_t width = width_;
  auto less = [bytes, width](const Entry& a, const Entry& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return width > 16 &&
           std::memcmp(bytes + a.at * width + 16, bytes + b.at * width + 16, width - 16) < 0;
  };
  // Data added in key order comes mostly in order of its leading bytes (a job's entries
  // together, say), if not within them: entries whose first eight bytes are not below any
  // before them stay where they are and are sorted group by group of equal first bytes;
  // the others are sorted apart and merged in.
  std::vector<Entry> rest;
  size_t kept = 0;
  for (const Entry& e : order_) {
    if (kept == 0 || order_[kept - 1].head[0] <= e.head[0]) {
      order_[kept++] = e;
    } else {
      rest.push_back(e);
    }
  }
  for (size_t from = 0; from < kept;) {
    size_t to = from + 1;
    while (to < kept && order_[to].head[0] == order_[from].head[0]) ++to;
    std::sort(order_.begin() + static_cast<std::ptrdiff_t>(from),
              order_.begin() + static_cast<std::ptrdiff_t>(to), less);
    from = to;
  }
  if (rest.empty()) return;
  std::sort(rest.begin(), rest.end(), less);
  std::copy(rest.begin(), rest.end(), order_.begin() + static_cast<std::ptrdiff_t>(kept));
  std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(kept),
                     order_.end(), less);
}

bool SortedKeys::readData(int datFd, size_t recordLength, uint64_t slots,
                          std::vector<uint32_t>* freeSlots) {
  // Reserved for every slot (pages of free slots are never touched), so that no copy of
  // the entries is made while they grow.
  bytes_.reserve(bytes_.size() + slots * width_);
  order_.reserve(order_.size() + slots);
  bool read = forEachSlot(datFd, recordLength, 1, slots, [&](uint64_t recno, const char* record) {
    if (!isFreeSlot(record, recordLength)) {
      add(record, static_cast<uint32_t>(recno));
    } else if (freeSlots != nullptr) {
      freeSlots->push_back(static_cast<uint32_t>(recno));
    }
  });
  if (read) sort();
  return read;
}

int fillFromData(MDB_txn* txn, const IndexDbs& dbs, const FileSpec& spec, int datFd,
                 uint64_t slots) {
  int rc = mdb_drop(txn, dbs.freeSlots, 0);
  for (size_t k = 0; rc == 0 && k < dbs.keys.size(); ++k) rc = mdb_drop(txn, dbs.keys[k], 0);
  const size_t length = spec.recordLength, keys = spec.keys.size();
  const size_t perChunk = std::max<size_t>(1, (size_t{1} << 20) / length);
  std::string chunk(perChunk * length, '\0'), key;
  // Per key: its joined segments, a cursor, and the largest index key put so far. A key
  // above it goes at the end of the database (pages filled up, no search); another goes
  // in through the cursor, which finds its page without a search when it is the one the
  // cursor stands on.
  std::vector<std::vector<KeySegment>> runs;
  std::vector<MDB_cursor*> cursors(keys, nullptr);
  std::vector<std::string> largest(keys);
  for (size_t n = 0; rc == 0 && n < keys; ++n) {
    runs.push_back(joinedSegments(spec.keys[n]));
    rc = mdb_cursor_open(txn, dbs.keys[n], &cursors[n]);
  }
  MDB_val empty{0, nullptr};
  for (uint64_t first = 0; rc == 0 && first < slots; first += perChunk) {
    size_t count = std::min<uint64_t>(perChunk, slots - first);
    ssize_t got = pread(datFd, chunk.data(), count * length, static_cast<off_t>(first * length));
    if (got != static_cast<ssize_t>(count * length)) {
      rc = EIO;
      break;
    }
    for (size_t i = 0; rc == 0 && i < count; ++i) {
      const char* record = chunk.data() + i * length;
      auto recno = static_cast<uint32_t>(first + i + 1);
      if (isFreeSlot(record, length)) {
        key.clear();
        appendRecordNumber(recno, key);
        MDB_val k{key.size(), key.data()};
        rc = mdb_put(txn, dbs.freeSlots, &k, &empty, MDB_APPEND);
        continue;
      }
      for (size_t n = 0; rc == 0 && n < keys; ++n) {
        key.clear();
        appendRuns(runs[n], record, key);
        appendRecordNumber(recno, key);
        MDB_val k{key.size(), key.data()};
        const bool last = key > largest[n];
        rc = mdb_cursor_put(cursors[n], &k, &empty, last ? MDB_APPEND : 0);
        if (rc == 0 && last) largest[n] = key;
      }
    }
  }
  for (MDB_cursor* c : cursors)
    if (c != nullptr) mdb_cursor_close(c);
  return rc;
}

namespace {

// One attempt at writing the whole index into env.
int buildInto(MDB_env* env, const CreateSpec& raw, const FileSpec& spec, int datFd, uint64_t slots,
              bool dirty, bool durable) {
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(env, nullptr, 0, &txn);
  if (rc != 0) return rc;
  IndexDbs dbs;
  rc = openDatabases(txn, spec.keys.size(), true, dbs);
  if (rc == 0) rc = writeCreateSpec(txn, dbs.meta, raw);
  if (rc == 0) rc = writeDirty(txn, dbs.meta, dirty);
  if (rc == 0 && datFd >= 0) rc = fillFromData(txn, dbs, spec, datFd, slots);
  if (rc != 0) {
    mdb_txn_abort(txn);
    return rc;
  }
  rc = mdb_txn_commit(txn);
  if (rc == 0 && durable) rc = mdb_env_sync(env, 1);
  return rc;
}

}  // namespace

int buildIndexFile(const std::string& path, const CreateSpec& raw, const FileSpec& spec, int datFd,
                   uint64_t slots, bool dirty, std::string& error, bool durable) {
  unlink(path.c_str());
  size_t mapSize = initialMapSize(slots * spec.recordLength);
  MDB_env* env = nullptr;
  int rc = writeFaultHere(path.c_str()) ? ENOSPC : openEnvironment(path, true, mapSize, env);
  if (rc == 0 && !durable) rc = mdb_env_set_flags(env, MDB_NOSYNC, 1);
  while (rc == 0) {
    rc = commitError(buildInto(env, raw, spec, datFd, slots, dirty, durable), path);
    if (rc != MDB_MAP_FULL) break;
    mapSize *= 2;
    rc = mdb_env_set_mapsize(env, mapSize);
  }
  if (env != nullptr) mdb_env_close(env);
  unlink(lockFileOf(path).c_str());
  if (rc != 0) {
    error = path + ": cannot write the index: " + lmdbText(rc);
    unlink(path.c_str());
    return faultStatus(rc);
  }
  return kOk;
}

int markIndexFile(const std::string& path, bool dirty, std::string& error, bool durable) {
  MDB_env* env = nullptr;
  int rc = openEnvironment(path, false, kMinMapSize, env);
  if (rc == 0 && !durable) rc = mdb_env_set_flags(env, MDB_NOSYNC, 1);
  MDB_txn* txn = nullptr;
  if (rc == 0) rc = mdb_txn_begin(env, nullptr, 0, &txn);
  MDB_dbi meta = 0;
  if (rc == 0) rc = openMeta(txn, false, meta);
  if (rc == 0) rc = writeDirty(txn, meta, dirty);
  if (txn != nullptr) {
    if (rc == 0 && writeFaultHere(path.c_str())) rc = ENOSPC;
    if (rc == 0) {
      rc = commitError(mdb_txn_commit(txn), path);
    } else {
      mdb_txn_abort(txn);
    }
  }
  if (rc == 0 && durable) rc = mdb_env_sync(env, 1);
  if (env != nullptr) mdb_env_close(env);
  if (rc != 0) error = path + ": " + lmdbText(rc);
  return rc == 0 ? kOk : faultStatus(rc);
}

}  // namespace koral::rt::engine
