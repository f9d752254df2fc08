// koral run: the chain followed, the hand-over fields printed, the exit status.
#include <gtest/gtest.h>

#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

class Run : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(koral({"init", dir}).status, 0); }
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", dir});
    return koral(args);
  }
  ScratchDir scratch;
  std::string dir = scratch.file("data");
};

std::string fields(const std::string& chain, const std::string& title, const std::string& next,
                   const std::string& options, const std::string& status, const std::string& env) {
  return "chain: " + chain + "\nchainStep=MENU\nrunTitle=" + title +
         "\nrunProgram=\nnextProgram=" + next + "\nrunOptions=" + options +
         "\nrunStatus=" + status + "\nworkFileName=\nsortFileName=\n" + env + "\n";
}

TEST_F(Run, FollowsTheChainToTheMenu) {
  Result r = run({"XMODPOST", "--keys", "x", "--env", "160=2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fields("XMODPOST KORMENU", "", "KORMENU", "", "", "env160=0 env300=1 env301=1"));
}

TEST_F(Run, BlockSettingsReachTheProgram) {
  Result r = run({"KORMENU", "--options", "1030424", "--status", "5", "--set",
                  "runTitle=Print Preview Invoices", "--set", "nextProgram=INVSETUP", "--env",
                  "301=4", "--env-text", "300=AB"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fields("KORMENU", "Print Preview Invoices", "INVSETUP", "1030424", "5",
                          "env160=0 env300=65 env301=66"));
}

TEST_F(Run, KeyScriptRunningOutEndsWithStatus3) {
  Result r = run({"XMODPOST"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("keyboard script ended"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "chain: XMODPOST");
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
    EXPECT_NE(r.status, 3) << c.label;
    EXPECT_FALSE(r.err.empty()) << c.label;
  }
}

}  // namespace
}  // namespace koral::tool::test
