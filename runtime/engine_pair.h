// One open keyed-file pair per process: the LMDB environment of NAME.IDX and the file
// descriptor of NAME.DAT, shared by every KeyedFile of the pair. It owns the
// transactions (one per operation in shared mode, batches in single-user mode), the
// dirty marker and writer locks that make crashes detectable, and recovery by
// rebuilding the index from the data.
#pragma once

#include <lmdb.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/engine_cache.h"
#include "runtime/engine_index.h"
#include "runtime/engine_lookup.h"
#include "runtime/keyed_engine.h"

namespace koral::rt::engine {

// A read body returns this when a record changed under it: the read runs again.
constexpr int kRetry = -1;

// A callable borrowed for the length of one call (no copy, no allocation).
template <typename Signature>
class BodyRef;
template <typename R, typename... Args>
class BodyRef<R(Args...)> {
 public:
  template <typename F>
  BodyRef(F& f)  // NOLINT: implicit, as a lambda is handed in
      : object_(&f), call_([](void* o, Args... a) { return (*static_cast<F*>(o))(a...); }) {}
  R operator()(Args... a) const { return call_(object_, a...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// What a write body did, for the owner of its transaction.
struct WriteStep {
  MDB_txn* txn = nullptr;
  int mdbError = 0;          // an LMDB call failed
  bool touched = false;      // the index was changed in this step
  bool dataWritten = false;  // the .DAT was changed
  // Shared mode: how to take the .DAT write back (a slot's old bytes, or the length the
  // file had before an append) when the step's commit fails.
  off_t undoAt = -1;
  bool undoAppend = false;
  std::string undoBytes;
};

class OpenPair {
 public:
  using ReadBody = BodyRef<int(MDB_txn*)>;
  using WriteBody = BodyRef<int(WriteStep&)>;

  // The pair at base, opened (with crash recovery) unless this process has it open.
  // A null mode accepts any open pair and opens a new one shared, without recovery.
  static std::shared_ptr<OpenPair> acquire(const std::string& base, const OpenMode* mode,
                                           int& status, std::string& error);
  // True when this process has the pair at base open.
  static bool isOpen(const std::string& base);

  ~OpenPair();
  OpenPair(const OpenPair&) = delete;
  OpenPair& operator=(const OpenPair&) = delete;

  const FileSpec& spec() const { return spec_; }
  const CreateSpec& rawSpec() const { return raw_; }
  const IndexDbs& dbs() const { return dbs_; }
  const std::string& datPath() const { return datPath_; }
  const std::string& idxPath() const { return idxPath_; }
  OpenMode mode() const { return mode_; }
  int datFd() const { return datFd_; }

  // Runs body in a read transaction (again while it returns kRetry).
  int read(ReadBody body);
  // Runs body in a write transaction. A body does its checks first, then changes the
  // index, and writes the .DAT last.
  int write(WriteBody body);
  template <typename F>
  int read(F&& body) {
    return read(ReadBody(body));
  }
  template <typename F>
  int write(F&& body) {
    return write(WriteBody(body));
  }

  // A cursor on dbi in txn, the transaction a body was given. Single-user mode keeps one
  // per database for the life of its transaction (it stays where the last operation left
  // it); release() gives it back.
  MDB_cursor* cursor(MDB_txn* txn, MDB_dbi dbi);
  void release(MDB_cursor* cursor);
  // Single-user mode: a read left dbi's kept cursor on the entry of recno; keptOn gives
  // that cursor while it is still there (same transaction, no entry of dbi added or
  // removed since), else nullptr.
  void leftOn(MDB_dbi dbi, uint32_t recno);
  MDB_cursor* keptOn(MDB_txn* txn, MDB_dbi dbi, uint32_t recno);
  // Single-user mode: the transaction bodies run in (its serial) and what exact lookups
  // found in it.
  uint64_t epoch() const { return serial_; }
  LookupMemo* memo() { return mode_ == OpenMode::kSingleUser ? &memo_ : nullptr; }

  // The key bytes of key in record (out is replaced), and tests on them, taking adjacent
  // segments as one piece.
  void keyBytes(size_t key, const char* record, std::string& out) const;
  bool sameKey(size_t key, const char* a, const char* b) const;
  // True when the index entry (key bytes, record number) holds the key bytes of record.
  bool entryMatches(size_t key, const MDB_val& entry, const char* record) const;
  // Commits pending work and makes it durable.
  int flush();
  // A synced working copy: its held writes written out and both files' dirty pages on
  // their way to the disk, without waiting, so that the flush that follows finds less to do.
  void startWriteBack();
  // Single-user mode only: the pair is a working copy that nothing reads until it is
  // flushed, so record writes are held in memory and written out in record order (the
  // dirty marker keeps a crash in between detectable). A scratch copy is never synced.
  void holdWrites(size_t budget, bool scratch);
  // For a copy, after a flush: kDamaged with the damage in error when, no other process
  // writing, the index is clean (or this process's own) and disagrees with the data on
  // which slots exist or are free. An index another process's interrupted write left
  // dirty is no damage: the data is the truth. Reads the whole .DAT.
  int findDamage(std::string& error);
  // Runs body while no other process writes the pair (a writer that starts meanwhile
  // waits for it); kInUse, body not run, when another process is writing now.
  int withoutOtherWriters(const std::function<int()>& body);
  // What the last failed write or commit met, naming the file.
  const std::string& failure() const { return failure_; }

  uint64_t slotCount(MDB_txn* txn) const;
  uint64_t dataBytes() const;
  // Reads a record for a reader (waiting for a writer of that record in shared mode).
  int readRecord(uint32_t recno, std::string& record) const;
  // Reads a record inside a write step.
  int readRaw(uint32_t recno, std::string& record) const;
  // Record writes tried so far (each counted before it is made) and the record of the last.
  uint64_t writes() const { return writes_; }
  uint32_t lastWritten() const { return lastWritten_; }
  // Writes a record inside a write step; append extends the file by one slot.
  int writeRecord(WriteStep& step, uint32_t recno, const char* data, bool append);
  bool put(WriteStep& step, MDB_dbi dbi, const std::string& key);
  bool del(WriteStep& step, MDB_dbi dbi, const std::string& key);

  // Debug builds: asserts the invariants of the pair's structures.
  void checkInvariants(MDB_txn* txn) const;

 private:
  OpenPair() = default;
  int open(const std::string& base, OpenMode mode, bool recover, std::string& error);
  int openChecked(bool recover, std::string& error);
  void joinSegments();
  bool forceRebuild_ = false;
  int recoverAtOpen(std::string& error);
  // The index is marked as being written: a write session ended without closing it.
  bool writeInterrupted();
  int beginTxn(bool write, MDB_txn*& txn);
  int ensureTxn(bool write);
  void dropTxn();
  int commitBatch();
  int beginWriting();
  void endWriting();
  int rebuildInPlace(bool clean);
  int writeOutHeld();
  void startIndexWriteBack();
  void growMap();
  int recover(WriteStep& step, bool& retry);
  void releaseRecordLocks();
  // Notes a failed write of path (rc an errno or LMDB code); its status (kNoSpace...).
  int fault(int rc, const std::string& path);
  bool undoWrite(const WriteStep& step);

  std::string datPath_, idxPath_;
  std::pair<dev_t, ino_t> id_{};
  bool registered_ = false;
  MDB_env* env_ = nullptr;
  IndexDbs dbs_;
  FileSpec spec_;
  CreateSpec raw_{};
  int datFd_ = -1;
  OpenMode mode_ = OpenMode::kShared;
  MDB_txn* txn_ = nullptr;  // single-user: the open batch or read transaction
  bool txnWrite_ = false;
  int pending_ = 0;  // operations in the open batch
  int reads_ = 0;    // operations on the open read transaction
  bool writing_ = false;
  std::vector<off_t> locked_;  // record offsets locked by the running write step
  struct KeptCursor {
    MDB_cursor* cursor = nullptr;
    uint64_t serial = 0;  // of the transaction it belongs to
    bool readOnly = false;
    uint32_t at = 0;       // the record of the entry a read left it on (0: unknown)
    uint64_t version = 0;  // of its database then
  };
  std::vector<KeptCursor> cursors_;  // single-user: by database handle
  void closeCursors();
  uint64_t serial_ = 0;  // transactions begun
  LookupMemo memo_;
  MappedRange indexMap_;                       // single-user: LMDB's map of the index
  uint64_t pageSize_ = 4096;                   // of the index
  bool indexMapMoved_ = true;                  // to be found (again) before its pages are let go
  std::vector<std::vector<KeySegment>> runs_;  // by key: its segments, adjacent ones joined
  std::vector<size_t> keyLengths_;
  mutable DataMap map_;   // single-user: the .DAT mapped for reading
  HeldWrites held_;       // single-user working copy: record writes not yet written
  bool scratch_ = false;  // a held copy no commit makes live: nothing synced
  std::string failure_;
  uint64_t writes_ = 0;
  uint32_t lastWritten_ = 0;
  bool behind_ = false;  // a rebuild failed: the index may lack writes of the data
};

}  // namespace koral::rt::engine
