// The hand-over directory and the child process of a run.
#include "tools/koral/handover.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/clearance.h"
#include "common/fileservices.h"

namespace koral::tool {

// An empty KORAL_BIN counts as unset. The fallback is Linux's link to the running executable;
// readlink adds no terminating zero, so the string is built from the returned length. If the link
// cannot be read, the current directory is used.
std::string programDirectory() {
  const char* bin = std::getenv("KORAL_BIN");
  if (bin && *bin) return bin;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.find_last_of('/'));
}

// Slashes and dots are refused along with the rest, so run() can append the name to the program
// directory without leaving it. The cast matters because isalnum is undefined for negative char
// values.
bool isProgramName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated copy. On
// failure dir_ stays empty, and run() then refuses to start.
Handover::Handover() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/koral-run-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) dir_ = buf.data();
}

// rmdir removes only an empty directory, so a new kind of file put there must join this list or
// the directory stays behind.
Handover::~Handover() {
  if (dir_.empty()) return;
  for (const char* f : {"/COMMON", "/COMMON.tmp", "/CHAIN.LOG"}) deleteFile(dir_ + f);
  ::rmdir(dir_.c_str());
}

namespace {

// In the child: the environment of the run, then the program in place of the child.
[[noreturn]] void startChild(const std::string& path, const std::string& program, const Handover& h,
                             const Handover::Child& c) {
  ::setenv("KORAL_COMMON", h.blockPath().c_str(), 1);
  ::setenv("KORAL_BIN", programDirectory().c_str(), 1);
  // A chain of its own, unless the caller named the chain this run belongs to.
  const char* chain = std::getenv(kChainIdVariable);
  if (chain == nullptr || *chain == '\0') startNewChain();
  if (c.headless) {
    ::setenv("KORAL_KEYS", c.keys.c_str(), 1);
    ::setenv("KORAL_CHAIN_LOG", h.chainLogPath().c_str(), 1);
    ::setenv("KORAL_STOP_AT_MENU", "1", 1);
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
      ::dup2(null, 0);
      ::close(null);
    }
  } else {
    ::unsetenv("KORAL_KEYS");
    ::unsetenv("KORAL_STOP_AT_MENU");
    ::unsetenv("KORAL_CHAIN_LOG");
  }
  if (!c.screenLog.empty())
    ::setenv("KORAL_SCREEN_LOG", c.screenLog.c_str(), 1);
  else
    ::unsetenv("KORAL_SCREEN_LOG");
  const char* argv[] = {program.c_str(), nullptr};
  ::execv(path.c_str(), const_cast<char* const*>(argv));
  // Reached only when execv fails. _Exit skips the destructors and exit handlers copied from the
  // parent; run() then returns 127 as an ordinary exit status.
  std::fprintf(stderr, "koral: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  std::_Exit(127);
}

}  // namespace

int Handover::run(const CommonBlock& block, const std::string& program, const Child& child,
                  std::string& error) {
  if (!ok()) {
    error = "cannot make a scratch directory for the hand-over file";
    return -1;
  }
  if (!isProgramName(program)) {
    error = "not a program name: " + program;
    return -1;
  }
  std::string path = programDirectory() + "/" + program;
  if (::access(path.c_str(), X_OK) != 0) {
    error = "no program " + program + " in " + programDirectory();
    return -1;
  }
  if (!writeCommonBlockFile(blockPath(), block, error)) return -1;
  // Sends out text still buffered here, so it appears before what the program prints.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("cannot start a process: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) startChild(path, program, *this, child);
  int status = 0;
  // A signal caught by the tool can interrupt the wait, which is then simply repeated. A program
  // killed by signal 9 gives 137.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("lost the program's process: ") + std::strerror(errno);
      return -1;
    }
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// A log that cannot be opened gives an empty list. Only headless runs pass the log's path to the
// programs.
std::vector<std::string> Handover::chain() const {
  std::vector<std::string> names;
  std::ifstream in(chainLogPath());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) names.push_back(line);
  return names;
}

}  // namespace koral::tool
