// Whole-pair operations of keyed files: create, rebuild of the index from the data,
// the consistency check and the copy of a pair. New files are written under temporary
// names and renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/engine_damage.h"
#include "runtime/engine_index.h"
#include "runtime/engine_pair.h"
#include "runtime/engine_spec.h"
#include "runtime/keyed_engine.h"
#include "runtime/write_fault.h"

namespace koral::rt {

using engine::OpenPair;

namespace {

std::string tempName(const std::string& path) { return path + ".tmp" + std::to_string(getpid()); }

int refuseOpen(const std::string& base, std::string& error) {
  error = base + " is open in this process";
  return kInvalidOperation;
}

// Creates path empty (group read/write), or fills it with the bytes of fromFd; synced
// unless the copy is a working copy.
int writeDataFile(const std::string& path, int fromFd, uint64_t bytes, std::string& error,
                  bool durable = true) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return engine::faultStatus(errno);
  }
  constexpr size_t kPiece = size_t{1} << 20;
  std::string buffer;
  bool ok = true, inKernel = true;
  int rc = 0;
  for (uint64_t done = 0; ok && done < bytes;) {
    size_t want = std::min<uint64_t>(kPiece, bytes - done);
    ssize_t got = 0, put = -1;
    if (writeFaultHere(path.c_str())) {
      got = 1;
      errno = ENOSPC;
    } else if (inKernel) {
      // The kernel copies between the files' pages, without a pass through this process.
      loff_t from = static_cast<loff_t>(done);
      put = got = copy_file_range(fromFd, &from, fd, nullptr, want, 0);
      if (got < 0 && done == 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        inKernel = false;  // a file system that cannot: read and write instead
        continue;
      }
      if (got == 0) errno = EIO;  // the source ended before its size
    } else {
      buffer.resize(kPiece);
      got = pread(fromFd, buffer.data(), want, static_cast<off_t>(done));
      if (got > 0) put = write(fd, buffer.data(), static_cast<size_t>(got));
    }
    ok = got > 0 && put == got;
    if (!ok) rc = got > 0 && put >= 0 ? ENOSPC : errno;  // a short write found the disk full
    done += ok ? static_cast<uint64_t>(got) : 0;
  }
  if (ok && durable && fsync(fd) != 0) {
    ok = false;
    rc = errno;
  }
  ::close(fd);
  if (!ok) {
    error = path + ": cannot write the copy: " + std::strerror(rc);
    unlink(path.c_str());
    return engine::faultStatus(rc);
  }
  engine::makeShareable(path);
  return kOk;
}

int renameInto(const std::string& from, const std::string& to, std::string& error) {
  if (rename(from.c_str(), to.c_str()) == 0) return kOk;
  error = to + ": " + std::strerror(errno);
  unlink(from.c_str());
  return kIoError;
}

// Installs a new index and data file: the index goes first marked dirty, so that a
// crash between the renames leaves a pair whose index is rebuilt at open.
int installPair(const std::string& base, const std::string& idxTemp, const std::string& datTemp,
                std::string& error, bool durable = true) {
  int status = renameInto(idxTemp, base + ".IDX", error);
  if (status == kOk) status = renameInto(datTemp, base + ".DAT", error);
  if (status == kOk) status = engine::markIndexFile(base + ".IDX", false, error, durable);
  unlink(datTemp.c_str());
  return status;
}

// The create block and dirty marker stored in the index file at path (a short file is
// put back as it was found).
int storedMeta(const std::string& path, CreateSpec& spec, bool& dirty, std::string& error) {
  uint64_t grownFrom = 0;
  int status = engine::checkIndexFile(path, error, &grownFrom);
  if (status != kOk) return status;
  MDB_env* env = nullptr;
  int rc = engine::openEnvironment(path, false, engine::initialMapSize(0), env);
  MDB_txn* txn = nullptr;
  if (rc == 0) rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
  MDB_dbi meta = 0;
  if (rc == 0) rc = engine::openMeta(txn, false, meta);
  if (rc == 0) rc = engine::readCreateSpec(txn, meta, spec);
  if (rc == 0) dirty = engine::readDirty(txn, meta);
  if (txn != nullptr) mdb_txn_abort(txn);
  if (env != nullptr) mdb_env_close(env);
  engine::restoreIndexSize(path, grownFrom);
  if (rc == 0) return kOk;
  error = path + " holds no create block: " + engine::lmdbText(rc);
  return kNotAnIndex;
}

