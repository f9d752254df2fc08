// MONISSUE end to end: printing the exception file as it stands, the no-records page,
// Esc and the reprint, the mid-month run, and where each run chains.
#include <gtest/gtest.h>

#include <filesystem>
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
  DataDir::RunResult run(const std::string& options, const std::string& keys, int env160 = 0) {
    CommonBlock b = dir.menuBlock();
    b.runOptions = options;
    b.setEnvCode(160, env160);
    return dir.run("MONISSUE", b, keys);
  }
  // A menu stand-in that logs the keys left over for it.
  void menuLogsItsKeys() {
    dir.writeText("bin/KORMENU",
                  "#!/bin/sh\necho \"KORMENU $KORAL_KEYS\" >> \"$KORAL_CHAIN_LOG\"\n");
    std::filesystem::permissions(dir.file("bin/KORMENU"), std::filesystem::perms::owner_all);
  }
  bool workingFilesThere(bool all) {
    int there = 0;
    for (const char* name : kWorkingFiles)
      for (const char* ext : {".DAT", ".IDX"}) there += dir.exists(std::string(name) + ext);
    return all ? there == 12 : there == 0;
  }
  static constexpr const char* kWorkingFiles[] = {"PBEOMMAS", "PB2GLNEW", "PBGLJRLN",
                                                  "PBTRINT",  "PBJOBKEY", "PBUNAPCR"};
  DataDir dir;
};

// A heading with "Page" at column 72 (6 characters after the "P" the number).
std::string heading(int page) { return std::string(71, '-') + "Page    " + std::to_string(page); }

