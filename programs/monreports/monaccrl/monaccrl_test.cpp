// MONACCRL end to end: only accrual lines are printed, skipped lines leave the blank
// suppression alone; compared line by line with the text worked out from the pictures.
#include <gtest/gtest.h>

#include "programs/monreports/journal_test_kit.h"

namespace koral::journal::testkit {
namespace {

std::vector<std::string> pageTop(int page = 1) {
  std::vector<std::string> v;
  if (page > 1) v.push_back("\x0c");
  v.push_back("\x0f");
  for (const std::string& t : titleLines("ACCRUALS BY JOB", page)) v.push_back(t);
  v.push_back(finalPeriodLine());
  v.push_back("");
  v.push_back(blanks(40) + "Clnt    Job   G/L #            Debit          Credit");
  v.push_back(blanks(40) + "----   ----  -------    -------------   -------------");
  return v;
}

std::string detail(const std::string& client, const std::string& job, const std::string& acct,
                   const std::string& debit, const std::string& credit) {
  return blanks(40) + left(client, 4) + blanks(3) + left(job, 4) + blanks(2) + left(acct, 7) +
         blanks(4) + amount(debit) + blanks(3) + amount(credit);
}

class MonaccrlTest : public ::testing::Test {
 protected:
  DataDir d{"MONACCRL"};

