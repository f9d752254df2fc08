// koral run: the chain followed, the hand-over fields printed, the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

// Each test gets its own fixture object, so every test starts on a newly initialised data
// directory and nothing carries over from another test.
class Run : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs on a directory that
  // init refused.
  void SetUp() override { ASSERT_EQ(koral({"init", dir}).status, 0); }
  Result run(std::vector<std::string> args) {
    // The subcommand and directory go in front, so callers pass the program name first and then
    // its options: {"KORMENU", "--status", "5"} becomes run, dir, KORMENU, --status, 5.
    args.insert(args.begin(), {"run", dir});
    return koral(args);
  }
  ScratchDir scratch;
  // Must stay below scratch: members are initialised in declaration order and this one needs its
  // path. Nothing exists at this path until init runs.
  std::string dir = scratch.file("data");
};

// Builds the complete expected standard output, compared byte for byte. The chain step is fixed at
// MENU, so a run with another --step cannot use it. Pass env without a line end, since one is
// added.
std::string fields(const std::string& chain, const std::string& title, const std::string& next,
                   const std::string& options, const std::string& status, const std::string& env) {
  return "chain: " + chain + "\nchainStep=MENU\nrunTitle=" + title +
         "\nrunProgram=\nnextProgram=" + next + "\nrunOptions=" + options +
         "\nrunStatus=" + status + "\nworkFileName=\nsortFileName=\n" + env + "\n";
}

TEST_F(Run, FollowsTheChainToTheMenu) {
  Result r = run({"XMODPOST", "--keys", "x", "--env", "160=2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // env160 goes in as 2 and is expected back as 0, so the printed values are those left after the
  // chain has run.
  EXPECT_EQ(r.out, fields("XMODPOST KORMENU", "", "KORMENU", "", "", "env160=0 env300=1 env301=1"));
}

TEST_F(Run, BlockSettingsReachTheProgram) {
  Result r = run({"KORMENU", "--options", "1030424", "--status", "5", "--set",
                  "runTitle=Print Preview Invoices", "--set", "nextProgram=INVSETUP", "--env",
                  "301=4", "--env-text", "300=AB"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The text AB fills consecutive positions from 300: A gives 65 there and B gives 66 at 301,
  // replacing the 4 set by the earlier --env.
  EXPECT_EQ(r.out, fields("KORMENU", "Print Preview Invoices", "INVSETUP", "1030424", "5",
                          "env160=0 env300=65 env301=66"));
}

TEST_F(Run, KeyScriptRunningOutEndsWithStatus3) {
  Result r = run({"XMODPOST"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("keyboard script ended"), std::string::npos) << r.err;
  // Only the first line is compared. Without a line end, find returns npos and substr takes the
  // whole output.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "chain: XMODPOST");
}

TEST_F(Run, KeysAndScreenLogComeFromTheEnvironmentUnlessGiven) {
  const std::string fromEnv = scratch.file("env.log"), fromOption = scratch.file("option.log");
  ::setenv("KORAL_KEYS", "x", 1);
  ::setenv("KORAL_SCREEN_LOG", fromEnv.c_str(), 1);
  Result settings = run({"XMODPOST"});
  // Both variables are still set during this run, so the options have to compete with them.
  Result options = run({"XMODPOST", "--keys", "", "--screen", fromOption});
  ::unsetenv("KORAL_KEYS");
  ::unsetenv("KORAL_SCREEN_LOG");
  EXPECT_EQ(settings.status, 0) << settings.err;
  EXPECT_EQ(settings.out.substr(0, settings.out.find('\n')), "chain: XMODPOST KORMENU");
  // One screen of 25 rows and the line of "=" for the one key the program waited for.
  const std::string screens = readFile(fromEnv);
  EXPECT_EQ(std::count(screens.begin(), screens.end(), '\n'), 26);
  EXPECT_TRUE(screens.ends_with(std::string(80, '=') + "\n"));
  // The options win: an empty key script runs out, the screens go to the option's file.
  EXPECT_EQ(options.status, 3) << options.err;
  EXPECT_EQ(readFile(fromEnv), screens);
  EXPECT_FALSE(readFile(fromOption).empty());
  // Neither given nor set: no key script and no screen log.
  Result none = run({"XMODPOST"});
  EXPECT_EQ(none.status, 3);
}

// Every file of a directory: its bytes and its modification time.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> snapshot(
    const std::string& dir) {
  // Keyed by file name, so comparing two snapshots does not depend on the order in which the
  // directory is listed.
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = {readFile(e.path().string()),
                                           std::filesystem::last_write_time(e.path())};
  return files;
}

TEST_F(Run, EmptyChainStepIsError245BeforeAnyFileIsOpened) {
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo,clientName\n0001,Kept\n").status, 0);
  const auto before = snapshot(dir);
  // The log lies beside the data directory, not in it, otherwise it would show up in the snapshot
  // as a new file.
  const std::string log = scratch.file("screen.log");
  for (const char* program : {"INVSETUP", "INVBUILD", "INVCLOS", "FORMPR", "MONCLOSE"}) {
    // Removed before each program so that the message left by the previous one cannot satisfy the
    // check below. A log that is not there yet is no error.
    std::filesystem::remove(log);
    Result r = run({program, "--step", "", "--keys", "{ENTER}{ENTER}{ENTER}", "--screen", log});
    EXPECT_NE(r.status, 0) << program;
    // Status 3 would mean that the run got as far as waiting for keys and used up the script.
    EXPECT_NE(r.status, 3) << program << ": " << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("chain: ") + program);
    EXPECT_NE(r.err.find("error 245"), std::string::npos) << program << ": " << r.err;
    EXPECT_NE(readFile(log).find("Error 245 has occurred."), std::string::npos) << program;
    // A file rewritten with the same bytes still fails here if its modification time has moved.
    EXPECT_TRUE(snapshot(dir) == before) << program << ": a file changed or appeared";
  }
}

TEST_F(Run, BadRequestsAreRefused) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"unknown field", {"KORMENU", "--set", "colour=1"}},
      {"integer field with text", {"KORMENU", "--set", "glInstalled=yes"}},
      {"code out of range", {"KORMENU", "--env", "160=256"}},
      {"position zero", {"KORMENU", "--env-text", "0=A"}},
      {"missing program", {"NOSUCH"}},
      {"path as program", {"../KORMENU"}},
      {"bad key script", {"XMODPOST", "--keys", "{NOPE}"}},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_NE(r.status, 0) << c.label;
    // Excludes the status of a key script running out, which XMODPOST could also reach if the bad
    // script were ignored instead of refused.
    EXPECT_NE(r.status, 3) << c.label;
    EXPECT_FALSE(r.err.empty()) << c.label;
  }
}

}  // namespace
}  // namespace koral::tool::test
