// Running the built programs and the koral tool on a data directory from a test: plain
// runs, runs killed with SIGKILL after a delay, snapshots of a directory and the dumps of
// its files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/test_files.h"

namespace koral::reliability {

struct Outcome {
  int status = -1;  // exit status, 128 + signal when killed
  bool killed = false;
  std::string out;  // standard output and error
  double seconds = 0;
};

// A koral command started and not yet waited for.
struct Started {
  int pid = -1;
  std::string outPath;
  double startedAt = 0;
};

// A scratch area with a program directory (real programs linked from the build, the
// others stand-ins that end the run) and room for data directories. A gated program is
// the real one held at its start: it waits (its run holding what the chain holds) until
// the test opens its gate.
class Workbench {
 public:
  Workbench(const std::vector<std::string>& programs, const std::vector<std::string>& stubs,
            const std::vector<std::string>& gated = {});
  ~Workbench();
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  const std::string& root() const { return root_; }
  std::string dir(const std::string& name) const { return root_ + "/" + name; }

  // koral with args; env entries NAME=value; killAfter >= 0: SIGKILL to the whole process
  // group after that many seconds unless it ended before.
  Outcome koral(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                double killAfter = -1) const;
  // koral run DIR PROGRAM args... with the bench's program directory.
  Outcome run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              double killAfter = -1) const;
  // The same, started without waiting; finish() waits for it (after SIGKILL to its whole
  // process group when kill is set).
  Started start(const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) const;
  Started startRun(const std::string& dir, const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}) const;
  Outcome finish(const Started& started, bool kill = false) const;
  // True while the started command has not ended (it is not reaped here).
  static bool running(const Started& started);

  // True once the gated program has been reached (waits up to `seconds`).
  bool reachedGate(const std::string& program, double seconds = 30) const;
  void openGate(const std::string& program) const;
  // Shuts the gate again for the next run (and forgets that it was reached).
  void closeGate(const std::string& program) const;

  // The dumps of every keyed file and relative file of a data directory, by name.
  std::map<std::string, std::string> dataState(const std::string& dir) const;

  std::string dump(const std::string& dir, const std::string& file) const;
  bool check(const std::string& dir, std::string* out = nullptr) const;
  void load(const std::string& dir, const std::string& file, const std::string& text,
            bool raw) const;

 private:
  std::string root_, bin_;
};

// The built programs' directory (KORAL_TEST_BIN, else build/bin).
std::string builtBin();
bool haveBuiltPrograms(const std::vector<std::string>& names);

// Copies the regular files of a directory (LMDB lock files left out) to a fresh one.
void copyDirectory(const std::string& from, const std::string& to);
void removeDirectory(const std::string& dir);
using testing::readFile;
using testing::writeFile;
bool fileThere(const std::string& path);
// Keyed files of a directory: names with both .DAT and .IDX.
std::vector<std::string> keyedFiles(const std::string& dir);

}  // namespace koral::reliability
