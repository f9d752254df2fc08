// MONLEDGR end to end: small journals printed through koral run, each report compared
// line by line with the text worked out from the report's pictures.
#include <gtest/gtest.h>

#include "programs/monreports/decimal_text.h"
#include "programs/monreports/journal_test_kit.h"

namespace koral::journal::testkit {
namespace {

// Runs the program on small journals and compares its printed output with pages built here by
// hand. The helpers pageTop, billing, accrual, totals and grand each rebuild one part of the
// report from column widths, and a test strings them together in printing order, ending with kEnd.
// The fixture loads the period, the account names and the journal, and then feeds the operator's
// answers as keys. The last test stands apart and checks only the decimal addition behind the
// totals.
const std::string M16 = blanks(16);

// The form feed comes only before a later page, so page 1 starts directly with the control code
// and the titles.
std::vector<std::string> pageTop(int page, const std::string& periodLine) {
  std::vector<std::string> v;
  if (page > 1) v.push_back("\x0c");
  v.push_back("\x0f");
  for (const std::string& t : titleLines("GENERAL LEDGER JOURNAL", page)) v.push_back(t);
  v.push_back(periodLine);
  v.push_back("");
  v.push_back(M16 + blanks(24) +
              "In-        Accrual for     Reversal for         Resulting Journal Entry");
  v.push_back(M16 + blanks(23) +
              "voice       records yet     records prev-     -----------------------------");
  v.push_back(M16 +
              " G/L #    Clnt    Job   no.        to bill         iously accrued           Debit"
              "          Credit");
  v.push_back(M16 +
              "-------   ----   ----  -----    ---------------   ---------------    -------------"
              "   -------------");
  return v;
}

// An empty account or client is padded to its full width by left, which is how a repeated value
// looks in the report. The 41 blanks stand where an accrual line has its accrual and reversal
// columns.
std::string billing(const std::string& acct, const std::string& client, const std::string& job,
                    const std::string& inv, const std::string& debit, const std::string& credit) {
  return M16 + left(acct, 7) + blanks(3) + left(client, 4) + blanks(3) + job + blanks(2) +
         left(inv, 5) + blanks(41) + amount(debit) + blanks(3) + amount(credit);
}

// The label must be 7 characters, as ACCRUAL and CONVERT are, and each mark 2, blank or CR;
// neither is padded here, so another length would shift the columns after it.
std::string accrual(const std::string& acct, const std::string& client, const std::string& job,
                    const std::string& label, const std::string& acc, const std::string& accMark,
                    const std::string& rev, const std::string& revMark, const std::string& debit,
                    const std::string& credit) {
  return M16 + left(acct, 7) + blanks(3) + left(client, 4) + blanks(3) + job + blanks(2) + label +
         blanks(2) + amount(acc) + accMark + blanks(3) + amount(rev) + revMark + blanks(4) +
         amount(debit) + blanks(3) + amount(credit);
}

// Appends the four lines of one account block, the last of them blank. The caption, the
// 7-character account and 14 blanks make 32 columns, the same as the 30-column name and 2 blanks
// below it.
void totals(std::vector<std::string>& v, const std::string& acct, const std::string& name,
            const std::string& acc, const std::string& accMark, const std::string& rev,
            const std::string& revMark, const std::string& debit, const std::string& credit) {
  v.push_back(M16 + "Totals for " + acct + blanks(14) +
              "---------------   ---------------    -------------   -------------");
  v.push_back(M16 + left(name, 30) + blanks(2) + amount(acc) + accMark + blanks(3) + amount(rev) +
              revMark + blanks(4) + amount(debit) + blanks(3) + amount(credit));
  v.push_back(M16 + blanks(32) +
              "---------------   ---------------    -------------   -------------");
  v.push_back("");
}

// The 69 blanks and 16 characters of caption bring the debit to column 85, above its underline.
void grand(std::vector<std::string>& v, const std::string& debit, const std::string& credit) {
  v.push_back(blanks(69) + "Grand Totals    " + amount(debit) + blanks(3) + amount(credit));
  v.push_back(blanks(85) + std::string(13, '=') + blanks(3) + std::string(13, '='));
}

const std::string kEnd = "\x12\x0c";  // printerNormal and printerFormFeed

class MonledgrTest : public ::testing::Test {
 protected:
  DataDir d{"MONLEDGR"};

