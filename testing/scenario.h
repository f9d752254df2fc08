// Scenario runs for the billing programs' tests: a data directory made by `koral init`,
// fixtures loaded with `koral load`, programs run headless with `koral run` from a
// program directory of their own (real programs linked in, others replaced by stubs that
// end the run), and the results read back as files, dumps and common-block lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/keyedfile.h"
#include "records/koidx.h"
#include "runtime/keyed_engine.h"
#include "testing/test_files.h"

namespace koral::testing {

// A Scenario drives the koral tool of the build directory through shell commands and keeps its
// state on disk, which is why its methods can be const. A test calls init, fills files with load
// or create, starts programs with run, and reads the outcome from RunResult, dump or screens.
// During a run KORAL_BIN points at the scenario's own bin directory, so the links and stubs made
// by the constructor are what the tool is given.
inline std::string realBin() { return builtBin(); }

inline bool haveKoral() { return ::access((realBin() + "/koral").c_str(), X_OK) == 0; }

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define KORAL_NEED_TOOL() \
  if (!::koral::testing::haveKoral()) GTEST_SKIP() << "koral tool not built"

// status stays -1 until a run fills it in. chain is the text after "chain: ", such as "XMODPOST
// KORMENU".
struct RunResult {
  int status = -1;
  std::string out;
  std::string chain;
  std::map<std::string, std::string> fields;  // chainStep=..., runOptions=..., env300=...
};

// Everything lies under one fresh root that goes with the object: data, bin, load.csv and
// screen.log. The data directory is not made here but left to koral init.
class Scenario {
 public:
  // programs: linked from the build; stubs: programs that only note that they ran.
  Scenario(const std::vector<std::string>& programs, const std::vector<std::string>& stubs) {
    root_ = makeScratchDir("/tmp/koral-scenario-XXXXXX");
    dir_ = root_ + "/data";
    bin_ = root_ + "/bin";
    ::mkdir(bin_.c_str(), 0755);
    // The link target has to be absolute, since a relative one would be resolved from bin and not
    // from the working directory. Keep a name out of both lists: writing a stub would follow the
    // link to the built program.
    for (const auto& p : programs)
      ::symlink((absolute(realBin()) + "/" + p).c_str(), (bin_ + "/" + p).c_str());
    for (const auto& s : stubs) addStub(s);
    // Programs go back to the menu when done, so there is an entry for it even if the test names
    // none.
    if (!exists(bin_ + "/KORMENU")) addStub("KORMENU");
  }
  ~Scenario() { removeTree(root_); }

  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  int shell(const std::string& command, std::string* out = nullptr) const {
    // Error output is merged in, so a failed assertion can show the tool's message. In a compound
    // command the redirection covers only the last part.
    return runShell(command + " 2>&1", out);
  }
  std::string koral() const { return shellQuoted(realBin() + "/koral"); }

  // A failed ASSERT leaves only this method; the calling test carries on. The same holds for load
  // and create.
  void init() const {
    std::string out;
    ASSERT_EQ(shell(koral() + " init " + shellQuoted(dir_), &out), 0) << out;
  }
  // fileName goes into the command unquoted and must be a plain word.
  void load(const std::string& fileName, const std::string& csv, bool replace = true,
            bool raw = false) const {
    std::string src = root_ + "/load.csv";
    writeFile(src, csv);
    std::string out;
    ASSERT_EQ(shell(koral() + " load " + shellQuoted(dir_) + " " + fileName +
                        (replace ? " --replace " : " ") + (raw ? "--raw " : "") + shellQuoted(src),
                    &out),
              0)
        << out;
  }
  // The exit status is dropped, so a failed dump comes back as its message text.
  std::string dump(const std::string& fileName, bool raw = true) const {
    std::string out;
    shell(koral() + " dump " + shellQuoted(dir_) + " " + fileName + (raw ? " --raw" : ""), &out);
    return out;
  }
  // Creates an empty keyed file from its KOIDX definition (files the build makes).
  void create(const std::string& fileName) const {
    std::istringstream lines(dump("KOIDX"));
    std::string record;
    while (std::getline(lines, record)) {
      // The name may be padded with blanks or fill its field, hence two comparisons. The added
      // blank keeps CUST from matching CUSTOLD.
      if (rec::get(record, rec::koidx::definedFileName).rfind(fileName + " ", 0) != 0 &&
          rec::get(record, rec::koidx::definedFileName) != fileName)
        continue;
      rt::CreateSpec spec{};
      ASSERT_TRUE(createSpecFromKoidx(record, spec)) << fileName;
      std::string error;
      ASSERT_EQ(rt::KeyedFile::create(file(fileName), spec, error), 0) << error;
      return;
    }
    FAIL() << "no KOIDX definition of " << fileName;
  }
  int check() const {
    std::string out;
    return shell(koral() + " check " + shellQuoted(dir_), &out);
  }

  // env: extra environment assignments (NAME=value), args: koral run options.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) const {
    // The env command accepts quoted NAME=value arguments; the shell would not take a fully quoted
    // word as an assignment.
    std::string cmd = "env KORAL_BIN=" + shellQuoted(bin_);
    for (const auto& e : env) cmd += " " + shellQuoted(e);
    cmd += " " + koral() + " run " + shellQuoted(dir_) + " " + program;
    for (const auto& a : args) cmd += " " + shellQuoted(a);
    cmd += " --screen " + shellQuoted(screenLog());
    RunResult r;
    r.status = shell(cmd, &r.out);
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("chain: ", 0) == 0) r.chain = line.substr(7);
      // This line holds several pairs separated by blanks: "env160=0 env300=1" gives two fields.
      if (line.rfind("env160=", 0) == 0) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) r.fields[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
        continue;
      }
      auto eq = line.find('=');
      // A blank before the equals sign marks ordinary text, not a field. Without any blank find
      // gives npos, which is greater than eq, so nextProgram=KORMENU is taken.
      if (eq != std::string::npos && eq > 0 && line.find(' ') > eq)
        r.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
  }

  std::string screenLog() const { return root_ + "/screen.log"; }
  std::string screens() const { return read(screenLog()); }
  void clearScreens() const { ::unlink(screenLog().c_str()); }

  static std::string read(const std::string& path) { return readFile(path); }
  static void write(const std::string& path, const std::string& text) { writeFile(path, text); }
  static bool exists(const std::string& path) {
    // stat follows links, so a link to a program that was not built counts as absent.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

 private:
  static std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    return std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
  }
  void addStub(const std::string& name) const { writeStubProgram(bin_ + "/" + name, name); }
  std::string root_, dir_, bin_;
};

}  // namespace koral::testing
