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
#include "runtime/keyed_engine.h"

namespace koral::rt::engine {

// A read body returns this when a record changed under it: the read runs again.
constexpr int kRetry = -1;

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
  using ReadBody = std::function<int(MDB_txn*)>;
  using WriteBody = std::function<int(WriteStep&)>;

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
  int read(const ReadBody& body);
  // Runs body in a write transaction. A body does its checks first, then changes the
  // index, and writes the .DAT last.
  int write(const WriteBody& body);
  // Commits pending work and makes it durable.
  int flush();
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
  bool forceRebuild_ = false;
  int recoverAtOpen(std::string& error);
  int beginTxn(bool write, MDB_txn*& txn);
  int ensureTxn(bool write);
  void dropTxn();
  int commitBatch();
  int beginWriting();
  void endWriting();
  int rebuildInPlace(bool clean);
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
  mutable RecordCache cache_;  // single-user: recent blocks of the .DAT
  std::string failure_;
  bool behind_ = false;  // a rebuild failed: the index may lack writes of the data
};

}  // namespace koral::rt::engine