  void SetUp() override {
    if (!d.ready()) GTEST_SKIP() << "koral is not built";
    d.setPeriod("12", "1989");
    d.loadCsv("GLACCTNN",
              "accountNo,accountName\n1100000,ACCOUNTS RECEIVABLE\n4000000,ACCRUED REVENUE\n");
  }
  // The program reads PBGLJRLN, so the journal is built as PBGLJRL and then copied to that name.
  // Lines should be given in account order with the period's lines first, as the report stops at
  // the first line outside it.
  void loadJournal(const std::vector<std::string>& lines) {
    d.loadRaw("PBGLJRL", lines);
    d.copyPair("PBGLJRL", "PBGLJRLN");
  }
  // Covers a debit, a credit, a change of client, accruals of both signs and a conversion line
  // with client and job 0000. The last line belongs to January 1990 and has to end the report
  // without being printed.
  void loadSample() {
    loadJournal({
        journalRecord("1100000", "89", "12", "0101", "0001", "10001", "1250.00"),
        journalRecord("1100000", "89", "12", "0101", "0001", "10002", "-200.00"),
        journalRecord("1100000", "89", "12", "0102", "0005", "10003", "300.00"),
        journalRecord("4000000", "89", "12", "0102", "0005", kMark, "", "100.00", "40.00"),
        journalRecord("4000000", "89", "12", "0102", "0006", kMark, "", "-25.00", "-10.00"),
        journalRecord("4100000", "89", "12", "0000", "0000", "10004", "300.00", "0.00", "0.00"),
        journalRecord("9000000", "90", "01", "0101", "0001", "10099", "5.00"),
    });
  }
};

TEST_F(MonledgrTest, AccountsClientsConversionAndNextStep) {
  loadSample();
  int status = 0;
  std::string out = d.run("MONLEDGR", "--step 5 --options E --keys 'Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back(billing("1100000", "0101", "0001", "10001", "1,250.00", "0.00"));
  // Account and client are blank because they repeat the line above, and the journal amount of
  // -200.00 appears as a credit without its sign.
  want.push_back(billing("", "", "0001", "10002", "0.00", "200.00"));
  want.push_back(billing("", "0102", "0005", "10003", "300.00", "0.00"));
  totals(want, "1100000", "ACCOUNTS RECEIVABLE", "0.00", "CR", "0.00", "  ", "1,550.00", "200.00");
  // A new account shows its client again although it is the client of the line before.
  want.push_back(accrual("4000000", "0102", "0005", "ACCRUAL", "100.00", "CR", "40.00", "  ",
                         "40.00", "100.00"));
  // The negative accrual of 25.00 turns into a debit and the negative reversal of 10.00 into a
  // credit, the opposite sides from the line before. The marks change over as well.
  want.push_back(
      accrual("", "", "0006", "ACCRUAL", "25.00", "  ", "10.00", "CR", "25.00", "10.00"));
  totals(want, "4000000", "ACCRUED REVENUE", "75.00", "CR", "30.00", "  ", "65.00", "110.00");
  want.push_back(
      accrual("4100000", "0000", "0000", "CONVERT", "0.00", "CR", "0.00", "  ", "300.00", "0.00"));
  // Account 4100000 is not among the two loaded in SetUp, so the text for a missing account takes
  // the place of its name.
  totals(want, "4100000", "*** Not in file ***", "0.00", "CR", "0.00", "  ", "300.00", "0.00");
  grand(want, "1,915.00", "310.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  // A finished report chains on to the next month-end program, with the step moved from 5 to 6.
  EXPECT_EQ(chainLine(out), "MONLEDGR MONCLOSE");
  EXPECT_EQ(field(out, "chainStep"), "6");
  EXPECT_EQ(field(out, "nextProgram"), "MONCLOSE");
  EXPECT_EQ(field(out, "runTitle"), "Production Billing End of Month");
  EXPECT_TRUE(d.exists("PBGLJRLN.DAT"));
}

// Enter alone takes the default No, so the report runs twice in one process. The second copy must
// total 1.00 and not 2.00, which shows that the totals are reset between passes.
TEST_F(MonledgrTest, EnterAtTheSuccessQuestionPrintsAgain) {
  loadJournal({journalRecord("1100000", "89", "12", "0101", "0001", "10001", "1.00")});
  int status = 0;
  std::string out = d.run("MONLEDGR", "--step 5 --options E --keys '{ENTER}Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> once = pageTop(1, finalPeriodLine());
  once.push_back(billing("1100000", "0101", "0001", "10001", "1.00", "0.00"));
  totals(once, "1100000", "ACCOUNTS RECEIVABLE", "0.00", "CR", "0.00", "  ", "1.00", "0.00");
  grand(once, "1.00", "0.00");
  once.push_back(kEnd);
  std::vector<std::string> want = once;
  want.insert(want.end(), once.begin(), once.end());  // page numbers start again at 1
  expectLines(d.printed(), want);
}

TEST_F(MonledgrTest, PageBreakInsideAnAccountShowsAccountAndClientAgain) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 53; ++i)
    lines.push_back(
        journalRecord("1100000", "89", "12", "0101", "0001", std::to_string(10000 + i), "1.00"));
  loadJournal(lines);
  int status = 0;
  // Mid-month run ("as of" period line), G/L not installed (no account names).
  std::string out =
      d.run("MONLEDGR", "--step 5 --options M --set glInstalled=0 --keys 'Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, asOfPeriodLine());
  for (int i = 1; i <= 52; ++i)
    want.push_back(billing(i == 1 ? "1100000" : "", i == 1 ? "0101" : "", "0001",
                           std::to_string(10000 + i), "1.00", "0.00"));
  for (const std::string& l : pageTop(2, asOfPeriodLine())) want.push_back(l);
  want.push_back(billing("1100000", "0101", "0001", "10053", "1.00", "0.00"));
  // The name is empty, not the text for a missing account: without the general ledger the account
  // file is neither opened nor read.
  totals(want, "1100000", "", "0.00", "CR", "0.00", "  ", "53.00", "0.00");
  grand(want, "53.00", "0.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  EXPECT_EQ(field(out, "runTitle"), "Production Billing Mid-month Reports");
}

// The November line stops the reading before the loop prints anything, so the 8.00 of December is
// never reached. The totals block still names 1100000, because the account is taken from the first
// record before its period is tested.
TEST_F(MonledgrTest, LineOfThePreviousPeriodFirstGivesOneZeroTotalsBlock) {
  loadJournal({
      journalRecord("1100000", "89", "11", "0101", "0001", "10001", "7.00"),
      journalRecord("1100000", "89", "12", "0101", "0001", "10002", "8.00"),
  });
  int status = 0;
  std::string out = d.run("MONLEDGR", "--step 5 --options E --keys 'Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  totals(want, "1100000", "ACCOUNTS RECEIVABLE", "0.00", "CR", "0.00", "  ", "0.00", "0.00");
  grand(want, "0.00", "0.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
}

// Esc is noticed after the second record is read but before it is printed, so only the first
// line's 1,250.00 is in the totals. The answer No ends this report early without cancelling the
// month-end.
TEST_F(MonledgrTest, EscAnsweredNoPrintsTotalsAndGoesOn) {
  loadSample();
  int status = 0;
  // Esc at the check of the second line; Enter answers the default N.
  std::string out =
      d.run("MONLEDGR", "--step 5 --options E --keys '!x!{ESC}{ENTER}Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back(billing("1100000", "0101", "0001", "10001", "1,250.00", "0.00"));
  totals(want, "1100000", "ACCOUNTS RECEIVABLE", "0.00", "CR", "0.00", "  ", "1,250.00", "0.00");
  grand(want, "1,250.00", "0.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONLEDGR MONCLOSE");
  EXPECT_EQ(field(out, "chainStep"), "6");
}

// Answering yes replaces both totals blocks with the termination message, and no question about
// the print follows, so the keys end here.
TEST_F(MonledgrTest, EscAnsweredYesCancelsTheMonthEnd) {
  loadSample();
  int status = 0;
  std::string out = d.run("MONLEDGR", "--step 5 --options E --keys '!x!{ESC}Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back(billing("1100000", "0101", "0001", "10001", "1,250.00", "0.00"));
  want.push_back("*****  PRINTING TERMINATED BY THE OPERATOR *****");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
  EXPECT_EQ(chainLine(out), "MONLEDGR KORMENU");
  EXPECT_EQ(field(out, "nextProgram"), "KORMENU");
  // A cancelled month-end leaves neither the data nor the index of the journal copy behind, while
  // a finished run keeps the data file.
  EXPECT_FALSE(d.exists("PBGLJRLN.DAT"));
  EXPECT_FALSE(d.exists("PBGLJRLN.IDX"));
}

// Amounts of every form a billing line can hold: a minus zero and a blank are debits of
// zero, an amount of three decimals prints and sums rounded, an accrual amount on a billing
// line goes to the account's accrual total.
TEST_F(MonledgrTest, BillingAmountsOfEveryForm) {
  loadJournal({
      journalRecord("1100000", "89", "12", "0101", "0001", "10001", "-0.00"),
      journalRecord("1100000", "89", "12", "0101", "0001", "10002", ""),
      journalRecord("1100000", "89", "12", "0101", "0001", "10003", "1.005"),
      journalRecord("1100000", "89", "12", "0102", "0001", "10004", "-2.50", "3.00"),
      journalRecord("1100000", "89", "12", "0102", "0001", "10005", "-.5", "", "-1.25"),
  });
  int status = 0;
  std::string out = d.run("MONLEDGR", "--step 5 --options E --keys 'Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  want.push_back(billing("1100000", "0101", "0001", "10001", "0.00", "0.00"));
  want.push_back(billing("", "", "0001", "10002", "0.00", "0.00"));
  // The amount 1.005 has to be rounded the same way in print and in the sum, or the debit total of
  // 1.01 below would not agree with the line.
  want.push_back(billing("", "", "0001", "10003", "1.01", "0.00"));
  want.push_back(billing("", "0102", "0001", "10004", "0.00", "2.50"));
  want.push_back(billing("", "", "0001", "10005", "0.00", "0.50"));
  // The credits 2.50 and 0.50 make 3.00. The accrual of 3.00 and the reversal of -1.25 come from
  // billing lines that do not show them.
  totals(want, "1100000", "ACCOUNTS RECEIVABLE", "3.00", "CR", "1.25", "CR", "1.01", "3.00");
  grand(want, "1.01", "3.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
}

// A debit total that reaches 10^14 overflows: it counts as zero and starts again from the
// next amount. An amount too wide for its column prints with "%" before it.
TEST_F(MonledgrTest, AnOverflowedTotalStartsAgain) {
  const int wide = 101;  // 101 x 999,999,999,999.00 is above 10^14
  std::vector<std::string> lines;
  // A hundred of these amounts make 99,999,999,999,900.00, still below the limit; the 101st takes
  // the total over it.
  for (int i = 0; i < wide; ++i)
    lines.push_back(journalRecord("2000000", "89", "12", "0101", "0001", std::to_string(10000 + i),
                                  "999999999999"));
  // Without a further amount the total would print as zero; this line shows that adding goes on
  // from zero.
  lines.push_back(journalRecord("2000000", "89", "12", "0101", "0001", "10999", "5.00"));
  loadJournal(lines);
  int status = 0;
  std::string out = d.run("MONLEDGR", "--step 5 --options E --keys 'Y{ENTER}'", &status);
  EXPECT_EQ(status, 0) << out;
  const std::string widest = "%999,999,999,999.00";
  std::vector<std::string> want = pageTop(1, finalPeriodLine());
  for (int i = 0; i < wide; ++i) {
    bool pageFirst = i == 0 || i == 52;  // 52 detail lines fill a page
    if (i == 52)
      for (const std::string& l : pageTop(2, finalPeriodLine())) want.push_back(l);
    // With its percent sign the debit takes 19 characters in place of 13, which pushes the credit
    // column 6 places to the right.
    want.push_back(M16 + left(pageFirst ? "2000000" : "", 7) + blanks(3) +
                   left(pageFirst ? "0101" : "", 4) + blanks(3) + "0001" + blanks(2) +
                   std::to_string(10000 + i) + blanks(41) + widest + blanks(3) + amount("0.00"));
  }
  want.push_back(billing("", "", "0001", "10999", "5.00", "0.00"));
  // 50 lines on the second page leave no room for the three lines of the totals.
  for (const std::string& l : pageTop(3, finalPeriodLine())) want.push_back(l);
  // The count stands at 9 + 50 = 59, and three more lines would make 62, one above the 61 that
  // fit. The overflowed amounts are gone, so only 5.00 is left.
  totals(want, "2000000", "*** Not in file ***", "0.00", "CR", "0.00", "  ", "5.00", "0.00");
  grand(want, "5.00", "0.00");
  want.push_back(kEnd);
  expectLines(d.printed(), want);
}

// The report skips adding a blank amount to an account total: a total is always a sum's
// own text, which such an add gives back unchanged, and an overflowed one becomes zero.
TEST(MonledgrTotals, ABlankAmountLeavesATotalAsItIsExceptAnOverflow) {
  struct Case {
    const char* label;
    std::string total, want;
  };
  // The largest case is one cent below 10^14, the last value that still fits; the overflowed one
  // is the only case whose text changes.
  const Case cases[] = {
      {"the first total", "0.00", "0.00"},
      {"a credit below one", "-0.50", "-0.50"},
      {"an ordinary debit", "1250.00", "1250.00"},
      {"a large credit", "-1234567890.12", "-1234567890.12"},
      {"the largest total", "99999999999999.99", "99999999999999.99"},
      {"an overflowed total counts as zero", "OVERFLOW", "0.00"},
  };
  for (const Case& c : cases) {
    for (const char* blank : {"", " ", "            "}) {
      // The addition writes its result into this string, so each blank form starts from a fresh
      // copy of the total.
      std::string total = c.total;
      decimalTextOp(blank, total, opAdd, 2);
      EXPECT_EQ(total, c.want) << c.label << " plus \"" << blank << "\"";
    }
  }
}

}  // namespace
}  // namespace koral::journal::testkit
