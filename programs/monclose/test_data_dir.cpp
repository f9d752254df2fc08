// The temporary data directory and headless runs of the test helper.
#include "programs/monclose/test_data_dir.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "common/clearance.h"
#include "common/keyedfile.h"
#include "records/koidx.h"
#include "runtime/keyed_engine.h"
#include "runtime/run_lock.h"
#include "testing/test_files.h"

namespace koral::testing {

namespace fs = std::filesystem;

namespace {

// Builds a scratch directory of keyed files and runs real programs in it as child processes.
// define writes the KOIDX definitions and creates the files, programs fills the bin directory, and
// then run or runKilledAfter starts a program through start. Parent and child share only the
// directory and the environment: the common block goes in and comes back as a file, and the logs
// are read after the child has ended. Setup failures are thrown as exceptions, while a program's
// own failure is returned as its exit status.
std::string number4(int n) {
  std::string t = std::to_string(n);
  return std::string(4 - t.size(), ' ') + t;
}

// The key description is a list of numbers: first the segment count, then position and length of
// each segment. PBGLJRL gives 3, 8, 4, 1, 7, 12, 13. Each number is right-justified in 4
// characters.
std::string koidxRecord(const KeyedFileDef& d) {
  std::string r(static_cast<size_t>(rec::koidx::length), ' ');
  rec::set(r, rec::koidx::definedFileName, d.name);
  rec::set(r, rec::koidx::definedRecordLength, number4(d.recordLength));
  rec::set(r, rec::koidx::definedFlag, d.duplicates ? "Y" : "N");
  size_t k = 0;
  rec::set(r, rec::koidx::keyNumbers[k++], number4(static_cast<int>(d.segments.size())));
  for (auto [position, length] : d.segments) {
    rec::set(r, rec::koidx::keyNumbers[k++], number4(position));
    rec::set(r, rec::koidx::keyNumbers[k++], number4(length));
  }
  return r;
}

void check(int status, const std::string& what, const std::string& error) {
  if (status != 0)
    throw std::runtime_error(what + ": status " + std::to_string(status) + " " + error);
}

std::unique_ptr<rt::KeyedFile> openFile(const std::string& base) {
  int status = 0;
  std::string error;
  auto f = rt::KeyedFile::open(base, rt::OpenMode::kSingleUser, status, error);
  // A missing file object counts as a failure even when the status is 0; it is then reported as 1.
  check(f ? 0 : (status ? status : 1), "open " + base, error);
  return f;
}

void createFile(const std::string& base, const KeyedFileDef& d) {
  rt::CreateSpec spec{};
  // The file is created from the same KOIDX record that define inserts, so the file and its
  // definition cannot differ.
  if (!createSpecFromKoidx(koidxRecord(d), spec))
    throw std::runtime_error("bad definition " + d.name);
  std::string error;
  check(rt::KeyedFile::create(base, spec, error), "create " + base, error);
}

}  // namespace

DataDir::DataDir() {
  std::string dir = makeScratchDir("/tmp/koral-test-XXXXXX");
  if (dir.empty()) throw std::runtime_error("mkdtemp");
  // The trailing slash lets file names be appended directly.
  path_ = dir + "/";
  binPath_ = path_ + "bin/";
  fs::create_directory(binPath_);
}

DataDir::~DataDir() {
  // Setting KORAL_KEEP_TEST_DIR to any value leaves the directory in place for inspection.
  if (!std::getenv("KORAL_KEEP_TEST_DIR")) removeTree(path_);
}

void DataDir::define(const std::vector<KeyedFileDef>& defs, bool createFiles) {
  KeyedFileDef koidx{"KOIDX", rec::koidx::length, {{1, 8}}, false};
  // KOIDX must exist before definitions go in. It is created only once, so define can be called
  // again to add more files.
  if (!exists("KOIDX.DAT")) createFile(path_ + "KOIDX", koidx);
  for (const KeyedFileDef& d : defs) {
    insert("KOIDX", koidxRecord(d));
    if (createFiles) createFile(path_ + d.name, d);
    // Remembered so that recreate can build the file again; a name never defined is silently
    // passed over there.
    defs_.push_back(d);
  }
}

void DataDir::recreate(const std::string& name) {
  for (const KeyedFileDef& d : defs_)
    if (d.name == name) createFile(path_ + name, d);
}

void DataDir::insert(const std::string& name, const std::string& record) {
  auto f = openFile(path_ + name);
  std::string r = record;
  // Short records are padded with blanks to the file's record length, and longer ones are cut to
  // it.
  r.resize(static_cast<size_t>(f->recordLength()), ' ');
  check(f->insert(r), "insert into " + name, "");
  // The file is opened and closed within each call, so no handle of the test stays open when a
  // program starts.
  check(f->flush(), "flush " + name, "");
}

std::vector<std::string> DataDir::records(const std::string& name) const {
  auto f = openFile(path_ + name);
  std::vector<std::string> out;
  std::string r;
  for (int s = f->getFirst(0, r); s == 0; s = f->getNext(0, r)) out.push_back(r);
  return out;
}

std::string DataDir::readText(const std::string& name) const { return readFile(path_ + name); }

void DataDir::writeText(const std::string& name, const std::string& text) const {
  writeFile(path_ + name, text);
}

bool DataDir::exists(const std::string& name) const { return fs::exists(path_ + name); }

void DataDir::programs(const std::vector<std::string>& built,
                       const std::vector<std::string>& scripted) {
  for (const std::string& b : built) {
    std::error_code ec;
    // An existing link would make create_symlink fail, so it is removed first; the error code
    // keeps a missing one from throwing.
    fs::remove(binPath_ + b, ec);
    fs::create_symlink(builtBin(".") + "/" + b, binPath_ + b);
  }
  for (const std::string& s : scripted) writeStubProgram(binPath_ + s, s);
}

int DataDir::start(const std::string& program, const CommonBlock& block, const std::string& keys) {
  std::string blockPath = path_ + "common.blk", log = path_ + "chain.log";
  std::string screen = path_ + "screen.log", err = path_ + "stderr.txt";
  std::string error;
  if (!writeCommonBlockFile(blockPath, block, error)) throw std::runtime_error(error);
  // Logs of an earlier run are removed, so what run reads back belongs to this run alone.
  fs::remove(log);
  fs::remove(screen);
  // The variables are set in the child only, so the test process keeps its own environment. What
  // the caller has set beforehand, such as KORAL_FAULT, is inherited.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KORAL_COMMON", blockPath.c_str(), 1);
    ::setenv("KORAL_CHAIN_LOG", log.c_str(), 1);
    ::setenv("KORAL_SCREEN_LOG", screen.c_str(), 1);
    ::setenv("KORAL_KEYS", keys.c_str(), 1);
    ::setenv("KORAL_BIN", binPath_.c_str(), 1);
    ::setenv(kChainIdVariable, chain_.c_str(), 1);
    ::setenv("KORAL_PRINTER", (path_ + "printer.txt").c_str(), 1);
    // A fixed clock makes dates and times in the output repeatable; a test that sets KORAL_CLOCK
    // itself keeps its own value.
    if (!std::getenv("KORAL_CLOCK")) ::setenv("KORAL_CLOCK", "1991-03-29 14:05:00", 1);
    std::freopen(err.c_str(), "w", stderr);
    std::freopen("/dev/null", "r", stdin);
    std::string path = binPath_ + program;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    // Reached only if execv fails. _Exit skips the exit handlers and stream flushing copied from
    // the test process, and 127 is the shell's usual code for a command that could not be started.
    std::_Exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork");
  return pid;
}

DataDir::RunResult DataDir::run(const std::string& program, const CommonBlock& block,
                                const std::string& keys) {
  RunResult result;
  pid_t pid = start(program, block, keys);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, so SIGKILL gives 137 and can be told from
  // ordinary exit codes below 128.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(path_ + "chain.log");
  for (std::string line; std::getline(in, line);) result.chain.push_back(line);
  std::string error;
  readCommonBlockFile(path_ + "common.blk", result.block, error);
  result.screenLog = readText("screen.log");
  result.stderrText = readText("stderr.txt");
  return result;
}

// Lengthening the id is enough to make it differ from all earlier ones of this directory.
void DataDir::newChain() { chain_ += "+"; }

bool DataDir::passMonthEndChecks() {
  CommonBlock b = menuBlock();
  b.chainStep = "MENU";
  RunResult r = run("MONCLOSE", b, "Y{ENTER}");
  // Exit status 0 alone is not enough: the chain must be exactly these two programs, and the
  // returned block must name MONSTART as the program to run.
  return r.status == 0 && r.chain == std::vector<std::string>{"MONCLOSE", "VORROPTS"} &&
         r.block.runProgram == "MONSTART";
}

bool DataDir::runKilledAfter(const std::string& program, const CommonBlock& block,
                             const std::string& keys, int microseconds) {
  pid_t pid = start(program, block, keys);
  ::usleep(static_cast<useconds_t>(microseconds));
  int status = 0;
  // With WNOHANG, 0 means the child is still running. If it has already ended, this call also
  // collects it, so no second wait is needed.
  bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  if (running) ::kill(pid, SIGKILL);
  // Waiting after the kill makes sure the process is gone before the caller looks at its files.
  if (running) ::waitpid(pid, &status, 0);
  return running;
}

void DataDir::copyDataFrom(const DataDir& other) const {
  // Files that exist only in this directory stay as they are.
  for (const std::string& name : other.dataFileNames())
    fs::copy_file(other.file(name), file(name), fs::copy_options::overwrite_existing);
}

std::vector<std::string> DataDir::dataFileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    std::string name = entry.path().filename().string();
    // Leaves out what runs produce besides data: the common block, logs, printer and error output,
    // and lock files.
    if (entry.is_directory() || name == "common.blk" || name.find(".log") != std::string::npos ||
        name == "stderr.txt" || name == "printer.txt" || name.find("-lock") != std::string::npos ||
        name == rt::kRunLockFile)
      continue;
    names.push_back(name);
  }
  // Directory order is unspecified, so sorting makes lists from two directories comparable.
  std::sort(names.begin(), names.end());
  return names;
}

