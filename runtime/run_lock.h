// One run at a time on a data directory, and whole files for its readers. Both are
// kernel locks (open-file-description locks) on the directory's RUN.LCK, so a process
// that dies holds nothing and no lock is ever left for a person to clear:
// - the run lock (byte 0): taken without waiting by a run or a writer of the directory's
//   files, and handed on through the chain's exec, so that it lasts exactly as long as
//   the run's processes. The holder writes who it is into the file; that text only
//   informs the message of the one who comes second.
// - the replacement lock (byte 1): exclusive while live files are renamed into place,
//   shared for the moment a keyed-file pair is opened, so that an opener never sees a
//   .DAT and an .IDX from the two sides of a replacement.
#pragma once

#include <string>

namespace koral::rt {

inline constexpr const char* kRunLockFile = "RUN.LCK";

// The holder of a run lock, as it wrote itself down.
struct RunHolder {
  std::string what;      // the run: "Bill Clients and Print Invoices", "koral load PBMASTER"
  std::string since;     // "YYYY-MM-DD HH:MM:SS", by the programs' clock
  std::string terminal;  // the holder's terminal ("/dev/pts/3"); empty: none
  std::string user;
  long pid = 0;
};

enum class RunLockStatus {
  kHeld,    // this process holds the lock now
  kBusy,    // another run holds it: see the holder
  kFailed,  // the lock file cannot be opened or locked: see the error
};

// Takes the run lock of the data directory (a path prefix: "DIR/") for `what`, never
// waiting; a lock this process holds already (taken before, or handed on by the chain)
// is kept as it is.
RunLockStatus takeRunLock(const std::string& dataPath, const std::string& what, RunHolder& holder,
                          std::string& error);
// True when this process holds the run lock of the data directory.
bool holdsRunLock(const std::string& dataPath);
// The run is over: the holder's note is cleared and the lock let go.
void releaseRunLock();

// At start-up: adopts a run lock that the previous program of the chain handed on.
void adoptHandedOnRunLock();
// Just before the chain's exec: lets the held lock's descriptor live on in the next
// program (and only there: every other descriptor and child process goes without it).
void handOnRunLock();
// After an exec that failed: the descriptor is kept from children again.
void keepRunLockHere();

// The replacement lock, held while the object lives (waiting for it when needed). Inside
// an exclusive one of this process, a further one is nothing (it would wait for itself).
class ReplaceLock {
 public:
  enum class Mode { kShared, kExclusive };
  ReplaceLock(const std::string& dataPath, Mode mode);
  ~ReplaceLock();
  ReplaceLock(const ReplaceLock&) = delete;
  ReplaceLock& operator=(const ReplaceLock&) = delete;

 private:
  int fd_ = -1;
  bool exclusive_ = false;
};

// The data directory prefix of a file path ("DIR/NAME" gives "DIR/").
std::string dataPathOf(const std::string& filePath);

}  // namespace koral::rt
