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
  std::string currentData;     // the current record, or the one just removed
  uint64_t currentWrites = 0;  // the pair's write count when currentData was taken
  // Single-user mode: the record current before, so that going back to it by position
  // needs no read while no write has touched it.
  uint32_t previousRecord = 0;
  std::string previousData;
  uint64_t previousWrites = 0;
  std::string error;             // the text behind the last file fault
  mutable std::string mismatch;  // why the last entry read did not match its record
  // Room for key bytes and index keys, kept between operations.
  std::string prefix, target, before, after, old;

  const FileSpec& spec() const { return pair->spec(); }
  bool validKey(int key) const { return key >= 0 && key < static_cast<int>(spec().keys.size()); }
  bool sized(const std::string& record) const {
    return record.size() == static_cast<size_t>(spec().recordLength);
  }
  void makeCurrent(uint32_t recno, const std::string& record) {
    if (hasPosition && recno != currentRecord) {
      previousRecord = currentRecord;
      previousData.swap(currentData);
      previousWrites = currentWrites;
    }
    hasCurrent = hasPosition = true;
    currentRecord = recno;
    currentData = record;
    currentWrites = pair->writes();
  }
  // True when the record of recno, taken at write count since, is still what the file
  // holds: no process but this one writes in single-user mode, and no write since, or
  // only one, to another record.
  bool unchanged(uint32_t recno, uint64_t since) const {
    if (pair->mode() != OpenMode::kSingleUser) return false;
    const uint64_t now = pair->writes();
    return now == since || (now == since + 1 && pair->lastWritten() != recno);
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
    if (!pair->entryMatches(static_cast<size_t>(key), entry, record.data()))
      return retry(key, recno, "holds another key in the data file");
    return kOk;
  }
  static int kRetry() { return engine::kRetry; }
  // A write's status, its failure kept for lastError().
  int written(int status) {
    if (status == kIoError || status == kNoSpace) {
      error = pair->failure();
    } else {
      error.clear();
    }
    return status;
  }
  int retry(int key, uint32_t recno, const char* what) const {
    mismatch = pair->datPath() + ": the index lists record " + std::to_string(recno) +
               " under key " + std::to_string(key) + ", but its slot " + what;
    return kRetry();
  }

  // Runs a read on key: find(txn, cursor, entry, recno) returns kOk with the record
  // read (through readEntry, or otherwise found), or a status; the record found becomes
  // current.
  template <typename Find>
  int keyedRead(int key, std::string& record, Find find) {
    if (!validKey(key)) return kInvalidKeyNumber;
    uint32_t recno = 0;
    mismatch.clear();
    error.clear();
    int status = pair->read([&](MDB_txn* txn) { return find(txn, recno); });
    if (status == kIoError && !mismatch.empty()) {
      status = kDamaged;
      error = mismatch;
    }
    if (status == kOk) makeCurrent(recno, record);
    checkInvariants();
    return status;
  }

  // Runs a cursor read on key: position(cursor, entry) places the cursor and returns
  // an MDB code; the entry found becomes current.
  template <typename Position>
  int cursorRead(int key, int missing, std::string& record, Position position) {
    return keyedRead(key, record, [&](MDB_txn* txn, uint32_t& recno) {
      const MDB_dbi dbi = pair->dbs().keys[key];
      MDB_cursor* cursor = pair->cursor(txn, dbi);
      if (cursor == nullptr) return int{kIoError};
      MDB_val entry{0, nullptr}, value;
      int rc = position(cursor, entry, value);
      return readAt(key, cursor, rc, entry, missing, record, recno);
    });
  }
  // Reads the record of the entry a cursor was placed on (rc: how placing it went).
  int readAt(int key, MDB_cursor* cursor, int rc, const MDB_val& entry, int missing,
             std::string& record, uint32_t& recno) {
    pair->release(cursor);
    if (rc == MDB_NOTFOUND) return missing;
    if (rc != 0) return int{kIoError};
    int status = readEntry(key, entry, record, recno);
    if (status == kOk) pair->leftOn(pair->dbs().keys[key], recno);
    return status;
  }

  // The index key of the current position under key, into target.
  void positionKey(int key) {
    pair->keyBytes(static_cast<size_t>(key), currentData.data(), target);
    engine::appendRecordNumber(currentRecord, target);
  }

  bool uniqueClash(MDB_txn* txn, const std::string& record, uint32_t self);
};

