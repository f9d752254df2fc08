// Process runs, snapshots and dumps for the reliability tests.
#include "reliability/harness.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/test_files.h"

// Runs the koral program in child processes for the tests and manages the scratch and data
// directories they work on. A run begins in start, which forks through spawn with its output going
// to a file, and ends in finish or in koral's own polling, where endedWith turns wait status and
// output file into an Outcome. The dump, check and load helpers are such runs too. Gated programs
// pause on marker files in the scratch root, so a test can act while a run stands at a known
// point.
extern char** environ;

namespace koral::reliability {

namespace fs = std::filesystem;

namespace {

std::string absolutePath(const std::string& p) { return fs::absolute(p).string(); }

// Returns the child's pid without waiting for it, or -1 when the fork fails. argv[0] must be a
// path, as execve does not search PATH.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outPath) {
  // The given settings replace inherited ones of the same name (getenv takes the first).
  auto overridden = [&](const std::string& inherited) {
    // Compares up to and including the '=', so KORAL_BIN=x replaces KORAL_BIN but not
    // KORAL_BIN_DIR. Each setting needs its '=': without one the compared length is 0 and every
    // inherited variable counts as replaced.
    for (const auto& e : env)
      if (inherited.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) envText.emplace_back(*e);
  for (const auto& e : env) envText.push_back(e);
  // These arrays point into argv and envText, so neither may change from here until the child has
  // called execve.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  // The child leaves through _exit when execve fails, so buffers copied from the parent are not
  // flushed twice; the run then shows status 127.
  if (pid == 0) {
    ::setpgid(0, 0);
    FILE* out = std::fopen(outPath.c_str(), "w");
    if (out) {
      ::dup2(fileno(out), 1);
      ::dup2(fileno(out), 2);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // Parent and child both set the group, so it exists whichever of them runs first and a kill of
  // the whole group cannot come too early.
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

}  // namespace

// Made absolute because the workbench uses it as a symlink target, and a relative target would be
// resolved from the link's own directory.
std::string builtBin() { return absolutePath(testing::builtBin()); }

bool haveBuiltPrograms(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (::access((builtBin() + "/" + n).c_str(), X_OK) != 0) return false;
  // The koral program is checked without being named, since every run goes through it.
  return ::access((builtBin() + "/koral").c_str(), X_OK) == 0;
}

// Fills the bin directory with links to built programs, stubs and gate scripts. A name belongs in
// one list only, as all three write to the same path.
Workbench::Workbench(const std::vector<std::string>& programs,
                     const std::vector<std::string>& stubs, const std::vector<std::string>& gated) {
  root_ = testing::makeScratchDir("/tmp/koral-reliability-XXXXXX");
  if (root_.empty()) throw std::runtime_error("no scratch directory");
  bin_ = root_ + "/bin";
  fs::create_directory(bin_);
  for (const auto& p : programs) fs::create_symlink(builtBin() + "/" + p, bin_ + "/" + p);
  for (const auto& s : stubs) testing::writeStubProgram(bin_ + "/" + s, s);
  for (const auto& g : gated) {
    // The script creates the .reached mark, waits for .open in 6000 sleeps of 0.01 s, and gives up
    // with status 99. Its exec keeps the process id and group, so a kill still reaches the
    // program.
    const std::string mark = root_ + "/" + g;
    // A gate never opened (a test gone wrong) ends the run after a minute.
    writeFile(bin_ + "/" + g, "#!/bin/sh\n: > " + testing::shellQuoted(mark + ".reached") +
                                  "\nn=0\nwhile [ ! -e " + testing::shellQuoted(mark + ".open") +
                                  " ]; do sleep 0.01; n=$((n + 1)); [ $n -lt 6000 ] || exit 99;"
                                  " done\nexec " +
                                  testing::shellQuoted(builtBin() + "/" + g) + "\n");
    fs::permissions(bin_ + "/" + g,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
}

Workbench::~Workbench() {
  if (!std::getenv("KORAL_KEEP_SCRATCH")) removeDirectory(root_);
}

namespace {

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// True when no process of the group is left running (zombies waiting to be reaped by
// their new parent hold nothing any more).
bool groupGone(pid_t group) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string stat = readFile(e.path().string() + "/stat");
    // The program name stands in brackets and may itself hold blanks or brackets, so the fields
    // are counted from the last one: "12 (a) b) S 1 12" leaves "S 1 12", which is state, parent
    // and group.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long parent = 0, pgrp = 0;
    rest >> state >> parent >> pgrp;
    if (pgrp == group && state != "Z" && state != "X") return false;
  }
  return true;
}

// The outcome of a command that ended with status (as waitpid gave it).
Outcome endedWith(const Started& s, int status, bool killed) {
  Outcome o;
  o.killed = killed;
  o.seconds = secondsNow() - s.startedAt;
  // A signal becomes 128 plus its number, so SIGKILL gives 137; callers take a status below 128 as
  // an ordinary exit.
  o.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  o.out = readFile(s.outPath);
  ::unlink(s.outPath.c_str());
  return o;
}

}  // namespace

Started Workbench::start(const std::vector<std::string>& args,
                         const std::vector<std::string>& env) const {
  std::vector<std::string> argv = {builtBin() + "/koral"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Placed first, so this bin directory also wins over a KORAL_BIN among the caller's settings.
  std::vector<std::string> fullEnv = {"KORAL_BIN=" + bin_};
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  static std::atomic<int> serial{0};
  Started s;
  s.outPath = root_ + "/out." + std::to_string(::getpid()) + "." + std::to_string(++serial);
  s.startedAt = secondsNow();
  s.pid = spawn(argv, fullEnv, s.outPath);
  return s;
}

// Call it once per started run: it reaps the process and deletes the output file, and for a pid
// already reaped the wait loop would not end. With kill set the outcome says killed, even if the
// run had just ended by itself.
Outcome Workbench::finish(const Started& s, bool kill) const {
  if (s.pid < 0) return {};
  // The negative pid addresses the whole group, so programs started by koral die with it.
  if (kill) ::kill(-s.pid, SIGKILL);
  int status = 0;
  while (::waitpid(s.pid, &status, 0) < 0) {
  }
  // A kill is over when every process of the run has gone, its locks with it.
  for (int i = 0; kill && i < 10000 && !groupGone(s.pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return endedWith(s, status, kill);
}

// WNOWAIT leaves an ended process unreaped, so finish can still collect its status.
bool Workbench::running(const Started& s) {
  siginfo_t info{};
  return s.pid > 0 &&
         ::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

Outcome Workbench::koral(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         double killAfter) const {
  Started s = start(args, env);
  // A negative killAfter waits without limit, while 0 kills at once. A run that ends before its
  // moment is returned as not killed.
  if (s.pid < 0 || killAfter < 0) return finish(s);
  int status = 0;
  while (secondsNow() < s.startedAt + killAfter) {
    if (::waitpid(s.pid, &status, WNOHANG) == s.pid) return endedWith(s, status, false);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return finish(s, true);
}

Outcome Workbench::run(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args, const std::vector<std::string>& env,
                       double killAfter) const {
  std::vector<std::string> all = {"run", dir, program};
  all.insert(all.end(), args.begin(), args.end());
  return koral(all, env, killAfter);
}

Started Workbench::startRun(const std::string& dir, const std::string& program,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& env) const {
  std::vector<std::string> all = {"run", dir, program};
  all.insert(all.end(), args.begin(), args.end());
  return start(all, env);
}

bool Workbench::reachedGate(const std::string& program, double seconds) const {
  const double until = secondsNow() + seconds;
  while (!fileThere(root_ + "/" + program + ".reached")) {
    if (secondsNow() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The mark stays, so opening ahead of time works and later runs pass straight through until
// closeGate removes it.
void Workbench::openGate(const std::string& program) const {
  writeFile(root_ + "/" + program + ".open", "");
}

void Workbench::closeGate(const std::string& program) const {
  ::unlink((root_ + "/" + program + ".open").c_str());
  ::unlink((root_ + "/" + program + ".reached").c_str());
}

std::map<std::string, std::string> Workbench::dataState(const std::string& dir) const {
  std::map<std::string, std::string> state;
  for (const auto& name : keyedFiles(dir)) state[name] = dump(dir, name);
  // These two are added by name because keyedFiles lists only data files with an index beside
  // them.
  for (const char* name : {"PRPOST.DAT", "PBTRCTL.DAT"})
    if (fileThere(dir + "/" + name)) state[name] = dump(dir, name);
  return state;
}

std::string Workbench::dump(const std::string& dir, const std::string& file) const {
  // A name with a dot is read byte for byte; others go through koral, with the exit status in
  // front so that a failed dump differs from a good one.
  if (file.find('.') != std::string::npos) return readFile(dir + "/" + file);
  Outcome o = koral({"dump", dir, file, "--raw"});
  return std::to_string(o.status) + ":" + o.out;
}

bool Workbench::check(const std::string& dir, std::string* out) const {
  Outcome o = koral({"check", dir});
  if (out) *out = o.out;
  return o.status == 0;
}

void Workbench::load(const std::string& dir, const std::string& file, const std::string& text,
                     bool raw) const {
  // One fixed file serves all loads, so two loads on the same workbench must not overlap.
  std::string src = root_ + "/load.txt";
  writeFile(src, text);
  std::vector<std::string> args = {"load", dir, file, "--replace"};
  if (raw) args.push_back("--raw");
  args.push_back(src);
  Outcome o = koral(args);
  if (o.status != 0) throw std::runtime_error("koral load " + file + ": " + o.out);
}

void copyDirectory(const std::string& from, const std::string& to) {
  // The target is emptied first, so it must not be the source directory. Lock files and
  // subdirectories are not carried over.
  removeDirectory(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.ends_with("-lock")) continue;
    fs::copy_file(e.path(), fs::path(to) / name);
  }
}

void removeDirectory(const std::string& dir) { testing::removeTree(dir); }

bool fileThere(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::vector<std::string> keyedFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && name.ends_with(".DAT") &&
        fileThere(dir + "/" + name.substr(0, name.size() - 4) + ".IDX"))
      names.push_back(name.substr(0, name.size() - 4));
  }
  // Directory order is unspecified; sorting gives the same list each time.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace koral::reliability
