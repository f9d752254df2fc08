// MONACCTG end to end: the journal by client and job in the month-end and on its own,
// compared line by line with the text worked out from the report's pictures.
#include <gtest/gtest.h>

#include "programs/monreports/journal_test_kit.h"

namespace koral::journal::testkit {
namespace {

const std::string M16 = blanks(16);
const std::string kEnd = "\x12\x0c";

// Builds the expected head of a page: a form feed from page 2 on, then titles, period line, two
// blank lines and the headings. The heading text is typed out here instead of being shared with
// the program, so a change there has to be made here as well.
std::vector<std::string> pageTop(int page, const std::string& periodLine) {
  std::vector<std::string> v;
  if (page > 1) v.push_back("\x0c");
  v.push_back("\x0f");
  for (const std::string& t : titleLines("ACCOUNTING BY JOB", page)) v.push_back(t);
  v.push_back(periodLine);
  v.push_back("");
  v.push_back("");
  v.push_back(M16 + blanks(14) +
              "In-                  Accrual for     Reversal for         Resulting Journal Entry");
  v.push_back(
      M16 + blanks(13) +
      "voice                 records yet     records prev-     -----------------------------");
  v.push_back(M16 +
              "Clnt    Job   no.     G/L #        to bill         iously accrued           Debit"
              "          Credit");
  v.push_back(M16 +
              "----   ----  -----   -------    ---------------   ---------------    -------------"
              "   -------------");
  return v;
}

// The 41 blanks stand where an accrual line has its accrual and reversal columns, so debit and
// credit line up with those of the accrual helper.
std::string billing(const std::string& client, const std::string& job, const std::string& inv,
                    const std::string& acct, const std::string& debit, const std::string& credit) {
  return M16 + left(client, 4) + blanks(3) + left(job, 4) + blanks(2) + left(inv, 5) + blanks(3) +
         left(acct, 7) + blanks(41) + amount(debit) + blanks(3) + amount(credit);
}

// The label takes 7 characters and 1 blank where billing has 5 and 3. The marks are inserted
// without padding, so each must be passed as two characters, either CR or two blanks.
std::string accrual(const std::string& client, const std::string& job, const std::string& inv,
                    const std::string& acct, const std::string& acc, const std::string& accMark,
                    const std::string& rev, const std::string& revMark, const std::string& debit,
                    const std::string& credit) {
  return M16 + left(client, 4) + blanks(3) + left(job, 4) + blanks(2) + left(inv, 7) + blanks(1) +
         left(acct, 7) + blanks(4) + amount(acc) + accMark + blanks(3) + amount(rev) + revMark +
         blanks(4) + amount(debit) + blanks(3) + amount(credit);
}

// Adds the three closing lines; 69 blanks and 16 characters of text bring the debit total to
// offset 85, under the debit column of the detail lines.
void grand(std::vector<std::string>& v, const std::string& debit, const std::string& credit) {
  v.push_back("");
  v.push_back(blanks(69) + "Grand Totals    " + amount(debit) + blanks(3) + amount(credit));
  v.push_back(blanks(85) + std::string(13, '=') + blanks(3) + std::string(13, '='));
}

// The fixture loads the live journal; tests of the month-end make the working journal from it with
// copyPair, while runs on their own read the live one directly.
class MonacctgTest : public ::testing::Test {
 protected:
  DataDir d{"MONACCTG"};

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test tries to start a program
    // that is not there.
    if (!d.ready()) GTEST_SKIP() << "koral is not built";
    d.setPeriod("12", "1989");
    // A conversion line, billing lines of two clients, accrual lines with positive and negative
    // amounts, and last a line of January 1990, which ends the reading: its 5.00 is in none of the
    // expected totals.
    d.loadRaw(
        "PBGLJRL",
        {
            journalRecord("4100000", "89", "12", "0000", "0000", "10004", "300.00", "0.00", "0.00"),
            journalRecord("1100000", "89", "12", "0101", "0001", "10001", "1250.00"),
            journalRecord("4000000", "89", "12", "0101", "0001", "10001", "-1250.00"),
            journalRecord("4000000", "89", "12", "0101", "0001", kMark, "", "100.00", "40.00"),
            journalRecord("4100000", "89", "12", "0101", "0001", kMark, "", "-25.00", "-10.00"),
            journalRecord("1100000", "89", "12", "0102", "0005", "10003", "300.00"),
            journalRecord("1100000", "90", "01", "9999", "0001", "10099", "5.00"),
        });
  }
};

// The month-end report of the fixture journal, worked out from the pictures.
std::vector<std::string> monthEndReport() {
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back("");
  want.push_back(
      accrual("0000", "0000", "CONVERT", "4100000", "0.00", "CR", "0.00", "  ", "300.00", "0.00"));
  want.push_back("");
  want.push_back(billing("0101", "0001", "10001", "1100000", "1,250.00", "0.00"));
  want.push_back(billing("", "", "", "4000000", "0.00", "1,250.00"));
  // The accrual of 100.00 goes to credit and the reversal of 40.00 to debit. In the line after it
  // the negative amounts change sides: -25.00 becomes a debit and -10.00 a credit.
  want.push_back(
      accrual("", "", "ACCRUAL", "4000000", "100.00", "CR", "40.00", "  ", "40.00", "100.00"));
  // A second accrual line of the same client and job: five blanks for "ACCRUAL".
  want.push_back(accrual("", "", "", "4100000", "25.00", "  ", "10.00", "CR", "25.00", "10.00"));
  want.push_back("");
  want.push_back(billing("0102", "0005", "10003", "1100000", "300.00", "0.00"));
  // Debit is 300 + 1,250 + 40 + 25 + 300 = 1,915 and credit is 1,250 + 100 + 10 = 1,360.
  grand(want, "1,915.00", "1,360.00");
  want.push_back(kEnd);
  return want;
}

// Step 3 reads the copied working journal, prints the full report with totals and hands on to
// MONACCRL as step 4.
TEST_F(MonacctgTest, MonthEndNestedBlanksAndNextStep) {
  d.copyPair("PBGLJRL", "PBGLJRLN");
  int status = 0;
  std::string out = d.run("MONACCTG", "--step 3 --options E", &status);
  EXPECT_EQ(status, 0) << out;
  expectLines(d.printed(), monthEndReport());
  EXPECT_EQ(chainLine(out), "MONACCTG MONACCRL");
  EXPECT_EQ(field(out, "chainStep"), "4");
}

// F10 during printing waits for F10 again (other keys are ignored meanwhile); the
// report then goes on as if nothing had happened.
TEST_F(MonacctgTest, F10SuspendsPrintingUntilF10) {
  d.copyPair("PBGLJRL", "PBGLJRLN");
  std::string screens = d.dir() + "screens.txt";
  int status = 0;
  std::string out = d.run(
      "MONACCTG", "--step 3 --options E --keys '!{F10}ab{ESC}{F10}' --screen " + screens, &status);
  EXPECT_EQ(status, 0) << out;
  // A full report here also shows that the Esc typed during the wait was swallowed and did not end
  // the printing.
  expectLines(d.printed(), monthEndReport());
  EXPECT_EQ(chainLine(out), "MONACCTG MONACCRL");
  std::string log = readFile(screens);
  size_t waits = 0;
  // The search resumes one character after each hit, so every prompt written to the screen log is
  // counted once.
  for (size_t at = 0; (at = log.find("Press <F10> to continue printing.", at)) != std::string::npos;
       ++at)
    ++waits;
  EXPECT_EQ(waits, 4u) << log;  // a, b, Esc and F10 were each waited for
}

// Without a second F10 the program stays in its wait until the scripted keys run out, which shows
// as exit status 3 and the message checked below.
TEST_F(MonacctgTest, SuspendedPrintingWaitsForF10) {
  d.copyPair("PBGLJRL", "PBGLJRLN");
  int status = 0;
  std::string out = d.run("MONACCTG", "--step 3 --options E --keys '!{F10}ab'", &status);
  EXPECT_EQ(status, 3) << out;
  EXPECT_NE(out.find("keyboard script ended"), std::string::npos) << out;
}

// One client's lines over two pages: the first line of page 2 shows client, job and
// invoice again, with no blank line before it.
TEST_F(MonacctgTest, PageBreakWithinAClientShowsTheClientAgain) {
  // Pads the number so that accounts have seven digits: 9 gives 4100009, which sorts before
  // 4100010, the order in which the lines are expected.
  auto account = [](int i) { return "41000" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  std::vector<std::string> records;
  // Two more than the 51 that fit on page 1, so page 2 gets a first line with its columns shown
  // and a second with them blank.
  for (int i = 1; i <= 53; ++i)
    records.push_back(journalRecord(account(i), "89", "12", "0101", "0001", "10001", "1.00"));
  // The expected report holds just these 53 lines, so the journal loaded in SetUp has to be
  // replaced and not added to.
  d.loadRaw("PBGLJRL", records, true);
  d.copyPair("PBGLJRL", "PBGLJRLN");
  int status = 0;
  std::string out = d.run("MONACCTG", "--step 3 --options E", &status);
  EXPECT_EQ(status, 0) << out;
  // Page 1: 9 lines of heading, the blank line, then lines 1 to 51 (61 lines used).
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back("");
  want.push_back(billing("0101", "0001", "10001", "4100001", "1.00", "0.00"));
  for (int i = 2; i <= 51; ++i) want.push_back(billing("", "", "", account(i), "1.00", "0.00"));
  for (const std::string& l : pageTop(2, finalPeriodLine())) want.push_back(l);
  // The program tests for a new client before it starts the page, while the client column is still
  // blank; the page header then fills the columns, so they appear without a blank line above.
  want.push_back(billing("0101", "0001", "10001", "4100052", "1.00", "0.00"));
  want.push_back(billing("", "", "", "4100053", "1.00", "0.00"));
  grand(want, "53.00", "0.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
}

// No copy is made, because a run on its own reads the live journal.
TEST_F(MonacctgTest, OnItsOwnShowsZeroAccrualsAndTheClosingLine) {
  int status = 0;
  std::string out = d.run("MONACCTG", "--options P", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, asOfPeriodLine());
  want.push_back("");
  want.push_back(
      accrual("0000", "0000", "CONVERT", "4100000", "0.00", "CR", "0.00", "  ", "300.00", "0.00"));
  want.push_back("");
  want.push_back(billing("0101", "0001", "10001", "1100000", "1,250.00", "0.00"));
  want.push_back(billing("", "", "", "4000000", "0.00", "1,250.00"));
  // Here the record's 100.00 stands in the reversal column and its 40.00 is not shown, so the
  // debit is 100.00. In the next line -25.00 becomes a credit of 25.00.
  want.push_back(
      accrual("", "", "ACCRUAL", "4000000", "0.00", "CR", "100.00", "  ", "100.00", "0.00"));
  want.push_back(accrual("", "", "", "4100000", "0.00", "CR", "25.00", "CR", "0.00", "25.00"));
  want.push_back("");
  want.push_back(billing("0102", "0005", "10003", "1100000", "300.00", "0.00"));
  // Debit is 300 + 1,250 + 100 + 300 = 1,950 and credit is 1,250 + 25 = 1,275.
  grand(want, "1,950.00", "1,275.00");
  want.push_back("");
  want.push_back(blanks(32) + "Only end of month process prints accruals for records yet to bill.");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCTG KORMENU");
  EXPECT_EQ(field(out, "runTitle"), "Production Billing");
}

// With option S the report goes to a file and leaves the printer untouched, and VORDISPL comes
// next instead of the menu.
TEST_F(MonacctgTest, OnItsOwnToTheScreenWritesTheReportFile) {
  int status = 0;
  std::string out = d.run("MONACCTG", "--options S", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(d.exists("REPORT.001"));
  EXPECT_FALSE(std::filesystem::exists(d.printerPath()));
  EXPECT_EQ(chainLine(out), "MONACCTG VORDISPL");
}

// Enter by itself gives the answer no. Esc is noticed at the second record, so the first pass has
// a single detail line and, not being cancelled, still prints its totals of 300.00 and 0.00.
TEST_F(MonacctgTest, EscAnsweredNoStartsAnotherPass) {
  d.copyPair("PBGLJRL", "PBGLJRLN");
  int status = 0;
  std::string out = d.run("MONACCTG", "--step 3 --options E --keys '!x!{ESC}{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> first = pageTop(1, finalPeriodLine());
  first.push_back("");
  first.push_back(
      accrual("0000", "0000", "CONVERT", "4100000", "0.00", "CR", "0.00", "  ", "300.00", "0.00"));
  grand(first, "300.00", "0.00");
  first.push_back(kEnd);
  std::vector<std::string> got = d.printed();
  // The range below takes first.size() lines from got, so a shorter output has to stop the test
  // here.
  ASSERT_GE(got.size(), first.size());
  expectLines(std::vector<std::string>(got.begin(), got.begin() + first.size()), first);
  // The second pass is checked by its number of lines, 23, and not by its text.
  EXPECT_EQ(got.size(), first.size() + 9 + 9 + 4 + 1);  // then the whole report again
  EXPECT_EQ(chainLine(out), "MONACCTG MONACCRL");
}

// Yes puts the terminated line in place of the totals, sends the run to the menu and removes the
// working journal.
TEST_F(MonacctgTest, EscAnsweredYesCancelsTheMonthEnd) {
  d.copyPair("PBGLJRL", "PBGLJRLN");
  int status = 0;
  std::string out = d.run("MONACCTG", "--step 3 --options E --keys '!x!{ESC}Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back("");
  want.push_back(
      accrual("0000", "0000", "CONVERT", "4100000", "0.00", "CR", "0.00", "  ", "300.00", "0.00"));
  want.push_back("*****  PRINTING TERMINATED BY THE OPERATOR *****");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCTG KORMENU");
  EXPECT_FALSE(d.exists("PBGLJRLN.DAT"));
}

// On its own Esc asks nothing: the terminated line after the closing line, no totals,
// and the program returns to the menu leaving any month-end files alone.
TEST_F(MonacctgTest, OnItsOwnEscEndsWithTheTerminatedLine) {
  // This run does not read the copy; it is made so that the last check can show it was left in
  // place.
  d.copyPair("PBGLJRL", "PBGLJRLN");
  int status = 0;
  std::string out = d.run("MONACCTG", "--options P --keys '!x!{ESC}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, asOfPeriodLine());
  want.push_back("");
  want.push_back(
      accrual("0000", "0000", "CONVERT", "4100000", "0.00", "CR", "0.00", "  ", "300.00", "0.00"));
  want.push_back("");
  want.push_back(blanks(32) + "Only end of month process prints accruals for records yet to bill.");
  want.push_back("*****  PRINTING TERMINATED BY THE OPERATOR *****");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONACCTG KORMENU");
  EXPECT_TRUE(d.exists("PBGLJRLN.DAT"));
}

}  // namespace
}  // namespace koral::journal::testkit
