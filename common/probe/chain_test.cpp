// Start-up, chaining and the error trap's escalation, across real processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/commonblock.h"

namespace koral {
namespace {

namespace fs = std::filesystem;

// What is left after a run. The exit status stays -1 when the process did not end by itself, and
// the block is the one read back from the file the programs shared.
struct Outcome {
  int exitStatus = -1;
  std::string chain;   // programs in start order, blank separated
  std::string stderrText;
  CommonBlock block;
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time out of each
    // other's directories.
    dir_ = fs::temp_directory_path() /
           ("chain-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Installs the probe under a program name in the private program directory.
  void install(const std::string& name) { fs::create_symlink(PROBE_PATH, dir_ / "bin" / name); }

  // Writes the block, starts the installed program in a child process with its settings in the
  // environment, waits, and then collects the log, the error output and the block. The program has
  // to be installed beforehand.
  Outcome run(const std::string& program, CommonBlock block, const std::string& keys) {
    std::string blockPath = (dir_ / "block").string(), logPath = (dir_ / "chain.log").string();
    std::string errPath = (dir_ / "stderr").string();
    std::string error;
    EXPECT_TRUE(writeCommonBlockFile(blockPath, block, error)) << error;
    // A test may call run() several times in one directory; names left in the log would be counted
    // to the next chain.
    fs::remove(logPath);
    // The settings are made in the child only, so the test's own environment stays as it was. If
    // the program cannot be started, the child leaves at once with 127 and does not go on as a
    // second copy of the tests.
    pid_t child = ::fork();
    if (child == 0) {
      ::setenv("KORAL_COMMON", blockPath.c_str(), 1);
      ::setenv("KORAL_BIN", (dir_ / "bin").c_str(), 1);
      ::setenv("KORAL_KEYS", keys.c_str(), 1);
      ::setenv("KORAL_CHAIN_LOG", logPath.c_str(), 1);
      ::setenv("KORAL_STOP_AT_MENU", "1", 1);
      std::freopen(errPath.c_str(), "w", stderr);
      std::string path = (dir_ / "bin" / program).string();
      ::execl(path.c_str(), program.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome o;
    o.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(logPath);
    for (std::string line; std::getline(log, line);) o.chain += (o.chain.empty() ? "" : " ") + line;
    std::stringstream es;
    es << std::ifstream(errPath).rdbuf();
    o.stderrText = es.str();
    readCommonBlockFile(blockPath, o.block, error);
    return o;
  }

  CommonBlock block(const std::string& options) {
    CommonBlock b = menuCommonBlock((dir_ / "data").string());
    b.runOptions = options;
    // A chain step must be present, since an empty one ends the program with error 245.
    b.chainStep = "S";
    return b;
  }

  fs::path dir_;
};

TEST_F(ChainTest, ReservedAreasSurviveAChainOfThreePrograms) {
  for (const char* name : {"FIRST", "SECOND", "THIRD"}) install(name);
  CommonBlock b = block("CHAIN SECOND THIRD");
  b.reserved3 = 1234;
  b.reserved7 = "other module";
  // The bytes start at 200, above the range of plain text, so handling them as signed or as
  // characters would show up as a difference.
  for (size_t i = 0; i < b.reserved27.size(); ++i) b.reserved27[i] = static_cast<uint8_t>(200 + i);
  b.reserved32[9] = 0x80;
  b.setEnvCode(200, 7);
  Outcome o = run("FIRST", b, "");
  EXPECT_EQ(o.exitStatus, 0) << o.stderrText;
  EXPECT_EQ(o.chain, "FIRST SECOND THIRD");
  // Each hand-over adds a plus: FIRST runs with "S", SECOND with "S+" and THIRD with "S++".
  EXPECT_EQ(o.block.chainStep, "S++");  // as SECOND handed it on
  EXPECT_EQ(o.block.runTitle, "probe S+");
  // The fields the probes change are copied from the result, so the comparison at the end is about
  // all the others. Step and title are checked above; options and colours are taken as they come.
  CommonBlock expected = b;  // every field but those the probes hand on
  expected.chainStep = o.block.chainStep;
  expected.runTitle = o.block.runTitle;
  expected.runOptions = o.block.runOptions;
  expected.colourTitleFg = o.block.colourTitleFg;
  expected.colourTitleBg = o.block.colourTitleBg;
  expected.colourTextFg = o.block.colourTextFg;
  expected.colourTextBg = o.block.colourTextBg;
  expected.colourBarFg = o.block.colourBarFg;
  expected.colourBarBg = o.block.colourBarBg;
  EXPECT_EQ(o.block, expected);
}

TEST_F(ChainTest, EmptyChainStepIsError245AndOpensNothing) {
  install("FIRST");
  CommonBlock b = block("");
  b.chainStep = "";
  Outcome o = run("FIRST", b, "{ENTER}");
  EXPECT_NE(o.exitStatus, 0);
  EXPECT_NE(o.stderrText.find("245"), std::string::npos) << o.stderrText;
  EXPECT_EQ(o.chain, "FIRST");
  // The empty data directory shows that the program stopped before it created any file.
  EXPECT_TRUE(fs::is_empty(dir_ / "data"));
}

TEST_F(ChainTest, MissingProgramReachesTheTrapAndTheAbortRoutineChainsToTheMenu) {
  install("FIRST");
  install("KORMENU");
  Outcome o = run("FIRST", block("CHAIN NOSUCH"), "{ENTER}");
  EXPECT_EQ(o.exitStatus, 0) << o.stderrText;
  EXPECT_EQ(o.chain, "FIRST KORMENU");
  EXPECT_NE(o.stderrText.find("53"), std::string::npos) << o.stderrText;
}

// With the menu program missing too, the abort routine's own chain fails: the second
// attempt chains to KORMENU by name, the third cannot recover.
TEST_F(ChainTest, EscalationWhenTheMenuIsMissing) {
  install("FIRST");
  CommonBlock b = block("CHAIN NOSUCH");
  b.menuProgram = "NOMENU";
  // ENTER answers the error report, and each x answers the prompt after a failed attempt: first
  // NOMENU, then KORMENU. A program that cannot be started adds nothing to the log, so the chain
  // stays "FIRST".
  Outcome o = run("FIRST", b, "{ENTER}xx");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.chain, "FIRST");
  EXPECT_NE(o.stderrText.find("*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***"),
            std::string::npos)
      << o.stderrText;
}

TEST_F(ChainTest, EscAtTheSecondLevelPromptEndsWithoutChaining) {
  install("FIRST");
  // KORMENU is installed here, so a second attempt would succeed and show in the chain. Its
  // absence there proves that Esc ended the run.
  install("KORMENU");
  CommonBlock b = block("CHAIN NOSUCH");
  b.menuProgram = "NOMENU";
  Outcome o = run("FIRST", b, "{ENTER}{ESC}");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.chain, "FIRST");
}

TEST_F(ChainTest, ACompanyCodeThatIsNoPlainFileNameIsRefused) {
  install("FIRST");
  for (const char* code : {"../", "a/b", "..x"}) {
    CommonBlock b = block("");
    // The code takes three characters from position 1, and each replacement is three long, so the
    // rest of the string keeps its place.
    b.environmentString.replace(1, 3, code);
    Outcome o = run("FIRST", b, "{ENTER}");
    EXPECT_NE(o.exitStatus, 0) << code;
    EXPECT_NE(o.stderrText.find("52"), std::string::npos) << code << o.stderrText;
  }
}

TEST_F(ChainTest, OnlyPlainProgramNamesAreChainedTo) {
  install("FIRST");
  install("KORMENU");
  // A path upwards, an absolute path to an existing program, a name of 11 letters and one with a
  // point. Error 52 tells a refused name from a missing program, which gives 53; the abort routine
  // reaches the menu either way.
  for (const char* bad : {"../FIRST", "/bin/sh", "TOOLONGNAME", "A.B"}) {
    Outcome o = run("FIRST", block(std::string("CHAIN ") + bad), "{ENTER}");
    EXPECT_EQ(o.chain, "FIRST KORMENU") << bad;
    EXPECT_NE(o.stderrText.find("52"), std::string::npos) << bad << o.stderrText;
  }
}

}  // namespace
}  // namespace koral