int storedSpec(const std::string& path, CreateSpec& spec, std::string& error) {
  bool dirty = false;
  return storedMeta(path, spec, dirty, error);
}

std::string slotText(uint64_t slot) { return "record " + std::to_string(slot); }

// Index entries walked between two lets-go of the pages walked.
constexpr size_t kWalkedBetweenDrops = 65536;

// Every slot of the data must be indexed exactly as its bytes say: each key's database
// holds exactly the sorted entries of the used slots, walked side by side, and every free
// slot is in the free list, which holds no other. False when anything disagrees (the slot
// by slot check then names it).
bool indexMatchesData(OpenPair& pair, MDB_txn* txn, uint64_t slots) {
  const FileSpec& spec = pair.spec();
  const engine::IndexDbs& dbs = pair.dbs();
  const engine::MappedRange map = engine::findIndexMap(mdb_txn_env(txn));
  std::vector<uint32_t> free;
  for (size_t i = 0; i < spec.keys.size(); ++i) {
    engine::SortedKeys sorted(spec.keys[i]);
    if (!sorted.readData(pair.datFd(), spec.recordLength, slots, i == 0 ? &free : nullptr))
      return false;
    MDB_cursor* cursor = nullptr;
    if (mdb_cursor_open(txn, dbs.keys[i], &cursor) != 0) return false;
    MDB_val k, v;
    size_t at = 0;
    bool same = true;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); same && rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT), ++at) {
      // The pages walked are let go as the walk goes on (the index is only read).
      if (at % kWalkedBetweenDrops == kWalkedBetweenDrops - 1) engine::dropMappedPages(map);
      const MDB_val want = at < sorted.size() ? sorted.at(at) : MDB_val{0, nullptr};
      same = at < sorted.size() && k.mv_size == want.mv_size &&
             std::memcmp(k.mv_data, want.mv_data, k.mv_size) == 0;
    }
    mdb_cursor_close(cursor);
    engine::dropMappedPages(map);
    if (!same || at != sorted.size()) return false;
  }
  std::string key;
  for (uint32_t n : free) {
    key.clear();
    engine::appendRecordNumber(n, key);
    MDB_val k{key.size(), key.data()}, v;
    if (mdb_get(txn, dbs.freeSlots, &k, &v) != 0) return false;
  }
  return engine::entryCount(txn, dbs.freeSlots) == free.size();
}

// Every slot of the data must be indexed exactly as its bytes say.
int checkSlots(OpenPair& pair, MDB_txn* txn, uint64_t slots, std::string& error) {
  const FileSpec& spec = pair.spec();
  const engine::IndexDbs& dbs = pair.dbs();
  uint64_t used = 0;
  std::string record, key;
  for (uint64_t n = 1; n <= slots; ++n) {
    if (pair.readRaw(static_cast<uint32_t>(n), record) != kOk) {
      error = pair.datPath() + ": cannot read " + slotText(n);
      return kIoError;
    }
    MDB_val k, v;
    if (engine::isFreeSlot(record.data(), record.size())) {
      key.clear();
      engine::appendRecordNumber(static_cast<uint32_t>(n), key);
      k = MDB_val{key.size(), key.data()};
      if (mdb_get(txn, dbs.freeSlots, &k, &v) != 0) {
        error = pair.idxPath() + ": free " + slotText(n) + " is not in the free list";
        return kDamaged;
      }
      continue;
    }
    ++used;
    for (size_t i = 0; i < spec.keys.size(); ++i) {
      engine::makeIndexKey(spec.keys[i], record.data(), static_cast<uint32_t>(n), key);
      k = MDB_val{key.size(), key.data()};
      if (mdb_get(txn, dbs.keys[i], &k, &v) != 0) {
        error = pair.idxPath() + ": " + slotText(n) + " is missing under key " + std::to_string(i);
        return kDamaged;
      }
    }
  }
  for (size_t i = 0; i < spec.keys.size(); ++i) {
    if (engine::entryCount(txn, dbs.keys[i]) != used) {
      error = pair.idxPath() + ": key " + std::to_string(i) + " holds entries for no record";
      return kDamaged;
    }
  }
  if (engine::entryCount(txn, dbs.freeSlots) != slots - used) {
    error = pair.idxPath() + ": the free list names slots that are not free";
    return kDamaged;
  }
  return kOk;
}

