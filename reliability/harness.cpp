// Process runs, snapshots and dumps for the reliability tests.
#include "reliability/harness.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "testing/test_files.h"

extern char** environ;

namespace koral::reliability {

namespace fs = std::filesystem;

namespace {

std::string absolutePath(const std::string& p) { return fs::absolute(p).string(); }

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outPath) {
  // The given settings replace inherited ones of the same name (getenv takes the first).
  auto overridden = [&](const std::string& inherited) {
    for (const auto& e : env)
      if (inherited.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) envText.emplace_back(*e);
  for (const auto& e : env) envText.push_back(e);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = ::fork();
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
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

}  // namespace

std::string builtBin() { return absolutePath(testing::builtBin()); }

bool haveBuiltPrograms(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (::access((builtBin() + "/" + n).c_str(), X_OK) != 0) return false;
  return ::access((builtBin() + "/koral").c_str(), X_OK) == 0;
}

Workbench::Workbench(const std::vector<std::string>& programs,
                     const std::vector<std::string>& stubs) {
  root_ = testing::makeScratchDir("/tmp/koral-reliability-XXXXXX");
  if (root_.empty()) throw std::runtime_error("no scratch directory");
  bin_ = root_ + "/bin";
  fs::create_directory(bin_);
  for (const auto& p : programs) fs::create_symlink(builtBin() + "/" + p, bin_ + "/" + p);
  for (const auto& s : stubs) testing::writeStubProgram(bin_ + "/" + s, s);
}

Workbench::~Workbench() {
  if (!std::getenv("KORAL_KEEP_SCRATCH")) removeDirectory(root_);
}

Outcome Workbench::koral(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         double killAfter) const {
  std::vector<std::string> argv = {builtBin() + "/koral"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> fullEnv = {"KORAL_BIN=" + bin_};
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  std::string outPath = root_ + "/out." + std::to_string(::getpid()) + "." +
                        std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
  Outcome o;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = spawn(argv, fullEnv, outPath);
  if (pid < 0) return o;
  int status = 0;
  if (killAfter >= 0) {
    auto deadline = start + std::chrono::duration<double>(killAfter);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!ended) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      o.killed = true;
    }
  } else {
    while (::waitpid(pid, &status, 0) < 0) {
    }
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  o.out = readFile(outPath);
  ::unlink(outPath.c_str());
  return o;
}

Outcome Workbench::run(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args, const std::vector<std::string>& env,
                       double killAfter) const {
  std::vector<std::string> all = {"run", dir, program};
  all.insert(all.end(), args.begin(), args.end());
  return koral(all, env, killAfter);
}

std::string Workbench::dump(const std::string& dir, const std::string& file) const {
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
  std::string src = root_ + "/load.txt";
  writeFile(src, text);
  std::vector<std::string> args = {"load", dir, file, "--replace"};
  if (raw) args.push_back("--raw");
  args.push_back(src);
  Outcome o = koral(args);
  if (o.status != 0) throw std::runtime_error("koral load " + file + ": " + o.out);
}

void copyDirectory(const std::string& from, const std::string& to) {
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
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace koral::reliability
