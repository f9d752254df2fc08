// The abort routines' escalation, run with the real programs: an error (a missing file or
// a chain to a missing program) reaches the trap, and the abort routine's own chain to the
// menu fails when the menu is left out of the program directory. Each kind of program
// goes on differently at the second and third attempt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace koral {
namespace {

namespace fs = std::filesystem;

const char kCannotRecover[] = "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***";
const char kRecoveringPrompt[] = "An error occurred while recovering.";
const char* const kWorkingFiles[] = {"PBEOMMAS", "PB2GLNEW", "PBGLJRLN", "PBJOBKEY", "PBUNAPCR"};

std::string binDir() {
  const char* b = std::getenv("KORAL_TEST_BIN");
  if (!b) b = std::getenv("KORAL_BIN");
  return b ? b : "build/bin";
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

struct Case {
  const char* label;
  const char* program;
  const char* arguments;          // koral run options besides the keys
  std::set<std::string> leftOut;  // programs missing from the program directory
  const char* keys;               // error report, then the second-level prompts
  int status;                     // exit status of the run
  const char* chain;              // the chain koral printed
  bool cannotRecover;             // the line was printed
  int prompts;                    // second-level prompts shown
  int workingFiles;               // -1: none made; 0: all deleted; 1: all kept
};

struct Outcome {
  int status = -1;
  std::string out, err, screens;
};

class EscalationTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(binDir()) / "koral")) GTEST_SKIP() << "koral is not built";
    char pattern[] = "/tmp/koral-escalation-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "bin");
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string shell(const std::string& command, int* status) {
    int rc = std::system(command.c_str());
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return readFile(root_ / "out.txt");
  }

  // The private program directory: every built program but those left out.
  void installPrograms(const std::set<std::string>& leftOut) {
    for (const auto& e : fs::directory_iterator(binDir())) {
      std::string name = e.path().filename().string();
      if (!leftOut.count(name)) fs::create_symlink(fs::absolute(e.path()), root_ / "bin" / name);
    }
  }
  std::string koral() const {
    return "KORAL_BIN=" + (root_ / "bin").string() + " " + (root_ / "bin" / "koral").string();
  }
  fs::path data() const { return root_ / "data"; }

  void initData() {
    int status = 0;
    std::string out =
        shell(koral() + " init " + data().string() + " >" + (root_ / "out.txt").string() + " 2>&1",
              &status);
    ASSERT_EQ(status, 0) << out;
  }
  // The working files a month-end leaves: the journal copy a report reads, the others
  // as stand-ins.
  void makeWorkingFiles() {
    for (const char* ext : {".DAT", ".IDX"}) {
      fs::copy_file(data() / (std::string("PBGLJRL") + ext),
                    data() / (std::string("PBGLJRLN") + ext));
      for (const char* name : kWorkingFiles)
        if (std::string(name) != "PBGLJRLN")
          std::ofstream(data() / (std::string(name) + ext)) << "x";
    }
  }
  int workingFilesLeft() const {
    int n = 0;
    for (const char* name : kWorkingFiles)
      for (const char* ext : {".DAT", ".IDX"}) n += fs::exists(data() / (std::string(name) + ext));
    return n;
  }

  Outcome run(const Case& c) {
    fs::path screens = root_ / "screens.txt", err = root_ / "err.txt";
    std::string command =
        "KORAL_CLOCK='1990-01-05 14:30:00' KORAL_PRINTER=" + (root_ / "printer.txt").string() +
        " " + koral() + " run " + data().string() + " " + c.program + " " + c.arguments +
        " --keys '" + c.keys + "' --screen " + screens.string() + " >" +
        (root_ / "out.txt").string() + " 2>" + err.string();
    Outcome o;
    o.out = shell(command, &o.status);
    o.err = readFile(err);
    o.screens = readFile(screens);
    return o;
  }

  fs::path root_;
};

std::string chainOf(const std::string& out) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("chain: ", 0) == 0) return line.substr(7);
  return "<no chain line>";
}

TEST_P(EscalationTest, AbortRoutineEscalates) {
  const Case& c = GetParam();
  installPrograms(c.leftOut);
  initData();
  if (c.workingFiles >= 0) makeWorkingFiles();
  Outcome o = run(c);
  std::string all = o.out + o.err;
  EXPECT_EQ(o.status, c.status) << all;
  EXPECT_EQ(chainOf(o.out), c.chain) << all;
  EXPECT_EQ(count(o.err, kCannotRecover), c.cannotRecover ? 1u : 0u) << all;
  EXPECT_EQ(count(o.screens, kRecoveringPrompt), static_cast<size_t>(c.prompts)) << all;
  EXPECT_EQ(count(o.err, " error "), 1u) << "one error report: " << all;
  if (c.workingFiles >= 0) {
    EXPECT_EQ(workingFilesLeft(), c.workingFiles == 0 ? 0 : 10);
  }
}

