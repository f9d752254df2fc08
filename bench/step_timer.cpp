// step_timer: stands in, under each program's name, in the program directory of a
// benchmark chain. It runs the real program as a child whose own program directory
// holds only stoppers, so the child ends where it would chain; the timer logs the
// step's wall time, user time and peak resident set (wait4), then goes on with the chain
// in its own process as the next program. Environment:
//   STEP_REAL_BIN  directory of the real programs
//   STEP_STOP_BIN  directory where every name is this binary (the stoppers)
//   STEP_LOG       file the step lines are appended to
//   STEP_TRACE     optional directory: each step runs under strace, its opens logged there
// A name with no real program (a stub) ends the chain with status 0.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double wallNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The hand-off file a stopper leaves: the next program's name and the keys left.
std::string handoffPath() { return env("STEP_LOG") + ".next"; }

// As a stopper: tell the timer which program came next and with which keys.
int stop(const std::string& name) {
  std::ofstream out(handoffPath(), std::ios::trunc);
  out << name << '\n' << env("KORAL_KEYS");
  return out.flush() ? 0 : 1;
}

[[noreturn]] void runReal(const std::string& name, const std::string& real) {
  ::setenv("KORAL_BIN", env("STEP_STOP_BIN").c_str(), 1);
  ::setenv("STEP_STOPPING", "1", 1);
  std::string trace = env("STEP_TRACE");
  if (!trace.empty()) {
    std::string out = trace + "/" + name + "." + std::to_string(::getpid());
    const char* argv[] = {
        "strace", "-f",        "-qq",        "-e",   "trace=openat,open,rename,unlink",
        "-o",     out.c_str(), real.c_str(), nullptr};
    ::execvp("strace", const_cast<char* const*>(argv));
  } else {
    const char* argv[] = {name.c_str(), nullptr};
    ::execv(real.c_str(), const_cast<char* const*>(argv));
  }
  std::perror("step_timer: exec");
  std::_Exit(127);
}

int timeStep(const std::string& name) {
  std::string real = env("STEP_REAL_BIN") + "/" + name;
  if (::access(real.c_str(), X_OK) != 0) return 0;  // a stub: the chain ends here
  std::remove(handoffPath().c_str());
  double start = wallNow();
  pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) runReal(name, real);
  int status = 0;
  rusage ru{};
  while (::wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) return 1;
  }
  double wall = wallNow() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (FILE* log = std::fopen(env("STEP_LOG").c_str(), "a")) {
    std::fprintf(log, "%s %.3f %.3f %.3f %ld %d\n", name.c_str(), wall, seconds(ru.ru_utime),
                 seconds(ru.ru_stime), ru.ru_maxrss, code);
    std::fclose(log);
  }
  std::ifstream in(handoffPath());
  std::string next, keys;
  if (code != 0 || !std::getline(in, next)) return code;
  std::getline(in, keys, '\0');
  in.close();
  std::remove(handoffPath().c_str());
  if (!env("KORAL_KEYS").empty() || !keys.empty()) ::setenv("KORAL_KEYS", keys.c_str(), 1);
  std::string path = env("KORAL_BIN") + "/" + next;
  const char* argv[] = {next.c_str(), nullptr};
  ::execv(path.c_str(), const_cast<char* const*>(argv));
  return 0;  // the next program is not in the chain's directory: the chain ends
}

}  // namespace

int main(int, char** argv) {
  std::string name = baseName(argv[0]);
  if (!env("STEP_STOPPING").empty()) return stop(name);
  return timeStep(name);
}
