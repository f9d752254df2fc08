// MONISSUE end to end: printing the exception file as it stands, the no-records page,
// Esc and the reprint, the mid-month run, and where each run chains.
#include <gtest/gtest.h>

#include <string>

#include "programs/monclose/test_data_dir.h"
#include "programs/monreports/monissue/monissue.h"

namespace koral {
namespace {

using testing::DataDir;
using Chain = std::vector<std::string>;

const std::string FF = "\x0c", SI = "\x0f", DC2 = "\x12";

class MonissueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.define(testing::monthEndFiles());
    dir.programs({"MONISSUE"}, {"KORMENU", "MONADVQT"});
  }
  DataDir::RunResult run(const std::string& options, const std::string& keys) {
    CommonBlock b = dir.menuBlock();
    b.runOptions = options;
    return dir.run("MONISSUE", b, keys);
  }
  DataDir dir;
};

// A heading with "Page" at column 72 (6 characters after the "P" the number).
std::string heading(int page) {
  return std::string(71, '-') + "Page    " + std::to_string(page);
}

TEST_F(MonissueTest, PagesTwoOnArePrecededByAFormFeed) {
  dir.writeText("PBEMX001.RPT", heading(1) + "\r\nline a\r\n" + heading(2) + "\r\nline b\r\n$$END 03-1991\r\nnot printed\r\n");
  auto r = run("E", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"}));
  EXPECT_EQ(r.block.chainStep, "1");
  // The first line is 80 characters: normal print is the page-start string.
  std::string expected = SI + "\r\n" + DC2 + "\r\n" + DC2 + "\r\n" + heading(1) + "\r\nline a\r\n" +
                         FF + "\r\n" + DC2 + "\r\n" + heading(2) + "\r\nline b\r\n" + DC2 + FF + "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), expected);
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

TEST_F(MonissueTest, OnlyTheEndLinePrintsTheNoRecordsPage) {
  dir.writeText("PBEMX001.RPT", "$$END 03-1991\r\n");
  auto r = run("E", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  std::string expected = SI + "\r\n" + DC2 + "\r\n" +
                         "29MAR91  14:05            END OF MONTH EXCEPTION REPORT              Page    1\r\n"
                         "  PB                               For 03-1991\r\n"
                         "                               Production  Billing\r\n"
                         " \r\n"
                         "***** THERE ARE NO RECORDS TO PRINT *****\r\n" +
                         DC2 + FF + "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), expected);
}

TEST_F(MonissueTest, MidMonthPrintsNothingAndHandsOn) {
  dir.writeText("PBEMX001.RPT", "$$END 03-1991\r\n");
  auto r = run("M", "");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"}));
  EXPECT_FALSE(dir.exists("printer.txt"));
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

// Typed-ahead keys are discarded as printing starts, so Esc cannot be scripted into the
// printing itself; "N" to the success question prints the file again from its first line.
TEST_F(MonissueTest, AnswerNoPrintsAgain) {
  dir.writeText("PBEMX001.RPT", "line a\r\nline b\r\n$$END 03-1991\r\n");
  auto r = run("E", "N{ENTER}Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"}));
  std::string whole = SI + "\r\n" + DC2 + "\r\n" + "line a\r\nline b\r\n" + DC2 + FF + "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), whole + whole);
}

TEST_F(MonissueTest, RetainerListReturnsToTheMenu) {
  dir.writeText("PBEMX001.RPT", "line a\r\n$$END 03-1991\r\n");
  auto r = run("", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "KORMENU"}));
  EXPECT_TRUE(dir.exists("PBEOMMAS.DAT")) << "working files untouched";
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

TEST(MonissueRules, HeadingPageNumber) {
  EXPECT_EQ(monissue::headingPageNumber(heading(2)), 2);
  EXPECT_EQ(monissue::headingPageNumber("Page    2"), -1) << "before column 60";
  EXPECT_EQ(monissue::modeLetterOf("M1"), 'M');
  EXPECT_EQ(monissue::modeLetterOf("E"), 'E');
  EXPECT_EQ(monissue::modeLetterOf("1"), 'X');
}

}  // namespace
}  // namespace koral
