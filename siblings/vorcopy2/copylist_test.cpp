// The copy list reader and the copy jobs it makes.
#include "siblings/vorcopy2/copylist.h"

#include <gtest/gtest.h>

namespace koral::vorcopy2 {
namespace {

// Puts list text through the parser and lines through the planner, each judged by its result and
// its message. The first test takes one text through both steps and on to the files a pair reads.
// The other two run tables of refusals, one for each step, and want an error text along with the
// false result.
TEST(CopyListTest, ReadsTheLinesAndPairsKeyedFiles) {
  std::string text =
      "\"PRPOST.DAT\",\"PRPOSTN.DAT\",48\r\n"
      "\"PBMASTER.DAT\",\"PBMASTN.DAT\",160\r\n"
      "\"PBMASTER.IDX\",\"PBMASTN.IDX\",256\r\n";
  std::vector<CopyLine> lines;
  std::vector<CopyJob> jobs;
  std::string error;
  ASSERT_TRUE(parseCopyList(text, lines, error)) << error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].live, "PBMASTER.DAT");
  EXPECT_EQ(lines[1].copy, "PBMASTN.DAT");
  EXPECT_EQ(lines[1].number, 160);
  ASSERT_TRUE(planCopies(lines, jobs, error)) << error;
  // Three lines make two jobs: PRPOST.DAT has no index line and keeps its full name, while the two
  // PBMASTER lines merge into one job named without extension.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FALSE(jobs[0].keyedPair);
  EXPECT_EQ(jobs[0].from, "PRPOST.DAT");
  EXPECT_EQ(jobs[0].to, "PRPOSTN.DAT");
  EXPECT_TRUE(jobs[1].keyedPair);
  EXPECT_EQ(jobs[1].from, "PBMASTER");
  EXPECT_EQ(jobs[1].to, "PBMASTN");
  EXPECT_EQ(liveFilesOf(jobs[1]), (std::vector<std::string>{"PBMASTER.DAT", "PBMASTER.IDX"}));
}

TEST(CopyListTest, RefusesBadLines) {
  // The first five entries break the form of the line. The rest have the right form and fail only
  // at the check for a plain file name, the empty name among them.
  const char* bad[] = {
      "PBMASTER.DAT,PBMASTN.DAT,160",       "\"PBMASTER.DAT\",\"PBMASTN.DAT\"",
      "\"PBMASTER.DAT\",\"PBMASTN.DAT\",x", "\"PBMASTER.DAT\",\"PBMASTN.DAT\",160,1",
      "\"PBMASTER.DAT\",\"PBMASTN.DAT",     "\"../x\",\"PBMASTN.DAT\",160",
      "\"PBMASTER.DAT\",\"../x\",160",      "\"PBMASTER.DAT\",\"/tmp/x\",160",
      "\"PBMASTER.DAT\",\"..\",160",        "\"\",\"PBMASTN.DAT\",160",
      "\"PBMASTER.DAT\",\"A\tB\",160",
  };
  for (const char* line : bad) {
    std::vector<CopyLine> lines;
    std::string error;
    EXPECT_FALSE(
        parseCopyList(std::string("\"A.DAT\",\"B.DAT\",1\r\n") + line + "\r\n", lines, error))
        << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << line << ": " << error;
  }
}

TEST(CopyListTest, RefusesListsThatMakeNoSense) {
  struct Case {
    const char* label;
    std::vector<CopyLine> lines;
  };
  // In the second case the live name stands on a later line than the copy that would overwrite it;
  // in the third the names differ only in case.
  const Case cases[] = {
      {"index alone", {{"PBMASTER.IDX", "PBMASTN.IDX", 256}}},
      {"copy over a live file",
       {{"PBMASTN.DAT", "PBMASTER.DAT", 160}, {"PBMASTER.DAT", "X.DAT", 1}}},
      {"copy over itself", {{"PRPOST.DAT", "prpost.dat", 48}}},
      {"two copies to one file", {{"A.DAT", "C.DAT", 1}, {"B.DAT", "C.DAT", 1}}},
  };
  for (const Case& c : cases) {
    std::vector<CopyJob> jobs;
    std::string error;
    EXPECT_FALSE(planCopies(c.lines, jobs, error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
  }
}

}  // namespace
}  // namespace koral::vorcopy2
