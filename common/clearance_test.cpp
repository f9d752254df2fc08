// Chain identities and clearances: a clearance is held only by the chain that wrote it,
// for the subject it names; anything else in its file holds none.
#include "common/clearance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace koral {
namespace {

namespace fs = std::filesystem;

// Each process works in a directory named after its id, emptied before and removed after each
// test. The chain starts as chain-a.
class ClearanceTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("clearance-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "CHECK.001").string();
    ::setenv(kChainIdVariable, "chain-a", 1);
  }
  void TearDown() override {
    ::unsetenv(kChainIdVariable);
    fs::remove_all(dir);
  }
  // A failed ASSERT here ends only this helper, not the test that called it.
  void write(const std::string& subject) {
    std::string error;
    ASSERT_TRUE(writeClearance(path, subject, 0, error)) << error;
  }
  // Bypasses writeClearance, so that a case can put malformed lines in the file.
  void writeRaw(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path dir;
  std::string path;
};

TEST_F(ClearanceTest, HeldOnlyByTheChainThatWroteItForItsSubject) {
  struct Case {
    const char* label;
    std::function<void(ClearanceTest&)> setUp;
    bool held;
  } cases[] = {
      {"written in this chain", [](ClearanceTest& t) { t.write("03-1991"); }, true},
      {"another subject", [](ClearanceTest& t) { t.write("02-1991"); }, false},
      {"another chain",
       [](ClearanceTest& t) {
         t.write("03-1991");
         ::setenv(kChainIdVariable, "chain-b", 1);
       },
       false},
      {"a later chain of the menu",
       [](ClearanceTest& t) {
         t.write("03-1991");
         // The file still names chain-a, while the environment now holds a random identity.
         startNewChain();
       },
       false},
      {"replaced by a later clearance",
       [](ClearanceTest& t) {
         t.write("03-1991");
         // One file holds one clearance, so the second write takes the place of the first.
         t.write("04-1991");
       },
       false},
      {"no file", [](ClearanceTest&) {}, false},
      {"used up",
       [](ClearanceTest& t) {
         t.write("03-1991");
         std::string error;
         ASSERT_TRUE(writeSpentClearance(t.path, error)) << error;
       },
       false},
      {"no chain named", [](ClearanceTest& t) { t.writeRaw("03-1991\t\r\n"); }, false},
      {"no separator", [](ClearanceTest& t) { t.writeRaw("03-1991 chain-a\r\n"); }, false},
      {"the running chain without one",
       [](ClearanceTest& t) {
         // The file is well formed, but the process has no identity to match it and the question
         // must not create one.
         t.writeRaw("03-1991\tchain-a\r\n");
         ::unsetenv(kChainIdVariable);
       },
       false},
      {"written by hand as the program writes it",
       [](ClearanceTest& t) { t.writeRaw("03-1991\tchain-a\r\n"); }, true},
  };
  // The cases share one fixture, and some change the environment, so the file is removed and
  // chain-a restored before each one.
  for (const Case& c : cases) {
    fs::remove(path);
    ::setenv(kChainIdVariable, "chain-a", 1);
    c.setUp(*this);
    EXPECT_EQ(holdsClearance(path, "03-1991"), c.held) << c.label;
  }
}

TEST_F(ClearanceTest, AChainWithoutAnIdentityGetsOneAndKeepsIt) {
  ::unsetenv(kChainIdVariable);
  std::string first = chainId();
  // Four random values of eight hex digits each.
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(chainId(), first);
  EXPECT_EQ(std::string(std::getenv(kChainIdVariable)), first) << "handed on to the next program";
  startNewChain();
  EXPECT_NE(chainId(), first);
}

TEST_F(ClearanceTest, WrittenWholeWithNothingLeftBeside) {
  write("03-1991");
  // The second write has to replace an existing file, and the listing below would show a temporary
  // file left by either.
  write("03-1991");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"CHECK.001"});
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "03-1991\tchain-a\r\n");
  std::string error;
  // With its directory missing, the temporary file cannot be opened, so the write fails before any
  // rename.
  EXPECT_FALSE(writeClearance((dir / "missing" / "CHECK.001").string(), "03-1991", 0, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace koral