// The environment of the pair's index when its committed state can stand for an index
// built from its data: clean (no write session of this or another process is behind it)
// and holding every slot once, free or under each key; else nullptr. Damage the counts
// cannot show (a key changed in place) stays in the copy as it is in the source, found
// by the same reads and checks.
MDB_env* indexStandingForData(OpenPair& pair, uint64_t slots) {
  MDB_env* env = nullptr;
  pair.read([&](MDB_txn* txn) {
    const engine::IndexDbs& dbs = pair.dbs();
    const uint64_t free = engine::entryCount(txn, dbs.freeSlots);
    bool whole = !engine::readDirty(txn, dbs.meta) && free <= slots;
    for (MDB_dbi key : dbs.keys) whole = whole && engine::entryCount(txn, key) == slots - free;
    if (whole) env = mdb_txn_env(txn);
    return int{kOk};
  });
  return env;
}

// Writes a compacted copy of env's index to path, marked as being written (the install
// clears the mark), synced when durable.
int copyIndexFile(MDB_env* env, const std::string& path, std::string& error, bool durable) {
  unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int rc = fd < 0 ? errno : writeFaultHere(path.c_str()) ? ENOSPC : 0;
  if (rc == 0) rc = engine::commitError(mdb_env_copyfd2(env, fd, MDB_CP_COMPACT), path);
  if (fd >= 0) ::close(fd);
  if (rc != 0) {
    error = path + ": cannot write the index: " + engine::lmdbText(rc);
    unlink(path.c_str());
    return engine::faultStatus(rc);
  }
  int status = engine::markIndexFile(path, true, error, durable);
  unlink(engine::lockFileOf(path).c_str());
  if (status != kOk) {
    unlink(path.c_str());
    return status;
  }
  engine::makeShareable(path);
  return kOk;
}

}  // namespace

int KeyedFile::create(const std::string& base, const CreateSpec& raw, std::string& error) {
  FileSpec spec;
  std::string why;
  if (!FileSpec::decode(raw, spec, why)) {
    error = base + ": " + why;
    return kBadCreateSpec;
  }
  if (OpenPair::isOpen(base)) return refuseOpen(base, error);
  const std::string idxTemp = tempName(base + ".IDX"), datTemp = tempName(base + ".DAT");
  int status = writeDataFile(datTemp, -1, 0, error);
  if (status == kOk) status = engine::buildIndexFile(idxTemp, raw, spec, -1, 0, true, error);
  if (status != kOk) {
    unlink(datTemp.c_str());
    return status;
  }
  return installPair(base, idxTemp, datTemp, error);
}

