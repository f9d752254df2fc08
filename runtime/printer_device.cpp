// Printer and report-file output: plain writes to a file descriptor, with the WIDTH
// line breaking of the run time, piped print jobs and a test fault setting.
#include "runtime/printer_device.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/runtime_error.h"

extern char** environ;

namespace koral::rt {

struct PrinterDevice::Impl {
  std::string target;
  int fd = -1;
  pid_t pid = -1;  // the print command of a piped job
  int width = 0;   // 0: no limit
  int column = 0;
  long writes = 0;
  int faultNumber = 0;
  long faultAt = 0;
  std::string commandFailure;  // a piped job whose command failed: what went wrong
  std::string* copy = nullptr;
  bool hold = false;
  std::string held;  // bytes printed while held, not yet written
};

namespace {

// The job options stay in force from program to program of a chain, as a workstation's
// print capture does, until a program ends them: they travel to the next program in this
// setting ("copies form banner", banner Y or N).
constexpr const char* kJobSetting = "KORAL_PRINT_JOB";

PrintJobOptions inheritedOptions() {
  PrintJobOptions o;
  const char* s = std::getenv(kJobSetting);
  int copies = 0, form = 0;
  char banner = 0;
  if (s && std::sscanf(s, "%d %d %c", &copies, &form, &banner) == 3 && copies >= 0 &&
      copies <= 255 && form >= 0 && form <= 255 && (banner == 'Y' || banner == 'N'))
    o = {true, copies, form, banner == 'Y'};
  return o;
}

PrintJobOptions& jobOptions() {
  static PrintJobOptions options = inheritedOptions();
  return options;
}

int errorNumberOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case EISDIR:
      return kPathFileAccessError;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EPIPE:
      return kDeviceFault;
    default:
      return kDeviceIoError;
  }
}

[[noreturn]] void raiseErrno(int error, const std::string& target) {
  throw RuntimeError{errorNumberOf(error), target + ": " + std::strerror(error)};
}

// KORAL_PRINTER_FAULT="N@n": error N at the n-th write.
void readFaultSetting(PrinterDevice::Impl& impl) {
  const char* setting = std::getenv("KORAL_PRINTER_FAULT");
  if (!setting || !*setting) return;
  char* end = nullptr;
  long number = std::strtol(setting, &end, 10);
  long at = 0;
  if (*end == '@') {
    char* rest = end + 1;
    at = std::strtol(rest, &end, 10);
    if (end == rest) at = 0;
  }
  if (*end != '\0' || number <= 0 || number > 255 || at <= 0)
    throw RuntimeError{kIllegalFunctionCall,
                       "KORAL_PRINTER_FAULT \"" + std::string(setting) + "\" is not N@n"};
  impl.faultNumber = static_cast<int>(number);
  impl.faultAt = at;
}

// The environment of a print command: ours, with the job options in place of any
// inherited ones.
std::vector<std::string> commandEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("KORAL_COPIES=") || entry.starts_with("KORAL_FORM=") ||
        entry.starts_with("KORAL_BANNER="))
      continue;
    env.emplace_back(entry);
  }
  const PrintJobOptions& options = jobOptions();
  if (options.set) {
    env.push_back("KORAL_COPIES=" + std::to_string(options.copies));
    env.push_back("KORAL_FORM=" + std::to_string(options.form));
    env.push_back(std::string("KORAL_BANNER=") + (options.banner ? "Y" : "N"));
  }
  return env;
}

// Starts /bin/sh -c command reading from a pipe; returns the pipe's write end.
int startCommand(const std::string& command, pid_t& pid) {
  if (command.empty()) throw RuntimeError{kDeviceFault, "KORAL_PRINTER names no print command"};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) raiseErrno(errno, "|" + command);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = commandEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", dashC = "-c", text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  int result = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[0]);
  if (result != 0) {
    ::close(fds[1]);
    throw RuntimeError{kDeviceFault,
                       "cannot start print command: " + std::string(strerror(result))};
  }
  return fds[1];
}

// write(2) with SIGPIPE held back, so that a print command that went away gives EPIPE.
ssize_t writeNoSignal(int fd, const char* data, size_t size) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  ssize_t n = ::write(fd, data, size);
  int error = errno;
  // A reader that goes away during the write raises SIGPIPE, and the write returns EPIPE,
  // or the bytes it wrote before the reader went.
  bool cut = n < 0 ? error == EPIPE : static_cast<size_t>(n) < size;
  if (cut && !sigismember(&previous, SIGPIPE)) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      timespec zero{0, 0};
      sigtimedwait(&pipeOnly, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

// Waits for the print command of a job and closes the job's end of the pipe; the
// failure text when the command did not succeed (or stopped reading early).
std::string finishCommand(PrinterDevice::Impl& d, bool stoppedReading) {
  if (d.fd >= 0) ::close(d.fd);
  d.fd = -1;
  int status = 0;
  pid_t pid = d.pid;
  d.pid = -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (succeeded && !stoppedReading) return "";
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return d.target +
         (succeeded ? ": the print command stopped reading its input (status "
                    : ": the print command failed (status ") +
         std::to_string(code) + ")";
}

}  // namespace

void setPrintJobOptions(const PrintJobOptions& options) {
  jobOptions() = options;
  if (!options.set) {
    ::unsetenv(kJobSetting);
    return;
  }
  std::string s = std::to_string(options.copies) + " " + std::to_string(options.form) + " " +
                  (options.banner ? "Y" : "N");
  ::setenv(kJobSetting, s.c_str(), 1);
}
PrintJobOptions printJobOptions() { return jobOptions(); }

