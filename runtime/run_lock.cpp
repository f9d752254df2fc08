// The run lock and the replacement lock on RUN.LCK. The holder's note is the file's
// text: lines NAME=VALUE (what, since, terminal, user, pid), then "end", so that a note
// read while it is being written is recognised as incomplete.
#include "runtime/run_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/clock.h"
#include "runtime/runtime_error.h"

namespace koral::rt {

namespace {

constexpr off_t kRunByte = 0;
constexpr off_t kReplaceByte = 1;
constexpr const char* kHandOnVariable = "KORAL_RUN_LOCK";
// A refused run reads the holder's note again while the note is not yet written (the
// holder has just taken the lock) or names a process that is gone.
constexpr int kNoteAttempts = 40;
constexpr auto kNotePause = std::chrono::milliseconds(5);

struct HeldLock {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
};

HeldLock& held() {
  static HeldLock lock;
  return lock;
}

int exclusiveDepth = 0;  // replacement locks this process holds exclusively

// F_OFD_SETLK(W) on one byte; false with errno on failure.
bool lockByte(int fd, short type, off_t at, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string lockPath(const std::string& dataPath) { return dataPath + kRunLockFile; }

// Opens (creating when missing) the lock file; readers make do with reading.
int openLockFile(const std::string& path, bool forWriting) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat st {};
    // Every user of a shared data directory must be able to lock it.
    if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) &&
        st.st_uid == ::geteuid())
      ::fchmod(fd, (st.st_mode & 07777) | S_IRGRP | S_IWGRP);
    return fd;
  }
  if (forWriting) return -1;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool sameFile(int fd, const std::string& path, dev_t* dev = nullptr, ino_t* ino = nullptr) {
  struct stat a {
  }, b{};
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  if (dev) *dev = a.st_dev;
  if (ino) *ino = a.st_ino;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return text;
}

std::string terminalName() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::isatty(fd)) {
      const char* name = ::ttyname(fd);
      if (name) return name;
    }
  return "";
}

std::string userName() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return "uid " + std::to_string(::geteuid());
}

std::string clockText() {
  try {
    ClockTime t = now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
  } catch (const RuntimeError&) {
    return "";
  }
}

std::string noteText(const std::string& what) {
  std::string text = "what=" + oneLine(what) + "\nsince=" + clockText() +
                     "\nterminal=" + oneLine(terminalName()) + "\nuser=" + oneLine(userName()) +
                     "\npid=" + std::to_string(::getpid()) + "\nend\n";
  return text;
}

void writeNote(int fd, const std::string& text) {
  if (::ftruncate(fd, 0) != 0) return;
  ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
  (void)n;
}

// False when the note is incomplete.
bool readNote(int fd, RunHolder& holder) {
  char buf[4096];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  std::istringstream in(std::string(buf, static_cast<size_t>(n)));
  RunHolder h;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "end") {
      holder = h;
      return true;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "what") h.what = value;
    if (name == "since") h.since = value;
    if (name == "terminal") h.terminal = value;
    if (name == "user") h.user = value;
    if (name == "pid") h.pid = std::atol(value.c_str());
  }
  return false;
}

// A process that has ended (a zombie included: its descriptors are closed) holds no lock.
bool processAlive(long pid) {
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ||
         (stat[close + 2] != 'Z' && stat[close + 2] != 'X');
}

void handOnVariable(const HeldLock& lock) {
  std::string value =
      std::to_string(lock.fd) + ":" + std::to_string(lock.dev) + ":" + std::to_string(lock.ino);
  ::setenv(kHandOnVariable, value.c_str(), 1);
}

}  // namespace

std::string dataPathOf(const std::string& filePath) {
  size_t slash = filePath.find_last_of('/');
  return slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
}