int KeyedFile::rebuildIndex(const std::string& base, const CreateSpec* given, std::string& error) {
  if (OpenPair::isOpen(base)) return refuseOpen(base, error);
  const std::string dat = base + ".DAT", idx = base + ".IDX";
  struct stat st;
  if (stat(dat.c_str(), &st) != 0) {
    error = dat + " not found";
    return kFileNotFound;
  }
  CreateSpec raw{};
  if (given != nullptr) {
    raw = *given;
  } else if (stat(idx.c_str(), &st) != 0) {
    error = idx + " not found: the create block must be given";
    return kFileNotFound;
  } else if (int status = storedSpec(idx, raw, error); status != kOk) {
    error += "; the create block must be given";
    return status;
  }
  FileSpec spec;
  std::string why;
  if (!FileSpec::decode(raw, spec, why)) {
    error = base + ": " + why;
    return kBadCreateSpec;
  }
  int fd = ::open(dat.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = dat + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return kIoError;
  }
  uint64_t bytes = static_cast<uint64_t>(st.st_size);
  int status = kOk;
  if (bytes % spec.recordLength != 0) {
    error = dat + ": size " + std::to_string(bytes) + " is not a multiple of the record length " +
            std::to_string(spec.recordLength);
    status = kBadRecordLength;
  }
  const std::string temp = tempName(idx);
  if (status == kOk) {
    status = engine::buildIndexFile(temp, raw, spec, fd, bytes / spec.recordLength, false, error);
  }
  ::close(fd);
  return status == kOk ? renameInto(temp, idx, error) : status;
}

int KeyedFile::check(const std::string& base, std::string& error) {
  int status = kOk;
  // Opened as any program opens it: an index an interrupted write left behind its data is
  // rebuilt first (that is no mismatch); damage the open sees is refused there.
  const OpenMode mode = OpenMode::kShared;
  auto pair = OpenPair::acquire(base, &mode, status, error);
  if (!pair) return status;
  if (pair->flush() != kOk) {
    error = base + ": cannot flush";
    return kIoError;
  }
  // A file another process is writing is between two states: it is checked when that
  // write session has ended.
  status = pair->withoutOtherWriters([&] {
    const uint64_t bytes = pair->dataBytes(), length = pair->spec().recordLength;
    if (bytes % length != 0) {
      error = pair->datPath() + ": size " + std::to_string(bytes) +
              " is not a multiple of the record length " + std::to_string(length);
      return int{kBadRecordLength};
    }
    return pair->read([&](MDB_txn* txn) {
      if (std::string damage = engine::slotCountDamage(*pair, txn, bytes / length);
          !damage.empty()) {
        error = damage;
        return int{kDamaged};
      }
      if (indexMatchesData(*pair, txn, bytes / length)) return int{kOk};
      return checkSlots(*pair, txn, bytes / length, error);
    });
  });
  if (status == kInUse) error = base + " is being written by a program that is running";
  return status;
}

int KeyedFile::removeWhere(const std::string& base,
                           const std::function<bool(std::string_view record)>& drop,
                           std::string& error) {
  if (OpenPair::isOpen(base)) return refuseOpen(base, error);
  // Opened as a program opens it: damage is refused, an index an interrupted write left
  // behind is rebuilt first.
  const OpenMode mode = OpenMode::kSingleUser;
  int status = kOk;
  auto pair = OpenPair::acquire(base, &mode, status, error);
  if (!pair) return status;
  const CreateSpec raw = pair->rawSpec();
  const FileSpec spec = pair->spec();
  const size_t length = spec.recordLength;
  const uint64_t slots = pair->dataBytes() / length;
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // slots to clear, first and count
  if (!engine::forEachSlot(pair->datFd(), length, 1, slots, [&](uint64_t n, const char* record) {
        if (engine::isFreeSlot(record, length) || !drop(std::string_view(record, length))) return;
        if (!runs.empty() && runs.back().first + runs.back().second == n) {
          ++runs.back().second;
        } else {
          runs.emplace_back(n, 1);
        }
      })) {
    error = pair->datPath() + ": cannot read the data";
    return kIoError;
  }
  pair.reset();
  if (runs.empty()) return kOk;
  const std::string dat = base + ".DAT", idx = base + ".IDX";
  if (int marked = engine::markIndexFile(idx, true, error); marked != kOk) return marked;
  int fd = ::open(dat.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = dat + ": " + std::strerror(errno);
    return engine::faultStatus(errno);
  }
  const std::string zeros(size_t{1} << 20, '\0');
  int rc = 0;
  for (auto [first, count] : runs) {
    for (uint64_t done = 0; rc == 0 && done < count;) {
      const uint64_t slotsNow = std::min<uint64_t>(count - done, zeros.size() / length);
      const size_t bytes = slotsNow * length;
      const auto at = static_cast<off_t>((first - 1 + done) * length);
      const ssize_t put = writeFaultHere(dat.c_str()) ? -1 : pwrite(fd, zeros.data(), bytes, at);
      if (put != static_cast<ssize_t>(bytes)) rc = put >= 0 || errno == 0 ? ENOSPC : errno;
      done += slotsNow;
    }
    if (rc != 0) break;
  }
  if (rc == 0 && fdatasync(fd) != 0) rc = errno;
  if (rc != 0) {
    error = dat + ": cannot clear the deleted records: " + std::strerror(rc);
    ::close(fd);
    return engine::faultStatus(rc);
  }
  const std::string temp = tempName(idx);
  status = engine::buildIndexFile(temp, raw, spec, fd, slots, false, error);
  ::close(fd);
  return status == kOk ? renameInto(temp, idx, error) : status;
}

