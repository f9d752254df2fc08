// Open keyed-file pairs: registry, transactions, writer sessions and recovery.
#include "runtime/engine_pair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <map>
#include <mutex>

#include "runtime/engine_damage.h"
#include "runtime/engine_spec.h"
#include "runtime/run_lock.h"
#include "runtime/write_fault.h"

namespace koral::rt::engine {
namespace {

// Byte ranges of the .DAT far beyond any record: writers hold kWriterRange shared
// for their whole session; an opener holds kOpenRange while it tests for writers.
constexpr off_t kWriterRange = off_t{1} << 62;
constexpr off_t kOpenRange = kWriterRange + 1;
constexpr int kBatchOps = 100000;
// A working copy commits more often, unsynced (its flush syncs), so that its dirty pages
// and the index pages it reads stay few.
constexpr int kHeldBatchOps = 10000;
constexpr int kReadRefresh = 10000;
// An index up to this size stays mapped between transactions.
constexpr uint64_t kKeptIndexBytes = uint64_t{8} << 20;
constexpr int kReadAttempts = 1000;

using PairId = std::pair<dev_t, ino_t>;

std::recursive_mutex& registryMutex() {
  static std::recursive_mutex m;
  return m;
}
std::map<PairId, std::weak_ptr<OpenPair>>& registry() {
  static std::map<PairId, std::weak_ptr<OpenPair>> r;
  return r;
}

bool lockRange(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  while (fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Commits a write transaction of an index (aborted by an injected write fault). LMDB may
// leave the file short of its last page when the pages at the end are free; the file is
// then grown to its full size (the blocks reserved, through LMDB's own descriptor), so
// that a short index at open means damage. A growth that finds the disk full leaves the
// commit done: the next open grows the file and rebuilds the index from the data.
int commitIndex(MDB_txn* txn, const std::string& idxPath) {
  if (writeFaultHere(idxPath.c_str())) {
    mdb_txn_abort(txn);
    return ENOSPC;
  }
  MDB_env* env = mdb_txn_env(txn);
  int rc = commitError(mdb_txn_commit(txn), idxPath);
  if (rc == 0) {
    MDB_envinfo info{};
    MDB_stat stat{};
    struct stat st {};
    mdb_filehandle_t fd = -1;
    if (mdb_env_info(env, &info) == 0 && mdb_env_stat(env, &stat) == 0 &&
        mdb_env_get_fd(env, &fd) == 0 && fstat(fd, &st) == 0) {
      const uint64_t full = (static_cast<uint64_t>(info.me_last_pgno) + 1) * stat.ms_psize;
      growFile(fd, static_cast<uint64_t>(st.st_size), full);
    }
  }
  return rc;
}

// True when every block of the file is allocated on a file system that overwrites in place
// (ext4, tmpfs): a record rewritten there needs no new space.
bool overwritesInPlace(int fd) {
  constexpr long kExt4 = 0xEF53, kTmpfs = 0x01021994;
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0 || (fs.f_type != kExt4 && fs.f_type != kTmpfs)) return false;
  const off_t size = lseek(fd, 0, SEEK_END);
  return size >= 0 && lseek(fd, 0, SEEK_HOLE) >= size;
}

void unlockRange(int fd, off_t start, off_t length) {
  lockRange(fd, F_UNLCK, start, length, false);
}

bool identify(const std::string& path, PairId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

bool OpenPair::isOpen(const std::string& base) {
  PairId id;
  if (!identify(base + ".DAT", id)) return false;
  std::lock_guard<std::recursive_mutex> lock(registryMutex());
  auto it = registry().find(id);
  return it != registry().end() && !it->second.expired();
}

std::shared_ptr<OpenPair> OpenPair::acquire(const std::string& base, const OpenMode* mode,
                                            int& status, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(registryMutex());
  // Never the two halves of a pair from the two sides of a replacement of live files.
  ReplaceLock opening(dataPathOf(base), ReplaceLock::Mode::kShared);
  PairId id;
  struct stat st;
  if (!identify(base + ".DAT", id) || stat((base + ".IDX").c_str(), &st) != 0) {
    bool dat = identify(base + ".DAT", id);
    error = base + (dat ? ".IDX" : ".DAT") + " not found";
    status = kFileNotFound;
    return nullptr;
  }
  auto it = registry().find(id);
  if (it != registry().end()) {
    if (auto open = it->second.lock()) {
      if (mode != nullptr && *mode != open->mode_) {
        error = base + " is already open in the other mode";
        status = kInvalidOperation;
        return nullptr;
      }
      status = kOk;
      return open;
    }
  }
  std::shared_ptr<OpenPair> pair(new OpenPair);
  pair->id_ = id;
  status = pair->open(base, mode ? *mode : OpenMode::kShared, mode != nullptr, error);
  if (status != kOk) return nullptr;
  registry()[id] = pair;
  pair->registered_ = true;
  return pair;
}

int OpenPair::open(const std::string& base, OpenMode mode, bool recover, std::string& error) {
  datPath_ = base + ".DAT";
  idxPath_ = base + ".IDX";
  mode_ = mode;
  uint64_t grownFrom = 0;
  int status = checkIndexFile(idxPath_, error, &grownFrom);
  if (status != kOk) return status;
  forceRebuild_ = grownFrom > 0;  // a short index is not trusted: rebuilt from the data
  status = openChecked(recover, error);
  if (status != kOk && grownFrom > 0) {
    // A file that cannot be used is left as it was found.
    if (env_ != nullptr) mdb_env_close(env_);
    env_ = nullptr;
    restoreIndexSize(idxPath_, grownFrom);
  }
  return status;
}

int OpenPair::openChecked(bool recover, std::string& error) {
  struct stat st;
  stat(idxPath_.c_str(), &st);
  int rc = openEnvironment(idxPath_, false, initialMapSize(st.st_size), env_);
  if (rc != 0 && faultStatus(rc) == kNoSpace) {
    error = idxPath_ + ": cannot open the index: " + lmdbText(rc);
    return kNoSpace;
  }
  if (rc != 0) {
    error = idxPath_ + " is not an index file: " + lmdbText(rc);
    return rc == ENOENT ? kFileNotFound : kNotAnIndex;
  }
  MDB_txn* txn = nullptr;
  rc = beginTxn(false, txn);
  MDB_dbi meta = 0;
  if (rc == 0) rc = openMeta(txn, false, meta);
  if (rc == 0) rc = readCreateSpec(txn, meta, raw_);
  std::string why;
  bool decoded = rc == 0 && FileSpec::decode(raw_, spec_, why);
  if (decoded) rc = openDatabases(txn, spec_.keys.size(), false, dbs_);
  if (decoded) joinSegments();
  MDB_stat envStat{};
  if (mdb_env_stat(env_, &envStat) == 0) pageSize_ = envStat.ms_psize;
  if (txn != nullptr && rc == 0 && decoded) {
    rc = mdb_txn_commit(txn);  // keeps the database handles for the environment
  } else if (txn != nullptr) {
    mdb_txn_abort(txn);
  }
  if (!decoded || rc != 0) {
    error = idxPath_ + " is not an index file: " + (decoded || why.empty() ? lmdbText(rc) : why);
    return kNotAnIndex;
  }
  datFd_ = ::open(datPath_.c_str(), O_RDWR | O_CLOEXEC);
  if (datFd_ < 0) {
    error = datPath_ + ": " + std::strerror(errno);
    return errno == ENOENT ? kFileNotFound : kIoError;
  }
  if (mode_ == OpenMode::kSingleUser && overwritesInPlace(datFd_)) map_.allowWrites();
  return recover ? recoverAtOpen(error) : kOk;
}

// With no writer alive, an index an interrupted write left dirty is rebuilt; a clean
// index that lists other slots than the data holds is damage, refused and left alone.
int OpenPair::recoverAtOpen(std::string& error) {
  lockRange(datFd_, F_WRLCK, kOpenRange, 1, true);
  int status = kOk;
  if (lockRange(datFd_, F_WRLCK, kWriterRange, 1, false)) {
    uint64_t bytes = dataBytes();
    if (uint64_t partial = bytes % spec_.recordLength; partial != 0 && writeInterrupted()) {
      // A write cut off by a kill left its last record short: no record ever lived in
      // those bytes, so they go, and the index is rebuilt as after any interrupted write.
      if (ftruncate(datFd_, static_cast<off_t>(bytes - partial)) == 0) bytes -= partial;
    }
    if (bytes % spec_.recordLength != 0) {
      error = datPath_ + ": size " + std::to_string(bytes) +
              " is not a multiple of the record length " + std::to_string(spec_.recordLength);
      status = kBadRecordLength;
    } else {
      MDB_txn* txn = nullptr;
      bool stale = true;
      std::string damage;
      if (beginTxn(false, txn) == 0) {
        stale = forceRebuild_ || readDirty(txn, dbs_.meta);
        if (!stale) damage = slotCountDamage(*this, txn, bytes / spec_.recordLength);
        mdb_txn_abort(txn);
      }
      int rc = 0;
      if (!damage.empty()) {
        error = damage;
        status = kDamaged;
      } else if (stale && (rc = rebuildInPlace(true)) != 0 && faultStatus(rc) == kNoSpace) {
        error = idxPath_ + ": cannot rebuild the index: " + lmdbText(rc);
        status = kNoSpace;
      } else if (rc != 0) {
        // A short index whose missing pages were in use cannot be rebuilt where it is.
        error = forceRebuild_ ? idxPath_ + " is not an index file (truncated)"
                              : idxPath_ + ": cannot rebuild the index";
        status = forceRebuild_ ? kNotAnIndex : kIoError;
      }
    }
    unlockRange(datFd_, kWriterRange, 1);
  }
  unlockRange(datFd_, kOpenRange, 1);
  return status;
}

bool OpenPair::writeInterrupted() {
  MDB_txn* txn = nullptr;
  if (beginTxn(false, txn) != 0) return false;
  const bool dirty = readDirty(txn, dbs_.meta);
  mdb_txn_abort(txn);
  return dirty;
}

int OpenPair::findDamage(std::string& error) {
  int status = withoutOtherWriters([&] {
    MDB_txn* txn = nullptr;
    std::string damage;
    if (beginTxn(false, txn) == 0) {
      if (writing_ || !readDirty(txn, dbs_.meta))
        damage = freeSlotDamage(*this, txn, dataBytes() / spec_.recordLength);
      mdb_txn_abort(txn);
    }
    if (damage.empty()) return int{kOk};
    error = damage;
    return int{kDamaged};
  });
  return status == kInUse ? kOk : status;
}

int OpenPair::withoutOtherWriters(const std::function<int()>& body) {
  lockRange(datFd_, F_WRLCK, kOpenRange, 1, true);
  int status = kInUse;
  // A writer session of this process holds the range shared: the exclusive lock converts
  // it (no other process writes then), and it goes back to shared afterwards.
  if (lockRange(datFd_, F_WRLCK, kWriterRange, 1, false)) {
    status = body();
    if (writing_) {
      lockRange(datFd_, F_RDLCK, kWriterRange, 1, true);
    } else {
      unlockRange(datFd_, kWriterRange, 1);
    }
  }
  unlockRange(datFd_, kOpenRange, 1);
  return status;
}

OpenPair::~OpenPair() {
  {
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    auto it = registry().find(id_);
    if (registered_ && it != registry().end() && it->second.expired()) registry().erase(it);
  }
  if (writing_) endWriting();
  dropTxn();
  closeCursors();
  if (env_ != nullptr) mdb_env_close(env_);
  if (datFd_ >= 0) ::close(datFd_);
}

int OpenPair::beginTxn(bool write, MDB_txn*& txn) {
  ++serial_;
  int rc = mdb_txn_begin(env_, nullptr, write ? 0 : MDB_RDONLY, &txn);
  if (rc == MDB_MAP_RESIZED) {
    mdb_env_set_mapsize(env_, 0);
    indexMapMoved_ = true;
    rc = mdb_txn_begin(env_, nullptr, write ? 0 : MDB_RDONLY, &txn);
  }
  if (rc != 0) txn = nullptr;
  return rc;
}

void OpenPair::dropTxn() {
  if (txn_ == nullptr) return;
  if (txnWrite_) {
    commitBatch();
  } else {
    mdb_txn_abort(txn_);
    txn_ = nullptr;
  }
}

int OpenPair::ensureTxn(bool write) {
  if (txn_ != nullptr && (txnWrite_ || !write) && (txnWrite_ || reads_ < kReadRefresh)) return 0;
  dropTxn();
  reads_ = 0;
  // Between transactions the process lets go of the index pages it read (they stay in
  // the page cache), so that long runs do not grow by the size of their indexes; a small
  // index is kept (letting it go would only fault it in again).
  MDB_envinfo info{};
  if (mdb_env_info(env_, &info) != 0 || (info.me_last_pgno + 1) * pageSize_ > kKeptIndexBytes) {
    if (indexMapMoved_) {
      indexMap_ = findIndexMap(env_);
      indexMapMoved_ = false;
    }
    dropMappedPages(indexMap_);
  }
  int rc = beginTxn(write, txn_);
  txnWrite_ = write && rc == 0;
  return rc;
}

int OpenPair::commitBatch() {
  int rc = commitIndex(txn_, idxPath_);
  txn_ = nullptr;
  txnWrite_ = false;
  pending_ = 0;
  if (rc != 0) rc = rebuildInPlace(false);
  return rc;
}

MDB_cursor* OpenPair::cursor(MDB_txn* txn, MDB_dbi dbi) {
  MDB_cursor* cursor = nullptr;
  if (mode_ == OpenMode::kShared || txn != txn_) {
    return mdb_cursor_open(txn, dbi, &cursor) == 0 ? cursor : nullptr;
  }
  if (dbi >= cursors_.size()) cursors_.resize(dbi + 1);
  KeptCursor& kept = cursors_[dbi];
  if (kept.cursor != nullptr && kept.serial == serial_) {
    kept.at = 0;  // the caller moves it
    return kept.cursor;
  }
  // A read-only cursor outlives its transaction and is closed; LMDB freed a write one.
  if (kept.cursor != nullptr && kept.readOnly) mdb_cursor_close(kept.cursor);
  kept = KeptCursor{};
  if (mdb_cursor_open(txn, dbi, &cursor) != 0) return nullptr;
  kept = KeptCursor{cursor, serial_, !txnWrite_};
  return cursor;
}

void OpenPair::release(MDB_cursor* cursor) {
  const MDB_dbi dbi = mdb_cursor_dbi(cursor);
  if (dbi < cursors_.size() && cursors_[dbi].cursor == cursor) return;
  mdb_cursor_close(cursor);
}

void OpenPair::leftOn(MDB_dbi dbi, uint32_t recno) {
  if (dbi >= cursors_.size() || cursors_[dbi].serial != serial_) return;
  cursors_[dbi].at = recno;
  cursors_[dbi].version = memo_.version(dbi);
}

MDB_cursor* OpenPair::keptOn(MDB_txn* txn, MDB_dbi dbi, uint32_t recno) {
  if (mode_ == OpenMode::kShared || txn != txn_ || dbi >= cursors_.size()) return nullptr;
  const KeptCursor& kept = cursors_[dbi];
  if (kept.cursor == nullptr || kept.serial != serial_ || kept.at != recno || recno == 0 ||
      kept.version != memo_.version(dbi))
    return nullptr;
  return kept.cursor;
}

void OpenPair::closeCursors() {
  for (KeptCursor& kept : cursors_) {
    if (kept.cursor != nullptr && kept.readOnly) mdb_cursor_close(kept.cursor);
    kept = KeptCursor{};
  }
}

int OpenPair::read(ReadBody body) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    MDB_txn* txn = nullptr;
    int rc = mode_ == OpenMode::kShared ? beginTxn(false, txn) : ensureTxn(false);
    if (rc != 0) return kIoError;
    if (mode_ == OpenMode::kSingleUser) {
      txn = txn_;
      ++reads_;
    }
    int status = body(txn);
    if (mode_ == OpenMode::kShared) mdb_txn_abort(txn);
    if (status != kRetry) return status;
    if (mode_ == OpenMode::kSingleUser) {
      if (attempt >= 2) return kIoError;
      dropTxn();
    }
  }
  return kIoError;
}

int OpenPair::write(WriteBody body) {
  failure_.clear();
  if (int rc = beginWriting(); rc != 0) return fault(rc, idxPath_);
  const bool shared = mode_ == OpenMode::kShared;
  for (;;) {
    MDB_txn* txn = nullptr;
    int rc = shared ? beginTxn(true, txn) : ensureTxn(true);
    if (rc != 0) return fault(rc, idxPath_);
    if (!shared) txn = txn_;
    WriteStep step;
    step.txn = txn;
    int status = body(step);
    bool spoiled = step.mdbError != 0 || (step.touched && status != kOk);
    if (!spoiled) {
      if (shared && status == kOk) {
        step.mdbError = commitIndex(txn, idxPath_);
        spoiled = step.mdbError != 0;
      } else if (shared) {
        mdb_txn_abort(txn);
      } else if (status == kOk && ++pending_ >= (held_.active() ? kHeldBatchOps : kBatchOps) &&
                 (rc = commitBatch()) != 0) {
        status = fault(rc, idxPath_);
      }
    } else {
      mdb_txn_abort(txn);
    }
    if (!shared && spoiled) txn_ = nullptr;
    if (!spoiled) {
      releaseRecordLocks();
      return status;
    }
    // Shared: a step whose commit failed takes its own data write back, so that it
    // changes nothing and needs no rebuild.
    if (shared && step.dataWritten && undoWrite(step)) step.dataWritten = false;
    bool retry = false;
    rc = recover(step, retry);
    releaseRecordLocks();
    if (rc != 0) return fault(rc, idxPath_);
    if (!retry) return step.dataWritten || status != kOk ? status : fault(step.mdbError, idxPath_);
  }
}

// After a failed write step (its transaction gone): grows a full map and rebuilds the
// index when the data may be ahead of it. retry: the step may simply run again.
int OpenPair::recover(WriteStep& step, bool& retry) {
  bool hadPending = pending_ > 0;
  pending_ = 0;
  txnWrite_ = false;
  if (step.mdbError == MDB_MAP_FULL) growMap();
  retry = step.mdbError == MDB_MAP_FULL && !step.dataWritten;
  if (hadPending || step.dataWritten) return rebuildInPlace(false);
  return 0;
}

void OpenPair::growMap() {
  MDB_envinfo info;
  mdb_env_info(env_, &info);
  mdb_env_set_mapsize(env_, info.me_mapsize * 2);
  indexMapMoved_ = true;
}

int OpenPair::rebuildInPlace(bool clean) {
  behind_ = true;
  if (int rc = writeOutHeld(); rc != 0) return rc;
  for (;;) {
    MDB_txn* txn = nullptr;
    int rc = beginTxn(true, txn);
    if (rc != 0) return rc;
    rc = fillFromData(txn, dbs_, spec_, datFd_, dataBytes() / spec_.recordLength);
    if (rc == 0 && clean) rc = writeDirty(txn, dbs_.meta, false);
    if (rc == 0) {
      rc = commitIndex(txn, idxPath_);
    } else {
      mdb_txn_abort(txn);
    }
    if (rc == MDB_MAP_FULL) {
      growMap();
      continue;
    }
    if (rc == 0) rc = mdb_env_sync(env_, 1);
    behind_ = rc != 0;
    return rc;
  }
}

int OpenPair::flush() {
  if (int rc = txn_ != nullptr && txnWrite_ ? commitBatch() : 0; rc != 0)
    return fault(rc, idxPath_);
  if (!writing_) return kOk;
  if (int rc = writeOutHeld(); rc != 0) return fault(rc, datPath_);
  if (scratch_) return kOk;
  if (held_.active()) startIndexWriteBack();
  if (fdatasync(datFd_) != 0) return fault(errno, datPath_);
  // A single-user commit has synced its pages, not its meta page. While the dirty marker
  // stands (the whole write session), an index that a power cut takes back to the commit
  // before is rebuilt from the data just synced, so the records are durable without that
  // sync; the commit that clears the marker at the end of the session syncs it.
  if (mode_ == OpenMode::kSingleUser && !held_.active()) return kOk;
  if (int rc = mdb_env_sync(env_, 1); rc != 0) return fault(rc, idxPath_);
  return kOk;
}

void OpenPair::startWriteBack() {
  if (!writing_ || !held_.active() || scratch_) return;
  // A failed write-out keeps what it held: the flush writes it again and reports.
  (void)writeOutHeld();
  startIndexWriteBack();
}

void OpenPair::startIndexWriteBack() {
  mdb_filehandle_t fd = -1;
  if (mdb_env_get_fd(env_, &fd) == 0) engine::startWriteBack(fd, 0, 0);
}

void OpenPair::holdWrites(size_t budget, bool scratch) {
  if (mode_ != OpenMode::kSingleUser || held_.active()) return;
  scratch_ = scratch;
  held_.start(static_cast<size_t>(spec_.recordLength), budget);
  mdb_env_set_flags(env_, MDB_NOSYNC, 1);
}

int OpenPair::writeOutHeld() {
  if (held_.empty()) return 0;
  if (int rc = held_.writeOut(datFd_); rc != 0) return rc;
  // The flush syncs these pages: the disk takes them while the run goes on.
  if (!scratch_) engine::startWriteBack(datFd_, held_.writtenFrom(), held_.writtenEnd());
  return 0;
}

int OpenPair::fault(int rc, const std::string& path) {
  failure_ = path + ": " + (rc > 0 || rc < -1 ? lmdbText(rc) : "cannot be written");
  return faultStatus(rc);
}

// The first write of a session: hold the writer lock and mark the index dirty.
int OpenPair::beginWriting() {
  if (writing_) return 0;
  if (txn_ != nullptr) dropTxn();
  if (!lockRange(datFd_, F_RDLCK, kWriterRange, 1, true)) return -1;
  MDB_txn* txn = nullptr;
  int rc = beginTxn(true, txn);
  if (rc != 0) return rc;
  if (readDirty(txn, dbs_.meta)) {
    mdb_txn_abort(txn);
  } else {
    rc = writeDirty(txn, dbs_.meta, true);
    if (rc == 0) {
      rc = commitIndex(txn, idxPath_);
    } else {
      mdb_txn_abort(txn);
    }
    if (rc == 0 && !scratch_) rc = mdb_env_sync(env_, 1);
  }
  writing_ = rc == 0;
  return rc;
}

// The end of a session: everything durable, then the marker cleared unless another
// process is still writing.
void OpenPair::endWriting() {
  if (flush() == kOk && lockRange(datFd_, F_WRLCK, kWriterRange, 1, false)) {
    MDB_txn* txn = nullptr;
    // An index a failed write (here or in another process) left behind its data keeps
    // the marker unless it can be rebuilt now.
    if (!behind_ && beginTxn(false, txn) == 0) {
      behind_ = slotCount(txn) != dataBytes() / spec_.recordLength;
      mdb_txn_abort(txn);
      txn = nullptr;
    }
    if ((!behind_ || rebuildInPlace(false) == 0) && beginTxn(true, txn) == 0) {
      // A failed commit has freed the transaction already.
      if (writeDirty(txn, dbs_.meta, false) != 0) {
        mdb_txn_abort(txn);
      } else if (commitIndex(txn, idxPath_) == 0 && !scratch_) {
        mdb_env_sync(env_, 1);
      }
    }
  }
  unlockRange(datFd_, kWriterRange, 1);
  writing_ = false;
}

uint64_t OpenPair::slotCount(MDB_txn* txn) const {
  return entryCount(txn, dbs_.keys[0]) + entryCount(txn, dbs_.freeSlots);
}

uint64_t OpenPair::dataBytes() const {
  struct stat st;
  return held_.endBytes(fstat(datFd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0);
}

int OpenPair::readRaw(uint32_t recno, std::string& record) const {
  const size_t length = spec_.recordLength;
  if (const char* held = held_.empty() ? nullptr : held_.find(recno)) {
    record.assign(held, length);
    return kOk;
  }
  if (mode_ == OpenMode::kSingleUser)
    return map_.read(datFd_, recno, length, record) ? kOk : kIoError;
  record.resize(length);
  off_t offset = static_cast<off_t>(recno - 1) * static_cast<off_t>(length);
  return pread(datFd_, record.data(), length, offset) == static_cast<ssize_t>(length) ? kOk
                                                                                      : kIoError;
}

int OpenPair::readRecord(uint32_t recno, std::string& record) const {
  if (mode_ == OpenMode::kSingleUser) return readRaw(recno, record);
  off_t offset = static_cast<off_t>(recno - 1) * spec_.recordLength;
  lockRange(datFd_, F_RDLCK, offset, spec_.recordLength, true);
  int status = readRaw(recno, record);
  unlockRange(datFd_, offset, spec_.recordLength);
  return status;
}

int OpenPair::writeRecord(WriteStep& step, uint32_t recno, const char* data, bool append) {
  ++writes_;
  lastWritten_ = recno;
  const size_t length = spec_.recordLength;
  off_t offset = static_cast<off_t>(recno - 1) * static_cast<off_t>(length);
  if (mode_ == OpenMode::kShared) {
    lockRange(datFd_, F_WRLCK, offset, static_cast<off_t>(length), true);
    locked_.push_back(offset);
    step.undoAppend = append;
    step.undoBytes.resize(append ? 0 : length);
    step.undoAt = append || pread(datFd_, step.undoBytes.data(), length, offset) ==
                                static_cast<ssize_t>(length)
                      ? offset
                      : -1;
  }
  const bool injected = writeFaultHere(datPath_.c_str());
  if (held_.active() && !injected) {
    held_.write(recno, data);
    step.dataWritten = true;
    if (!held_.full()) return kOk;
    const int rc = writeOutHeld();
    return rc == 0 ? int{kOk} : fault(rc, datPath_);
  }
  // A rewrite in single-user mode goes through the map where it can (no system call).
  if (!injected && !append && mode_ == OpenMode::kSingleUser &&
      map_.write(datFd_, recno, length, data)) {
    step.dataWritten = true;
    return kOk;
  }
  ssize_t written = injected ? -1 : pwrite(datFd_, data, length, offset);
  if (written != static_cast<ssize_t>(length)) {
    // A short write found the disk full.
    const int rc = written < 0 ? errno : ENOSPC;
    // A held append never reached the file, which may end before its slot.
    if (append && !held_.active()) {
      if (ftruncate(datFd_, offset) != 0) step.dataWritten = true;
      map_.cut(static_cast<uint64_t>(offset));
    }
    return fault(rc, datPath_);
  }
  step.dataWritten = true;
  return kOk;
}

bool OpenPair::undoWrite(const WriteStep& step) {
  if (step.undoAt < 0) return false;
  if (step.undoAppend) return ftruncate(datFd_, step.undoAt) == 0;
  return pwrite(datFd_, step.undoBytes.data(), step.undoBytes.size(), step.undoAt) ==
         static_cast<ssize_t>(step.undoBytes.size());
}

void OpenPair::releaseRecordLocks() {
  for (off_t offset : locked_) unlockRange(datFd_, offset, spec_.recordLength);
  locked_.clear();
}

void OpenPair::joinSegments() {
  runs_.clear();
  keyLengths_.clear();
  for (const KeyDefinition& key : spec_.keys) {
    runs_.push_back(joinedSegments(key));
    keyLengths_.push_back(static_cast<size_t>(key.length()));
  }
}

void OpenPair::keyBytes(size_t key, const char* record, std::string& out) const {
  out.clear();
  appendRuns(runs_[key], record, out);
}

bool OpenPair::sameKey(size_t key, const char* a, const char* b) const {
  for (const KeySegment& s : runs_[key])
    if (std::memcmp(a + s.position - 1, b + s.position - 1, s.length) != 0) return false;
  return true;
}

bool OpenPair::entryMatches(size_t key, const MDB_val& entry, const char* record) const {
  if (entry.mv_size != keyLengths_[key] + 4) return false;
  const char* at = static_cast<const char*>(entry.mv_data);
  for (const KeySegment& s : runs_[key]) {
    if (std::memcmp(at, record + s.position - 1, s.length) != 0) return false;
    at += s.length;
  }
  return true;
}

bool OpenPair::put(WriteStep& step, MDB_dbi dbi, const std::string& key) {
  MDB_val k{key.size(), const_cast<char*>(key.data())}, empty{0, nullptr};
  memo_.changed(dbi);
  step.touched = true;
  // Through the database's cursor: LMDB looks a key that belongs on the page the cursor
  // stands on up there, without a search from the root (inserts in key order, a unique-key
  // check just before).
  MDB_cursor* c = cursor(step.txn, dbi);
  step.mdbError = c == nullptr ? EINVAL : mdb_cursor_put(c, &k, &empty, 0);
  if (c != nullptr) release(c);
  return step.mdbError == 0;
}

bool OpenPair::del(WriteStep& step, MDB_dbi dbi, const std::string& key) {
  MDB_val k{key.size(), const_cast<char*>(key.data())};
  memo_.changed(dbi);
  step.touched = true;
  int rc = mdb_del(step.txn, dbi, &k, nullptr);
  step.mdbError = rc == MDB_NOTFOUND ? 0 : rc;
  return step.mdbError == 0;
}

void OpenPair::checkInvariants([[maybe_unused]] MDB_txn* txn) const {
#ifndef NDEBUG
  assert(env_ != nullptr && datFd_ >= 0);
  assert(dbs_.keys.size() == spec_.keys.size() && !spec_.keys.empty());
  assert(mode_ == OpenMode::kSingleUser || txn_ == nullptr);
  assert(txnWrite_ || pending_ == 0);
  assert(!txnWrite_ || writing_);
  assert(locked_.empty() || mode_ == OpenMode::kShared);
  if (txn != nullptr) {
    uint64_t records = entryCount(txn, dbs_.keys[0]);
    for (MDB_dbi dbi : dbs_.keys) assert(entryCount(txn, dbi) == records);
    assert(slotCount(txn) * spec_.recordLength <= dataBytes());
  }
#endif
}

}  // namespace koral::rt::engine