int DataDir::koralCheck(std::string& output, const std::string& file) const {
  std::string text;
  int status = runShell(builtBin(".") + "/koral check " + path_ + " " + file + " 2>&1", &text);
  // Text is appended, so one string can gather several checks. A shell that could not be run
  // counts as 128.
  output += text;
  return status < 0 ? 128 : status;
}

std::vector<KeyedFileDef> monthEndFiles() {
  // The paired files, such as PBMASTER and PBEOMMAS or PBTRINT's neighbours PBGLJRL and PBGLJRLN,
  // have the same record length and key. A key may have several segments that are not in record
  // order: PBGLJRL's starts at position 8, then takes 1 to 7, then 12 to 24.
  std::vector<KeyedFileDef> defs = {
      {"PBCONTRL", 496, {{1, 1}}},
      {"PBMASTER", 185, {{1, 17}}},
      {"PBEOMMAS", 185, {{1, 17}}},
      {"JOB", 292, {{1, 8}}},
      {"PBEOMJOB", 292, {{1, 8}}},
      {"PBTRINT", 40, {{1, 14}}},
      {"PBTIMADJ", 138, {{1, 18}}},
      {"PBGLJRL", 60, {{8, 4}, {1, 7}, {12, 13}}},
      {"PBGLJRLN", 60, {{8, 4}, {1, 7}, {12, 13}}},
      {"PB2GL", 35, {{1, 8}}},
      {"PB2GLNEW", 35, {{1, 8}}},
      {"ARUNAPCR", 64, {{1, 8}}},
      {"PBUNAPCR", 64, {{1, 8}}},
      {"PBJOBKEY", 16, {{1, 8}}},
  };
  return defs;
}

}  // namespace koral::testing