bool KeyedFile::isUnfinishedIndex(const std::string& base) {
  struct stat st;
  if (stat((base + ".DAT").c_str(), &st) == 0 || stat((base + ".IDX").c_str(), &st) != 0 ||
      OpenPair::isOpen(base))
    return false;
  CreateSpec raw{};
  bool dirty = false;
  std::string error;
  return storedMeta(base + ".IDX", raw, dirty, error) == kOk && dirty;
}

int KeyedFile::copyPair(const std::string& from, const std::string& to, std::string& error,
                        Copy kind) {
  const bool durable = kind == Copy::kDurable;
  if (OpenPair::isOpen(to)) return refuseOpen(to, error);
  int status = kOk;
  auto pair = OpenPair::acquire(from, nullptr, status, error);
  if (!pair) return status;
  if (pair->flush() != kOk) {
    error = from + ": cannot flush";
    return kIoError;
  }
  const uint64_t bytes = pair->dataBytes(), length = pair->spec().recordLength;
  if (bytes % length != 0) {
    error = pair->datPath() + ": size is not a multiple of the record length";
    return kBadRecordLength;
  }
  // A copy indexed from the data would drop records its source's index still lists.
  if (int damaged = pair->findDamage(error); damaged != kOk) return damaged;
  const std::string datTemp = tempName(to + ".DAT"), idxTemp = tempName(to + ".IDX");
  // While no other process writes, the data and its index are copied in one state; the
  // index is built from the copied data when it cannot stand for one built so, or when
  // another process is writing now.
  bool indexCopied = false;
  status = pair->withoutOtherWriters([&] {
    int copied = writeDataFile(datTemp, pair->datFd(), bytes, error, durable);
    MDB_env* env = copied == kOk && pair->dataBytes() == bytes
                       ? indexStandingForData(*pair, bytes / length)
                       : nullptr;
    if (env != nullptr) {
      copied = copyIndexFile(env, idxTemp, error, durable);
      indexCopied = copied == kOk;
    }
    return copied;
  });
  if (status == kInUse) status = writeDataFile(datTemp, pair->datFd(), bytes, error, durable);
  if (status != kOk) {
    unlink(datTemp.c_str());
    return status;
  }
  if (!indexCopied) {
    int fd = ::open(datTemp.c_str(), O_RDONLY | O_CLOEXEC);
    status = fd < 0 ? kIoError
                    : engine::buildIndexFile(idxTemp, pair->rawSpec(), pair->spec(), fd,
                                             bytes / length, true, error, durable);
    if (fd >= 0) ::close(fd);
  }
  if (status != kOk) {
    unlink(datTemp.c_str());
    return status;
  }
  return installPair(to, idxTemp, datTemp, error, durable);
}

}  // namespace koral::rt