TEST_F(MonissueTest, PagesTwoOnArePrecededByAFormFeed) {
  dir.writeText("PBEMX001.RPT", heading(1) + "\r\nline a\r\n" + heading(2) +
                                    "\r\nline b\r\n$$END 03-1991\r\nnot printed\r\n");
  auto r = run("E", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"}));
  EXPECT_EQ(r.block.chainStep, "1");
  // The first line is 80 characters: normal print is the page-start string.
  std::string expected = SI + "\r\n" + DC2 + "\r\n" + DC2 + "\r\n" + heading(1) + "\r\nline a\r\n" +
                         FF + "\r\n" + DC2 + "\r\n" + heading(2) + "\r\nline b\r\n" + DC2 + FF +
                         "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), expected);
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

TEST_F(MonissueTest, OnlyTheEndLinePrintsTheNoRecordsPage) {
  dir.writeText("PBEMX001.RPT", "$$END 03-1991\r\n");
  auto r = run("E", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  std::string expected =
      SI + "\r\n" + DC2 + "\r\n" +
      "29MAR91  14:05            END OF MONTH EXCEPTION REPORT              Page    1\r\n"
      "  PB                               For 03-1991\r\n"
      "                               Production  Billing\r\n"
      " \r\n"
      "***** THERE ARE NO RECORDS TO PRINT *****\r\n" +
      DC2 + FF + "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), expected);
}

// A first line of 81 characters keeps compressed print as the page-start string.
TEST_F(MonissueTest, WideFirstLineKeepsCompressedPrint) {
  auto wide = [](int page) { return std::string(72, '-') + "Page    " + std::to_string(page); };
  dir.writeText("PBEMX001.RPT",
                wide(1) + "\r\nline a\r\n" + wide(2) + "\r\nline b\r\n$$END 03-1991\r\n");
  auto r = run("E", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  std::string expected = SI + "\r\n" + SI + "\r\n" + wide(1) + "\r\nline a\r\n" + FF + "\r\n" + SI +
                         "\r\n" + wide(2) + "\r\nline b\r\n" + DC2 + FF + "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), expected);
}

// Outside the month-end the no-records page has the "as of" form with today's date.
TEST_F(MonissueTest, NoRecordsPageOutsideTheMonthEndIsAsOfToday) {
  dir.writeText("PBEMX001.RPT", "$$END 04-1991\r\n");
  auto r = run("", "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "KORMENU"}));
  std::string expected =
      SI + "\r\n" + DC2 + "\r\n" +
      "29MAR91  14:05            END OF MONTH EXCEPTION REPORT              Page    1\r\n"
      "  PB                        For 04-1991 as of 03-29-91\r\n"
      "                               Production  Billing\r\n"
      " \r\n"
      "***** THERE ARE NO RECORDS TO PRINT *****\r\n" +
      DC2 + FF + "\r\n";
  EXPECT_EQ(dir.readText("printer.txt"), expected);
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

TEST_F(MonissueTest, MidMonthPrintsNothingAndHandsOn) {
  dir.writeText("PBEMX001.RPT", "$$END 03-1991\r\n");
  auto r = run("M", "");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"}));
  EXPECT_FALSE(dir.exists("printer.txt"));
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

const std::string kTerminated = "*****  PRINTING TERMINATED BY THE OPERATOR *****\r\n";
const std::string kWhole = SI + "\r\n" + DC2 + "\r\n" + "line a\r\nline b\r\n" + DC2 + FF + "\r\n";
// Esc is looked at after the first line is read, so nothing of the file is printed.
const std::string kEscaped = SI + "\r\n" + DC2 + "\r\n" + DC2 + FF + "\r\n";
const std::string kEscapedCancelled = SI + "\r\n" + DC2 + "\r\n" + kTerminated + DC2 + FF + "\r\n";
const char* const kEscapeQuestion =
    "Escaping from this report will abort End of Month, Are you sure ?";
const char* const kSuccessQuestion = "Did the Exceptions report print successfully ?";

TEST_F(MonissueTest, EscAnsweredNoStopsPrintingAndAsksAgain) {
  dir.writeText("PBEMX001.RPT", "line a\r\nline b\r\n$$END 03-1991\r\n");
  // Esc, "N" to the escape, "N" to the success question, then the whole file and "Y".
  auto r = run("E", "!{ESC}N{ENTER}N{ENTER}Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"})) << "the month-end goes on";
  EXPECT_EQ(dir.readText("printer.txt"), kEscaped + kWhole);
  EXPECT_NE(r.screenLog.find(kEscapeQuestion), std::string::npos);
  EXPECT_NE(r.screenLog.find(kSuccessQuestion), std::string::npos);
  EXPECT_TRUE(workingFilesThere(true));
}

// Confirmed, the month-end is cancelled: no success question, the working files go,
// character 160 is cleared; only a combined month-end tells so and waits for a key
// (the typed-ahead "x" is taken by that wait, else it is left for the menu).
TEST_F(MonissueTest, EscConfirmedCancelsTheMonthEnd) {
  struct Case {
    const char* label;
    int env160;
    const char* keysLeft;
  } cases[] = {{"normal month-end", 0, "KORMENU !x"}, {"combined month-end", 2, "KORMENU "}};
  for (const Case& c : cases) {
    for (const auto& d : testing::monthEndFiles()) dir.recreate(d.name);
    menuLogsItsKeys();
    dir.writeText("PBEMX001.RPT", "line a\r\nline b\r\n$$END 03-1991\r\n");
    std::remove(dir.file("printer.txt").c_str());
    auto r = run("E", "!{ESC}Y{ENTER}!x", c.env160);
    EXPECT_EQ(r.status, 0) << c.label << r.stderrText;
    EXPECT_EQ(r.chain, (Chain{"MONISSUE", c.keysLeft})) << c.label;
    EXPECT_EQ(dir.readText("printer.txt"), kEscapedCancelled) << c.label;
    EXPECT_EQ(r.screenLog.find(kSuccessQuestion), std::string::npos) << c.label;
    EXPECT_TRUE(workingFilesThere(false)) << c.label;
    EXPECT_TRUE(dir.exists("PBEOMJOB.DAT")) << c.label << ": not a working file of the cancel";
    EXPECT_FALSE(dir.exists("PBEMX001.RPT")) << c.label;
    EXPECT_EQ(r.block.envCode(160), 0) << c.label;
    EXPECT_EQ(r.block.nextProgram, "KORMENU") << c.label;
  }
}

TEST_F(MonissueTest, RetainerListEndsInTheMenuEvenWhenEscaped) {
  menuLogsItsKeys();
  dir.writeText("PBEMX001.RPT", "line a\r\nline b\r\n$$END 03-1991\r\n");
  auto r = run("", "!{ESC}Y{ENTER}!x", 2);
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "KORMENU !x"}));
  EXPECT_EQ(r.block.nextProgram, "KORMENU");
  EXPECT_EQ(r.block.envCode(160), 2) << "no month-end to cancel";
  EXPECT_TRUE(workingFilesThere(true));
  EXPECT_FALSE(dir.exists("PBEMX001.RPT"));
}

// The abort routine: the first time it cleans up and chains to the menu; when that
// chain fails too, it gives up.
TEST_F(MonissueTest, AbortRoutineEscalates) {
  auto first = run("E", "{ENTER}");
  EXPECT_EQ(first.chain, (Chain{"MONISSUE", "KORMENU"})) << "no exception file: an error";
  EXPECT_TRUE(workingFilesThere(false));
  std::remove(dir.file("bin/KORMENU").c_str());
  auto second = run("E", "{ENTER}{ENTER}");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.chain, (Chain{"MONISSUE"}));
  EXPECT_NE(second.stderrText.find("*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***"),
            std::string::npos);
}

// "N" to the success question prints the file again from its first line.
TEST_F(MonissueTest, AnswerNoPrintsAgain) {
  dir.writeText("PBEMX001.RPT", "line a\r\nline b\r\n$$END 03-1991\r\n");
  auto r = run("E", "N{ENTER}Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "MONADVQT"}));
  EXPECT_EQ(dir.readText("printer.txt"), kWhole + kWhole);
}

// The retainer list always ends in KORMENU; nextProgram stays the menu program.
TEST_F(MonissueTest, RetainerListReturnsToTheMenu) {
  dir.writeText("PBEMX001.RPT", "line a\r\n$$END 03-1991\r\n");
  CommonBlock b = dir.menuBlock();
  b.menuProgram = "PBMENU";
  auto r = dir.run("MONISSUE", b, "Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONISSUE", "KORMENU"}));
  EXPECT_EQ(r.block.nextProgram, "PBMENU");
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