PrinterDevice::PrinterDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PrinterDevice::~PrinterDevice() {
  try {
    close();
  } catch (const RuntimeError&) {
    // A job abandoned by an error: nothing more to report.
  }
}

std::unique_ptr<PrinterDevice> PrinterDevice::openPrinter(const std::string& dataPath) {
  auto impl = std::make_unique<Impl>();
  readFaultSetting(*impl);
  const char* setting = std::getenv("KORAL_PRINTER");
  std::string target = setting && *setting ? setting : dataPath + "LPT1.PRN";
  impl->target = target;
  if (target[0] == '|') {
    impl->fd = startCommand(target.substr(1), impl->pid);
  } else {
    impl->fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (impl->fd < 0) raiseErrno(errno, target);
  }
  return std::unique_ptr<PrinterDevice>(new PrinterDevice(std::move(impl)));
}

std::unique_ptr<PrinterDevice> PrinterDevice::openReportFile(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  impl->target = path;
  impl->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (impl->fd < 0) raiseErrno(errno, path);
  return std::unique_ptr<PrinterDevice>(new PrinterDevice(std::move(impl)));
}

void PrinterDevice::print(std::string_view text) { write(text, {}); }

void PrinterDevice::printLine(std::string_view text) { write(text, "\r\n"); }

void PrinterDevice::copyTo(std::string* copy) { impl_->copy = copy; }

void PrinterDevice::setWidth(int n) { impl_->width = n >= 255 || n < 0 ? 0 : n; }

bool PrinterDevice::isOpen() const { return impl_->fd >= 0; }

const std::string& PrinterDevice::target() const { return impl_->target; }

namespace {

constexpr size_t kHeldLimit = 64 * 1024;

void writeAll(PrinterDevice::Impl& d, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = writeNoSignal(d.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && d.pid > 0) {
      // The job is over: a fault now, and the same fault for every later print of it.
      d.commandFailure = finishCommand(d, true);
      throw RuntimeError{kDeviceFault, d.commandFailure};
    }
    if (n < 0) raiseErrno(errno, d.target);
    done += static_cast<size_t>(n);
  }
}

// The held bytes are gone once written or failed; the buffer keeps its room for the next.
void writeHeld(PrinterDevice::Impl& d) {
  if (d.held.empty()) return;
  struct Emptied {
    std::string& held;
    ~Emptied() { held.clear(); }
  } emptied{d.held};
  writeAll(d, d.held);
}

}  // namespace

void PrinterDevice::holdOutput(bool hold) {
  if (!hold && impl_->fd >= 0) flush();
  impl_->hold = hold;
  if (hold) impl_->held.reserve(kHeldLimit + 1024);
}

void PrinterDevice::flush() {
  Impl& d = *impl_;
  if (!d.commandFailure.empty()) throw RuntimeError{kDeviceFault, d.commandFailure};
  if (d.fd >= 0) writeHeld(d);
}

void PrinterDevice::write(std::string_view text, std::string_view lineEnd) {
  Impl& d = *impl_;
  if (!d.commandFailure.empty()) throw RuntimeError{kDeviceFault, d.commandFailure};
  if (d.fd < 0) throw RuntimeError{kDeviceIoError, d.target + ": not open"};
  ++d.writes;
  if (d.faultNumber && d.writes == d.faultAt)
    throw RuntimeError{d.faultNumber, d.target + ": fault set by KORAL_PRINTER_FAULT"};
  // A text without line ends that fits in what is left of the line goes out as it is.
  const bool asItIs = (d.width == 0 || d.column + text.size() <= static_cast<size_t>(d.width)) &&
                      (text.empty() || (!std::memchr(text.data(), '\r', text.size()) &&
                                        !std::memchr(text.data(), '\n', text.size())));
  if (asItIs && d.hold && !d.copy) {
    d.held.append(text).append(lineEnd);
    d.column = lineEnd.empty() ? d.column + static_cast<int>(text.size()) : 0;
    if (d.held.size() >= kHeldLimit) writeHeld(d);
    return;
  }
  std::string bytes;
  bytes.reserve(text.size() + lineEnd.size() + 2);
  int column = d.column;
  for (std::string_view part : {text, lineEnd}) {
    for (char c : part) {
      if (c == '\r' || c == '\n') {
        column = 0;
      } else {
        if (d.width > 0 && column == d.width) {
          bytes += "\r\n";
          column = 0;
        }
        ++column;
      }
      bytes += c;
    }
  }
  if (d.hold) {
    d.held += bytes;
    d.column = column;
    if (d.copy) *d.copy += bytes;
    if (d.held.size() >= kHeldLimit) writeHeld(d);
    return;
  }
  writeAll(d, bytes);
  d.column = column;
  if (d.copy) *d.copy += bytes;
}

void PrinterDevice::close() {
  Impl& d = *impl_;
  if (d.fd < 0) return;  // a failed job was reported when it failed
  try {
    writeHeld(d);
  } catch (const RuntimeError&) {
    if (d.pid > 0 && d.fd >= 0) finishCommand(d, true);
    if (d.fd >= 0) ::close(d.fd);
    d.fd = -1;
    throw;
  }
  if (d.pid > 0) {
    d.commandFailure = finishCommand(d, false);
    if (!d.commandFailure.empty()) throw RuntimeError{kDeviceFault, d.commandFailure};
    return;
  }
  int closed = ::close(d.fd);
  int error = errno;
  d.fd = -1;
  if (closed != 0) raiseErrno(error, d.target);
}

}  // namespace koral::rt