// The second-level prompt asks for a key each time an attempt has failed; a run whose
// keys are used up there ends with status 3 (so the attempt after the last key given
// was still a chain, not the end).
const Case kCases[] = {
    // Every attempt chains to the menu: with the menu missing it never gives up.
    {"InvbuildFirstAttemptReachesTheMenu",
     "INVBUILD",
     "",
     {},
     "{ENTER}",
     0,
     "INVBUILD KORMENU",
     false,
     0,
     -1},
    {"InvbuildKeepsChainingToTheMenu",
     "INVBUILD",
     "",
     {"KORMENU"},
     "{ENTER}xxx",
     3,
     "INVBUILD",
     false,
     4,
     -1},
    {"InvbuildEscAtThePromptEnds",
     "INVBUILD",
     "",
     {"KORMENU"},
     "{ENTER}xx{ESC}",
     1,
     "INVBUILD",
     false,
     3,
     -1},
    // INVCLOS: the menu program, then KORMENU by name, then the end.
    {"InvclosFirstAttemptReachesTheMenu",
     "INVCLOS",
     "--step 5",
     {"VORROPTS"},
     "{ENTER}",
     0,
     "INVCLOS KORMENU",
     false,
     0,
     -1},
    {"InvclosSecondAttemptChainsToKormenuByName",
     "INVCLOS",
     "--step 5 --set menuProgram=NOMENU",
     {"VORROPTS"},
     "{ENTER}x",
     0,
     "INVCLOS KORMENU",
     false,
     1,
     -1},
    {"InvclosSecondAttemptIsAChain",
     "INVCLOS",
     "--step 5",
     {"VORROPTS", "KORMENU"},
     "{ENTER}x",
     3,
     "INVCLOS",
     false,
     2,
     -1},
    {"InvclosThirdAttemptCannotRecover",
     "INVCLOS",
     "--step 5",
     {"VORROPTS", "KORMENU"},
     "{ENTER}xx",
     1,
     "INVCLOS",
     true,
     2,
     -1},
    // MONACCTG: working files deleted at once (month-end only), the menu twice, then the end.
    {"MonacctgFirstAttemptReachesTheMenu",
     "MONACCTG",
     "--step 3 --options E",
     {"MONACCRL"},
     "{ENTER}",
     0,
     "MONACCTG KORMENU",
     false,
     0,
     0},
    {"MonacctgSecondAttemptIsAChain",
     "MONACCTG",
     "--step 3 --options E",
     {"MONACCRL", "KORMENU"},
     "{ENTER}x",
     3,
     "MONACCTG",
     false,
     2,
     0},
    {"MonacctgThirdAttemptCannotRecover",
     "MONACCTG",
     "--step 3 --options E",
     {"MONACCRL", "KORMENU"},
     "{ENTER}xx",
     1,
     "MONACCTG",
     true,
     2,
     0},
    {"MonacctgOnItsOwnKeepsTheWorkingFiles",
     "MONACCTG",
     "--options P",
     {"KORMENU"},
     "{ENTER}xx",
     1,
     "MONACCTG",
     true,
     2,
     1},
    // MONLEDGR and MONCLOSE: the menu once, then the end.
    {"MonledgrFirstAttemptReachesTheMenu",
     "MONLEDGR",
     "--step 5 --options E",
     {"MONCLOSE"},
     "Y{ENTER}{ENTER}",
     0,
     "MONLEDGR KORMENU",
     false,
     0,
     0},
    {"MonledgrSecondAttemptCannotRecover",
     "MONLEDGR",
     "--step 5 --options E",
     {"MONCLOSE", "KORMENU"},
     "Y{ENTER}{ENTER}x",
     1,
     "MONLEDGR",
     true,
     1,
     0},
    {"MoncloseFirstAttemptReachesTheMenu",
     "MONCLOSE",
     "--step 6",
     {"VORREIDX"},
     "{ENTER}",
     0,
     "MONCLOSE KORMENU",
     false,
     0,
     -1},
    {"MoncloseSecondAttemptCannotRecover",
     "MONCLOSE",
     "--step 6",
     {"VORREIDX", "KORMENU"},
     "{ENTER}x",
     1,
     "MONCLOSE",
     true,
     1,
     -1},
};

INSTANTIATE_TEST_SUITE_P(Programs, EscalationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace koral
