// Record operations of keyed files on an open pair: insert, update, remove and the
// keyed and positional reads, with the current position kept per handle.
#include "runtime/keyed_engine.h"

#include <cassert>
#include <cstring>

#include "runtime/engine_index.h"
#include "runtime/engine_pair.h"
#include "runtime/engine_spec.h"

namespace koral::rt {

using engine::OpenPair;
using engine::WriteStep;

struct KeyedFile::Impl {
  std::shared_ptr<OpenPair> pair;
  bool hasCurrent = false;   // a record is current (update, remove, getPosition)
  bool hasPosition = false;  // getNext and getPrevious have a place to start from
  uint32_t currentRecord = 0;
  std::string currentData;       // the current record, or the one just removed
  std::string error;             // the text behind the last file fault
  mutable std::string mismatch;  // why the last entry read did not match its record
  // The read that made the record current left the pair's cursor of this key on its
  // entry, and the pair has not moved since (single-user mode).
  int keptKey = -1;
  uint64_t keptMoves = 0;

  const FileSpec& spec() const { return pair->spec(); }
  bool validKey(int key) const { return key >= 0 && key < static_cast<int>(spec().keys.size()); }
  bool sized(const std::string& record) const {
    return record.size() == static_cast<size_t>(spec().recordLength);
  }
  void makeCurrent(uint32_t recno, const std::string& record) {
    hasCurrent = hasPosition = true;
    currentRecord = recno;
    currentData = record;
  }
  void checkInvariants() const {
    assert(!hasCurrent || hasPosition);
    assert(!hasPosition || (currentRecord > 0 && sized(currentData)));
  }

  // Reads the record an index entry of key names; kRetry when it changed meanwhile (a
  // mismatch that stays is damage: see mismatch).
  int readEntry(int key, const MDB_val& entry, std::string& record, uint32_t& recno) const {
    recno = engine::recordNumberOf(entry);
    if (pair->readRecord(recno, record) != kOk) {
      const uint64_t end = uint64_t{recno} * static_cast<uint64_t>(spec().recordLength);
      return end > pair->dataBytes() ? retry(key, recno, "lies beyond the end of the data file")
                                     : kRetry();
    }
    if (engine::isFreeSlot(record.data(), record.size()))
      return retry(key, recno, "is all NUL in the data file");
    std::string bytes;
    engine::appendKeyBytes(spec().keys[key], record.data(), bytes);
    if (bytes.size() + 4 != entry.mv_size || std::memcmp(bytes.data(), entry.mv_data, bytes.size()))
      return retry(key, recno, "holds another key in the data file");
    return kOk;
  }
  static int kRetry() { return engine::kRetry; }
  // A write's status, its failure kept for lastError().
  int written(int status) {
    error = status == kIoError || status == kNoSpace ? pair->failure() : std::string();
    return status;
  }
  int retry(int key, uint32_t recno, const char* what) const {
    mismatch = pair->datPath() + ": the index lists record " + std::to_string(recno) +
               " under key " + std::to_string(key) + ", but its slot " + what;
    return kRetry();
  }

  // Runs a cursor read on key: position(cursor, entry) places the cursor and returns
  // an MDB code; the entry found becomes current.
  template <typename Position>
  int cursorRead(int key, int missing, std::string& record, Position position) {
    if (!validKey(key)) return kInvalidKeyNumber;
    uint32_t recno = 0;
    mismatch.clear();
    error.clear();
    int status = pair->read([&](MDB_txn* txn) {
      MDB_cursor* cursor = pair->cursor(txn, pair->dbs().keys[key]);
      if (cursor == nullptr) return int{kIoError};
      MDB_val entry{0, nullptr}, value;
      int rc = position(cursor, entry, value);
      pair->release(cursor);
      if (rc == MDB_NOTFOUND) return missing;
      if (rc != 0) return int{kIoError};
      return readEntry(key, entry, record, recno);
    });
    if (status == kIoError && !mismatch.empty()) {
      status = kDamaged;
      error = mismatch;
    }
    if (status == kOk) {
      makeCurrent(recno, record);
      keptKey = pair->mode() == OpenMode::kSingleUser ? key : -1;
      keptMoves = pair->moves();
    }
    checkInvariants();
    return status;
  }