RunLockStatus takeRunLock(const std::string& dataPath, const std::string& what, RunHolder& holder,
                          std::string& error) {
  const std::string path = lockPath(dataPath);
  HeldLock& lock = held();
  if (lock.fd >= 0) {
    if (holdsRunLock(dataPath)) return RunLockStatus::kHeld;
    error = "this process holds the run lock of another data directory";
    return RunLockStatus::kFailed;
  }
  for (int attempt = 0; attempt < kNoteAttempts; ++attempt) {
    int fd = openLockFile(path, true);
    if (fd < 0) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return RunLockStatus::kFailed;
    }
    if (!lockByte(fd, F_WRLCK, kRunByte, false)) {
      int why = errno;
      if (why != EAGAIN && why != EACCES) {
        ::close(fd);
        error = "cannot lock " + path + ": " + std::strerror(why);
        return RunLockStatus::kFailed;
      }
      RunHolder note;
      bool known = readNote(fd, note) && processAlive(note.pid);
      ::close(fd);
      if (known || attempt + 1 == kNoteAttempts) {
        holder = known ? note : RunHolder{};
        return RunLockStatus::kBusy;
      }
      std::this_thread::sleep_for(kNotePause);
      continue;
    }
    // A lock file removed or replaced after it was opened locks nothing: again.
    if (!sameFile(fd, path, &lock.dev, &lock.ino)) {
      ::close(fd);
      continue;
    }
    lock.fd = fd;
    writeNote(fd, noteText(what));
    handOnVariable(lock);
    return RunLockStatus::kHeld;
  }
  error = "cannot lock " + path + ": it keeps being replaced";
  return RunLockStatus::kFailed;
}

bool holdsRunLock(const std::string& dataPath) {
  const HeldLock& lock = held();
  if (lock.fd < 0) return false;
  struct stat st {};
  return ::stat(lockPath(dataPath).c_str(), &st) == 0 && st.st_dev == lock.dev &&
         st.st_ino == lock.ino;
}

void releaseRunLock() {
  HeldLock& lock = held();
  ::unsetenv(kHandOnVariable);
  if (lock.fd < 0) return;
  if (::ftruncate(lock.fd, 0) != 0) {
    // The note stays; it names a process that no longer holds the lock.
  }
  lockByte(lock.fd, F_UNLCK, kRunByte, false);
  ::close(lock.fd);
  lock = HeldLock{};
}

void adoptHandedOnRunLock() {
  const char* value = std::getenv(kHandOnVariable);
  if (!value || !*value) return;
  long fd = -1;
  unsigned long long dev = 0, ino = 0;
  struct stat st {};
  bool usable = std::sscanf(value, "%ld:%llu:%llu", &fd, &dev, &ino) == 3 && fd >= 0 &&
                fd < 65536 && held().fd < 0 && ::fstat(static_cast<int>(fd), &st) == 0 &&
                st.st_dev == static_cast<dev_t>(dev) && st.st_ino == static_cast<ino_t>(ino);
  // The same open file description: locking again changes nothing and confirms it is ours.
  if (usable && lockByte(static_cast<int>(fd), F_WRLCK, kRunByte, false)) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    held() = HeldLock{static_cast<int>(fd), st.st_dev, st.st_ino};
    return;
  }
  ::unsetenv(kHandOnVariable);
}

void handOnRunLock() {
  if (held().fd >= 0) ::fcntl(held().fd, F_SETFD, 0);
}

void keepRunLockHere() {
  if (held().fd >= 0) ::fcntl(held().fd, F_SETFD, FD_CLOEXEC);
}

ReplaceLock::ReplaceLock(const std::string& dataPath, Mode mode) {
  if (exclusiveDepth > 0) return;  // this process is replacing already
  exclusive_ = mode == Mode::kExclusive;
  fd_ = openLockFile(lockPath(dataPath), exclusive_);
  // A directory that cannot hold the lock file cannot be written to by anyone either.
  if (fd_ < 0) return;
  if (!lockByte(fd_, exclusive_ ? F_WRLCK : F_RDLCK, kReplaceByte, true)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  if (exclusive_) ++exclusiveDepth;
}

ReplaceLock::~ReplaceLock() {
  if (fd_ < 0) return;
  if (exclusive_) --exclusiveDepth;
  ::close(fd_);  // closing the description lets its lock go
}

}  // namespace koral::rt