namespace {

MDB_val valOf(std::string& s) { return MDB_val{s.size(), s.data()}; }

bool hasPrefix(const MDB_val& entry, const std::string& prefix) {
  return entry.mv_size >= prefix.size() &&
         std::memcmp(entry.mv_data, prefix.data(), prefix.size()) == 0;
}

int compareEntry(const MDB_val& entry, const std::string& key) {
  const size_t n = std::min(entry.mv_size, key.size());
  int c = std::memcmp(entry.mv_data, key.data(), n);
  if (c != 0) return c;
  return entry.mv_size < key.size() ? -1 : entry.mv_size > key.size() ? 1 : 0;
}

// Places the cursor on the first entry at or after target.
int seek(MDB_cursor* cursor, std::string& target, MDB_val& entry, MDB_val& value) {
  entry = valOf(target);
  return mdb_cursor_get(cursor, &entry, &value, MDB_SET_RANGE);
}

}  // namespace

// True when another record than self already holds the key 0 of record.
bool KeyedFile::Impl::uniqueClash(MDB_txn* txn, const std::string& record, uint32_t self) {
  if (!spec().key0Unique) return false;
  const MDB_dbi dbi = pair->dbs().keys[0];
  pair->keyBytes(0, record.data(), prefix);
  engine::LookupMemo* memo = pair->memo();
  const uint64_t hash = memo != nullptr ? engine::LookupMemo::hashOf(dbi, prefix) : 0;
  uint32_t first = 0;
  if (memo != nullptr && memo->find(dbi, prefix, hash, pair->epoch(), first) && first != self)
    return first != 0;
  target = prefix;
  engine::appendRecordNumber(0, target);
  MDB_cursor* cursor = pair->cursor(txn, dbi);
  if (cursor == nullptr) return true;
  MDB_val entry, value;
  const int found = seek(cursor, target, entry, value);
  first = found == 0 && hasPrefix(entry, prefix) ? engine::recordNumberOf(entry) : 0;
  bool clash = first != 0 && first != self;
  if (first == self && self != 0) {
    int rc = mdb_cursor_get(cursor, &entry, &value, MDB_NEXT);
    clash = rc == 0 && hasPrefix(entry, prefix);
  }
  pair->release(cursor);
  if (memo != nullptr && (found == 0 || found == MDB_NOTFOUND))
    memo->keep(dbi, prefix, hash, pair->epoch(), first);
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
    for (size_t k = 0; k < f.spec().keys.size(); ++k) {
      p.keyBytes(k, record.data(), f.target);
      engine::appendRecordNumber(recno, f.target);
      if (!p.put(step, p.dbs().keys[k], f.target)) return int{kIoError};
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
    std::string& old = f.old;
    if (p.readRaw(recno, old) != kOk || engine::isFreeSlot(old.data(), old.size()))
      return int{kNoCurrentRecord};
    // A record keeping its key 0 keeps its own place under it.
    if (!p.sameKey(0, old.data(), record.data()) && f.uniqueClash(step.txn, record, recno))
      return int{kDuplicateKey};
    for (size_t k = 0; k < f.spec().keys.size(); ++k) {
      if (p.sameKey(k, old.data(), record.data())) continue;
      p.keyBytes(k, old.data(), f.before);
      engine::appendRecordNumber(recno, f.before);
      p.keyBytes(k, record.data(), f.after);
      engine::appendRecordNumber(recno, f.after);
      if (!p.del(step, p.dbs().keys[k], f.before) || !p.put(step, p.dbs().keys[k], f.after))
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
    for (size_t k = 0; k < f.spec().keys.size(); ++k) {
      p.keyBytes(k, old.data(), f.target);
      engine::appendRecordNumber(recno, f.target);
      if (!p.del(step, p.dbs().keys[k], f.target)) return int{kIoError};
    }
    f.target.clear();
    engine::appendRecordNumber(recno, f.target);
    if (!p.put(step, p.dbs().freeSlots, f.target)) return int{kIoError};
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
  OpenPair& p = *f.pair;
  p.keyBytes(static_cast<size_t>(key), keySource.data(), f.prefix);
  const MDB_dbi dbi = p.dbs().keys[key];
  return f.keyedRead(key, record, [&](MDB_txn* txn, uint32_t& recno) {
    // Within one transaction, an index that has not changed finds what it found before.
    engine::LookupMemo* memo = p.memo();
    const uint64_t hash = memo != nullptr ? engine::LookupMemo::hashOf(dbi, f.prefix) : 0;
    if (memo != nullptr && memo->find(dbi, f.prefix, hash, p.epoch(), recno)) {
      if (recno == 0) return int{kKeyNotFound};
      if (p.readRecord(recno, record) == kOk && !engine::isFreeSlot(record.data(), record.size()) &&
          p.sameKey(static_cast<size_t>(key), record.data(), keySource.data()))
        return int{kOk};
    }
    MDB_cursor* cursor = p.cursor(txn, dbi);
    if (cursor == nullptr) return int{kIoError};
    f.target = f.prefix;
    engine::appendRecordNumber(0, f.target);
    MDB_val entry, value;
    int rc = seek(cursor, f.target, entry, value);
    p.release(cursor);
    if (rc == 0 && !hasPrefix(entry, f.prefix)) rc = MDB_NOTFOUND;
    if (rc != 0 && rc != MDB_NOTFOUND) return int{kIoError};
    recno = rc == 0 ? engine::recordNumberOf(entry) : 0;
    if (memo != nullptr) memo->keep(dbi, f.prefix, hash, p.epoch(), recno);
    if (rc == MDB_NOTFOUND) return int{kKeyNotFound};
    return f.readEntry(key, entry, record, recno);
  });
}

int KeyedFile::getGreaterOrEqual(int key, const std::string& keySource, std::string& record) {
  Impl& f = *impl_;
  if (!f.validKey(key)) return kInvalidKeyNumber;
  if (!f.sized(keySource)) return kInvalidOperation;
  return f.cursorRead(key, kEndOfFile, record, [&](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    f.pair->keyBytes(static_cast<size_t>(key), keySource.data(), f.target);
    engine::appendRecordNumber(0, f.target);
    return seek(c, f.target, e, v);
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
  OpenPair& p = *f.pair;
  return f.keyedRead(key, record, [&](MDB_txn* txn, uint32_t& recno) {
    const MDB_dbi dbi = p.dbs().keys[key];
    MDB_val e{0, nullptr}, v;
    // The kept cursor still on the current entry steps on; any other looks it up.
    if (MDB_cursor* kept = p.keptOn(txn, dbi, f.currentRecord)) {
      int rc = mdb_cursor_get(kept, &e, &v, MDB_NEXT);
      return f.readAt(key, kept, rc, e, kEndOfFile, record, recno);
    }
    MDB_cursor* c = p.cursor(txn, dbi);
    if (c == nullptr) return int{kIoError};
    f.positionKey(key);
    int rc = seek(c, f.target, e, v);
    if (rc == 0 && compareEntry(e, f.target) == 0) rc = mdb_cursor_get(c, &e, &v, MDB_NEXT);
    return f.readAt(key, c, rc, e, kEndOfFile, record, recno);
  });
}

int KeyedFile::getPrevious(int key, std::string& record) {
  Impl& f = *impl_;
  if (!f.validKey(key)) return kInvalidKeyNumber;
  if (!f.hasPosition) return kNoCurrentRecord;
  return f.cursorRead(key, kEndOfFile, record, [&](MDB_cursor* c, MDB_val& e, MDB_val& v) {
    f.positionKey(key);
    int rc = seek(c, f.target, e, v);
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
  // The current record, or the one before it, as read: no read again.
  if (recno != 0 && f.hasCurrent && recno == f.currentRecord &&
      f.unchanged(recno, f.currentWrites)) {
    record = f.currentData;
    return kOk;
  }
  if (recno != 0 && recno == f.previousRecord && f.unchanged(recno, f.previousWrites)) {
    record = f.previousData;
    f.makeCurrent(recno, record);
    f.checkInvariants();
    return kOk;
  }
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

void KeyedFile::startWriteBack() { impl_->pair->startWriteBack(); }

const std::string& KeyedFile::lastError() const { return impl_->error; }

void KeyedFile::holdWrites(size_t budget, Held kind) {
  impl_->pair->holdWrites(budget, kind == Held::kScratch);
}

}  // namespace koral::rt