  // The index key of the current position under key.
  std::string positionKey(int key) const {
    std::string target;
    engine::makeIndexKey(spec().keys[key], currentData.data(), currentRecord, target);
    return target;
  }

  bool uniqueClash(MDB_txn* txn, const std::string& record, uint32_t self) const;
};

namespace {

MDB_val valOf(std::string& s) { return MDB_val{s.size(), s.data()}; }

bool hasPrefix(const MDB_val& entry, const std::string& prefix) {
  return entry.mv_size >= prefix.size() &&
         std::memcmp(entry.mv_data, prefix.data(), prefix.size()) == 0;
}

// Places the cursor on the first entry at or after target.
int seek(MDB_cursor* cursor, std::string& target, MDB_val& entry, MDB_val& value) {
  entry = valOf(target);
  return mdb_cursor_get(cursor, &entry, &value, MDB_SET_RANGE);
}

}  // namespace

// True when another record than self already holds the key 0 of record.
bool KeyedFile::Impl::uniqueClash(MDB_txn* txn, const std::string& record, uint32_t self) const {
  if (!spec().key0Unique) return false;
  std::string prefix;
  engine::appendKeyBytes(spec().keys[0], record.data(), prefix);
  std::string target = prefix;
  engine::appendRecordNumber(0, target);
  MDB_cursor* cursor = pair->cursor(txn, pair->dbs().keys[0]);
  if (cursor == nullptr) return true;
  MDB_val entry, value;
  int rc = seek(cursor, target, entry, value);
  bool clash = rc == 0 && hasPrefix(entry, prefix) && engine::recordNumberOf(entry) != self;
  if (rc == 0 && clash == false && hasPrefix(entry, prefix)) {
    rc = mdb_cursor_get(cursor, &entry, &value, MDB_NEXT);
    clash = rc == 0 && hasPrefix(entry, prefix);
  }
  pair->release(cursor);
  return clash;
}

KeyedFile::KeyedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyedFile::~KeyedFile() = default;

std::unique_ptr<KeyedFile> KeyedFile::open(const std::string& base, OpenMode mode, int& status,
                                           std::string& error) {
  auto pair = OpenPair::acquire(base, &mode, status, error);
  if (!pair) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->pair = std::move(pair);
  return std::unique_ptr<KeyedFile>(new KeyedFile(std::move(impl)));
}

int KeyedFile::recordLength() const { return impl_->spec().recordLength; }
int KeyedFile::keyCount() const { return static_cast<int>(impl_->spec().keys.size()); }
const CreateSpec& KeyedFile::createSpec() const { return impl_->pair->rawSpec(); }

uint32_t KeyedFile::recordCount() const {
  uint64_t count = 0;
  impl_->pair->read([&](MDB_txn* txn) {
    count = engine::entryCount(txn, impl_->pair->dbs().keys[0]);
    impl_->pair->checkInvariants(txn);
    return int{kOk};
  });
  return static_cast<uint32_t>(count);
}

int KeyedFile::insert(const std::string& record) {
  Impl& f = *impl_;
  if (!f.sized(record) || engine::isFreeSlot(record.data(), record.size()))
    return kInvalidOperation;
  uint32_t recno = 0;
  int status = f.pair->write([&](WriteStep& step) {
    if (f.uniqueClash(step.txn, record, 0)) return int{kDuplicateKey};
    OpenPair& p = *f.pair;
    uint64_t slots = p.slotCount(step.txn);
    MDB_cursor* cursor = p.cursor(step.txn, p.dbs().freeSlots);
    if (cursor == nullptr) return int{kIoError};
    MDB_val entry, value;
    int rc = mdb_cursor_get(cursor, &entry, &value, MDB_FIRST);
    bool reuse = rc == 0;
    recno = reuse ? engine::recordNumberOf(entry) : static_cast<uint32_t>(slots + 1);
    if (reuse) {
      step.touched = true;
      step.mdbError = mdb_cursor_del(cursor, 0);
    }
    p.release(cursor);
    if (step.mdbError != 0 || (rc != 0 && rc != MDB_NOTFOUND)) return int{kIoError};
    std::string key;
    for (size_t k = 0; k < f.spec().keys.size(); ++k) {
      engine::makeIndexKey(f.spec().keys[k], record.data(), recno, key);
      if (!p.put(step, p.dbs().keys[k], key)) return int{kIoError};
    }
    return p.writeRecord(step, recno, record.data(), !reuse);
  });
  f.written(status);
  if (status == kOk) f.makeCurrent(recno, record);
  f.checkInvariants();
  return status;
}

int KeyedFile::update(const std::string& record) {
  Impl& f = *impl_;
  if (!f.hasCurrent) return kNoCurrentRecord;
  if (!f.sized(record) || engine::isFreeSlot(record.data(), record.size()))
    return kInvalidOperation;
  const uint32_t recno = f.currentRecord;
  int status = f.pair->write([&](WriteStep& step) {
    OpenPair& p = *f.pair;
    std::string old;
    if (p.readRaw(recno, old) != kOk || engine::isFreeSlot(old.data(), old.size()))
      return int{kNoCurrentRecord};
    if (f.uniqueClash(step.txn, record, recno)) return int{kDuplicateKey};
    std::string before, after;
    for (size_t k = 0; k < f.spec().keys.size(); ++k) {
      engine::makeIndexKey(f.spec().keys[k], old.data(), recno, before);
      engine::makeIndexKey(f.spec().keys[k], record.data(), recno, after);
      if (before == after) continue;
      if (!p.del(step, p.dbs().keys[k], before) || !p.put(step, p.dbs().keys[k], after))
        return int{kIoError};
    }
    return p.writeRecord(step, recno, record.data(), false);
  });
  f.written(status);
  if (status == kOk) f.makeCurrent(recno, record);
  f.checkInvariants();
  return status;
}

int KeyedFile::remove() {
  Impl& f = *impl_;
  if (!f.hasCurrent) return kNoCurrentRecord;
  const uint32_t recno = f.currentRecord;
  std::string old;
  int status = f.pair->write([&](WriteStep& step) {
    OpenPair& p = *f.pair;
    if (p.readRaw(recno, old) != kOk || engine::isFreeSlot(old.data(), old.size()))
      return int{kNoCurrentRecord};
    std::string key;
    for (size_t k = 0; k < f.spec().keys.size(); ++k) {
      engine::makeIndexKey(f.spec().keys[k], old.data(), recno, key);
      if (!p.del(step, p.dbs().keys[k], key)) return int{kIoError};
    }
    key.clear();
    engine::appendRecordNumber(recno, key);
    if (!p.put(step, p.dbs().freeSlots, key)) return int{kIoError};
    std::string zeros(old.size(), '\0');
    return p.writeRecord(step, recno, zeros.data(), false);
  });
  f.written(status);
  if (status == kOk) {
    f.currentData = old;
    f.hasCurrent = false;
  }
  f.checkInvariants();
  return status;
}

int KeyedFile::getEqual(int key, const std::string& keySource, std::string& record) {
  Impl& f = *impl_;
  if (!f.validKey(key)) return kInvalidKeyNumber;
  if (!f.sized(keySource)) return kInvalidOperation;
  std::string prefix;
  engine::appendKeyBytes(f.spec().keys[key], keySource.data(), prefix);
  return f.cursorRead(key, kKeyNotFound, record, [&](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    std::string target = prefix;
    engine::appendRecordNumber(0, target);
    int rc = seek(c, target, e, v);
    return rc == 0 && !hasPrefix(e, prefix) ? MDB_NOTFOUND : rc;
  });
}

int KeyedFile::getGreaterOrEqual(int key, const std::string& keySource, std::string& record) {
  Impl& f = *impl_;
  if (!f.validKey(key)) return kInvalidKeyNumber;
  if (!f.sized(keySource)) return kInvalidOperation;
  std::string target;
  engine::makeIndexKey(f.spec().keys[key], keySource.data(), 0, target);
  return f.cursorRead(key, kEndOfFile, record, [&](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    std::string copy = target;
    return seek(c, copy, e, v);
  });
}

int KeyedFile::getFirst(int key, std::string& record) {
  return impl_->cursorRead(key, kEndOfFile, record, [](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    return mdb_cursor_get(c, &e, &v, MDB_FIRST);
  });
}

int KeyedFile::getLast(int key, std::string& record) {
  return impl_->cursorRead(key, kEndOfFile, record, [](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    return mdb_cursor_get(c, &e, &v, MDB_LAST);
  });
}

int KeyedFile::getNext(int key, std::string& record) {
  Impl& f = *impl_;
  if (!f.validKey(key)) return kInvalidKeyNumber;
  if (!f.hasPosition) return kNoCurrentRecord;
  // The read moves the pair once; any other move (a new transaction) drops the cursor.
  const bool kept = f.hasCurrent && f.keptKey == key && f.keptMoves == f.pair->moves();
  const uint64_t keptAt = f.keptMoves + 1;
  return f.cursorRead(key, kEndOfFile, record, [&](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    if (kept && f.pair->moves() == keptAt) return mdb_cursor_get(c, &e, &v, MDB_NEXT);
    const std::string from = f.positionKey(key);
    std::string target = from;
    int rc = seek(c, target, e, v);
    if (rc == 0 && e.mv_size == from.size() &&
        std::memcmp(e.mv_data, from.data(), from.size()) == 0)
      rc = mdb_cursor_get(c, &e, &v, MDB_NEXT);
    return rc;
  });
}

int KeyedFile::getPrevious(int key, std::string& record) {
  Impl& f = *impl_;
  if (!f.validKey(key)) return kInvalidKeyNumber;
  if (!f.hasPosition) return kNoCurrentRecord;
  const std::string from = f.positionKey(key);
  return f.cursorRead(key, kEndOfFile, record, [&](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    std::string target = from;
    int rc = seek(c, target, e, v);
    return mdb_cursor_get(c, &e, &v, rc == MDB_NOTFOUND ? MDB_LAST : MDB_PREV);
  });
}

int KeyedFile::getPosition(std::string& position) const {
  if (!impl_->hasCurrent) return kNoCurrentRecord;
  uint32_t n = impl_->currentRecord;
  position = std::string{static_cast<char>(n), static_cast<char>(n >> 8),
                         static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
  return kOk;
}

int KeyedFile::getDirect(const std::string& position, std::string& record) {
  Impl& f = *impl_;
  if (position.size() != 4) return kInvalidOperation;
  const auto* b = reinterpret_cast<const unsigned char*>(position.data());
  const uint32_t recno =
      uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  f.error.clear();
  int status = f.pair->read([&](MDB_txn* txn) {
    if (recno == 0 || recno > f.pair->slotCount(txn)) return int{kKeyNotFound};
    if (f.pair->readRecord(recno, record) != kOk) return int{kIoError};
    return engine::isFreeSlot(record.data(), record.size()) ? int{kKeyNotFound} : int{kOk};
  });
  if (status == kOk) f.makeCurrent(recno, record);
  f.checkInvariants();
  return status;
}

int KeyedFile::flush() { return impl_->written(impl_->pair->flush()); }

const std::string& KeyedFile::lastError() const { return impl_->error; }

void KeyedFile::holdWrites(size_t budget) { impl_->pair->holdWrites(budget); }

}  // namespace koral::rt