  void SetUp() override {
    if (!d.ready()) GTEST_SKIP() << "koral is not built";
    d.setPeriod("12", "1989");
  }
  void loadJournal(const std::vector<std::string>& lines) {
    d.loadRaw("PBGLJRL", lines);
    d.copyPair("PBGLJRL", "PBGLJRLN");
  }
};

TEST_F(MonaccrlTest, AccrualLinesOnlyAndNextStep) {
  loadJournal({
      journalRecord("4100000", "89", "12", "0000", "0000", "10004", "300.00"),
      journalRecord("4200000", "89", "12", "0000", "0000", kMark, "300.00", "10.00", "0.00"),
      journalRecord("4000000", "89", "12", "0101", "0001", kMark, "", "100.00", "40.00"),
      journalRecord("4100000", "89", "12", "0101", "0001", kMark, "", "-25.00", "-10.00"),
      journalRecord("1100000", "89", "12", "0101", "0002", "10001", "1250.00"),
      journalRecord("4000000", "89", "12", "0101", "0002", kMark, "", "5.00", "0.00"),
      journalRecord("4000000", "90", "01", "9999", "0001", kMark, "", "7.00", "0.00"),
  });
  int status = 0;
  std::string out = d.run("MONACCRL", "--step 4 --options E", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop();
  // A conversion line with the accrual marker is an ordinary accrual: no journal amount.
  want.push_back("");
  want.push_back(detail("0000", "0000", "4200000", "0.00", "10.00"));
  want.push_back("");
  want.push_back(detail("0101", "0001", "4000000", "40.00", "100.00"));
  want.push_back(detail("", "", "4100000", "25.00", "10.00"));
  // The skipped billing line of job 0002 leaves the previous job at 0001.
  want.push_back(detail("", "0002", "4000000", "0.00", "5.00"));
  want.push_back("\x12\x0c");
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCRL MONLEDGR");
  EXPECT_EQ(field(out, "chainStep"), "5");
}

TEST_F(MonaccrlTest, NoAccrualLinesInThePeriodPrintsOnlyTheHeaderAndEndLines) {
  loadJournal({
      journalRecord("4100000", "89", "12", "0000", "0000", "10004", "300.00"),
      journalRecord("1100000", "89", "12", "0101", "0001", "10001", "1250.00"),
      journalRecord("4000000", "89", "12", "0101", "0001", "10001", "-1250.00"),
      // Next period's accrual: reading stops here.
      journalRecord("4000000", "90", "01", "0102", "0001", kMark, "", "7.00", "0.00"),
  });
  int status = 0;
  std::string out = d.run("MONACCRL", "--step 4 --options E", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop();
  want.push_back("\x12\x0c");
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCRL MONLEDGR");
}

// A blank line before each client's first accrual line, also when a skipped line of the
// same client comes first; none between lines of one client, none for a client that has
// no accrual line.
TEST_F(MonaccrlTest, EveryNewClientIsPrecededByABlankLine) {
  loadJournal({
      journalRecord("4000000", "89", "12", "0101", "0001", kMark, "", "1.00", "0.00"),
      journalRecord("4000000", "89", "12", "0101", "0002", kMark, "", "2.00", "0.00"),
      journalRecord("1100000", "89", "12", "0102", "0001", "10001", "50.00"),
      journalRecord("4000000", "89", "12", "0102", "0001", kMark, "", "3.00", "0.00"),
      journalRecord("1100000", "89", "12", "0103", "0001", "10002", "60.00"),
      journalRecord("4000000", "89", "12", "0104", "0007", kMark, "", "0.00", "4.00"),
  });
  int status = 0;
  std::string out = d.run("MONACCRL", "--step 4 --options E", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop();
  want.push_back("");
  want.push_back(detail("0101", "0001", "4000000", "0.00", "1.00"));
  want.push_back(detail("", "0002", "4000000", "0.00", "2.00"));
  want.push_back("");
  want.push_back(detail("0102", "0001", "4000000", "0.00", "3.00"));
  want.push_back("");
  want.push_back(detail("0104", "0007", "4000000", "4.00", "0.00"));
  want.push_back("\x12\x0c");
  expectLines(d.printed(), want);
}

TEST_F(MonaccrlTest, EscAnsweredYesCancelsTheMonthEnd) {
  loadJournal({
      journalRecord("4000000", "89", "12", "0101", "0001", kMark, "", "100.00", "40.00"),
      journalRecord("4100000", "89", "12", "0101", "0001", kMark, "", "-25.00", "-10.00"),
  });
  int status = 0;
  std::string out = d.run("MONACCRL", "--step 4 --options E --keys '!x!{ESC}Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop();
  want.push_back("");
  want.push_back(detail("0101", "0001", "4000000", "40.00", "100.00"));
  want.push_back("*****  PRINTING TERMINATED BY THE OPERATOR *****");
  want.push_back("\x12\x0c");
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCRL KORMENU");
  EXPECT_FALSE(d.exists("PBGLJRLN.DAT"));
}

// Esc answered N: printing stops without the terminated line and the report is printed
// again from the top (page 1 again); the month-end goes on.
TEST_F(MonaccrlTest, EscAnsweredNoPrintsTheReportAgain) {
  loadJournal({
      journalRecord("4000000", "89", "12", "0101", "0001", kMark, "", "100.00", "40.00"),
      journalRecord("4100000", "89", "12", "0101", "0001", kMark, "", "-25.00", "-10.00"),
  });
  int status = 0;
  std::string out = d.run("MONACCRL", "--step 4 --options E --keys '!x!{ESC}{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop();
  want.push_back("");
  want.push_back(detail("0101", "0001", "4000000", "40.00", "100.00"));
  want.push_back("\x12\x0c");
  for (const std::string& l : pageTop()) want.push_back(l);
  want.push_back("");
  want.push_back(detail("0101", "0001", "4000000", "40.00", "100.00"));
  want.push_back(detail("", "", "4100000", "25.00", "10.00"));
  want.push_back("\x12\x0c");
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCRL MONLEDGR");
  EXPECT_EQ(field(out, "chainStep"), "5");
  EXPECT_TRUE(d.exists("PBGLJRLN.DAT"));
}

// Page 1: 7 heading lines, the blank line before the client, then accrual lines 1 to 53
// (line 61). The new page shows client and job again, with no blank line before them.
TEST_F(MonaccrlTest, PageBreakShowsClientAndJobAgain) {
  auto account = [](int i) { return "41000" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  std::vector<std::string> records;
  for (int i = 1; i <= 55; ++i)
    records.push_back(
        journalRecord(account(i), "89", "12", "0101", "0001", kMark, "", "1.00", "0.00"));
  loadJournal(records);
  int status = 0;
  std::string out = d.run("MONACCRL", "--step 4 --options E", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop();
  want.push_back("");
  want.push_back(detail("0101", "0001", "4100001", "0.00", "1.00"));
  for (int i = 2; i <= 53; ++i) want.push_back(detail("", "", account(i), "0.00", "1.00"));
  for (const std::string& l : pageTop(2)) want.push_back(l);
  want.push_back(detail("0101", "0001", "4100054", "0.00", "1.00"));
  want.push_back(detail("", "", "4100055", "0.00", "1.00"));
  want.push_back("\x12\x0c");
  expectLines(d.printed(), want);
}

}  // namespace
}  // namespace koral::journal::testkit
