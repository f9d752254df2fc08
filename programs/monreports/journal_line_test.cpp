// Journal line rules: one table of lines and the columns each report derives from them,
// the magnitude and sign rules, the total marks and the period filter.
#include "programs/monreports/journal_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "programs/monreports/decimal_text.h"

namespace koral::journal {
namespace {

// Checks the journal line rules through tables of cases, so that a new rule or boundary usually
// means one more row. Lines are built by one helper and passed to deriveColumns or inPeriod, and
// the results are compared field by field, amounts as exact text. The later tests cover amounts:
// which texts readPlainAmount accepts, and whether AmountTotal keeps giving the same text as
// addTo. That last comparison holds two implementations to each other, so a change in the rounding
// or overflow of one needs the same change in the other.
const std::string M = kAccrualMarker;
using RS = ReportSource;
using LK = LineKind;

// The account, year 89 and month 12 are fixed here because the column rules are tested on client,
// job, invoice and amounts alone. The period test overwrites year and month afterwards.
JournalLine line(std::string client, std::string job, std::string invoice, std::string amount,
                 std::string accrual, std::string reversal) {
  return {"4000100", "89", "12", client, job, invoice, amount, accrual, reversal};
}

// One row of the table. The debit and credit are exact texts, so padding counts: "      100.00" is
// a field passed on as it stands, while "40.00" is a text without the field's blanks.
struct Case {
  const char* label;
  JournalLine line;
  ReportSource source;
  LineKind kind;
  bool accrualLike;
  const char* text;  // invoice-column label
  const char* accrualMark;
  const char* reversalMark;
  const char* debit;
  const char* credit;
};

TEST(JournalLine, ColumnsTable) {
  const Case cases[] = {
      {"accrual of zero is a credit of zero", line("0101", "0002", M, "", "        0.00", ""),
       RS::kLedger, LK::kAccrual, true, "ACCRUAL", "CR", "  ", "0.00", "        0.00"},
      {"accrual 100 reversal 40", line("0101", "0002", M, "", "      100.00", "       40.00"),
       RS::kLedger, LK::kAccrual, true, "ACCRUAL", "CR", "  ", "40.00", "      100.00"},
      {"accrual -25 reversal -10", line("0101", "0002", M, "", "      -25.00", "      -10.00"),
       RS::kAccountingMonthEnd, LK::kAccrual, true, "ACCRUAL", "  ", "CR", "25.00", "10.00"},
      {"conversion carries its journal amount",
       line("0000", "0000", M, "      300.00", "        0.00", "        0.00"), RS::kLedger,
       LK::kConversion, true, "CONVERT", "CR", "  ", "300.00", "        0.00"},
      {"conversion with negative journal amount",
       line("0000", "0000", "12345", "     -300.00", "       10.00", ""), RS::kAccountingMonthEnd,
       LK::kConversion, true, "CONVERT", "CR", "  ", "0.00", "310.00"},
      {"conversion with an ordinary invoice number",
       line("0000", "0000", "12345", "       50.00", "", ""), RS::kLedger, LK::kConversion, true,
       "CONVERT", "CR", "  ", "50.00", ""},
      {"accruals report: conversion line is not accrual-like",
       line("0000", "0000", "12345", "       50.00", "", ""), RS::kAccruals, LK::kConversion, false,
       "CONVERT", "  ", "  ", "       50.00", "0.0"},
      {"accruals report: marked conversion is a plain accrual",
       line("0000", "0000", M, "      300.00", "      100.00", "       40.00"), RS::kAccruals,
       LK::kAccrual, true, "CONVERT", "CR", "  ", "40.00", "      100.00"},
      {"on its own: zero accrual, accrual shown as reversal",
       line("0101", "0002", M, "", "      100.00", "       40.00"), RS::kAccountingOnOwn,
       LK::kAccrual, true, "ACCRUAL", "CR", "  ", "100.00", "        0.00"},
      {"on its own: negative accrual becomes a CR reversal",
       line("0101", "0002", M, "", "      -60.00", "       40.00"), RS::kAccountingOnOwn,
       LK::kAccrual, true, "ACCRUAL", "CR", "CR", "0.0", "60.00"},
      {"billing line positive is a debit", line("0101", "0002", "10234", "     1250.00", "", ""),
       RS::kLedger, LK::kBilling, false, "10234", "  ", "  ", "     1250.00", "0.0"},
      {"billing line negative is a credit", line("0101", "0002", "10234", "      -75.50", "", ""),
       RS::kAccountingMonthEnd, LK::kBilling, false, "10234", "  ", "  ", "0.0", "75.50"},
      {"billing line zero is a debit of zero",
       line("0101", "0002", "10234", "        0.00", "", ""), RS::kLedger, LK::kBilling, false,
       "10234", "  ", "  ", "        0.00", "0.0"},
      {"billing line blank amount counts as zero", line("0101", "0002", "10234", "", "", ""),
       RS::kLedger, LK::kBilling, false, "10234", "  ", "  ", "", "0.0"},
      {"minus zero counts as zero or more",
       line("0101", "0002", M, "", "       -0.00", "       -0.00"), RS::kLedger, LK::kAccrual, true,
       "ACCRUAL", "CR", "  ", "0.00", "0.00"},
      {"client 0000 alone is no conversion", line("0000", "0002", "10234", "        5.00", "", ""),
       RS::kLedger, LK::kBilling, false, "10234", "  ", "  ", "        5.00", "0.0"},
  };
  // The trace puts the row's label on a failure, and the EXPECT checks let the remaining columns
  // and rows run after a mismatch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LineColumns got = deriveColumns(c.line, c.source);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.accrualLike, c.accrualLike);
    EXPECT_EQ(got.label, c.text);
    EXPECT_EQ(got.accrualMark, c.accrualMark);
    EXPECT_EQ(got.reversalMark, c.reversalMark);
    EXPECT_EQ(got.debitText, c.debit);
    EXPECT_EQ(got.creditText, c.credit);
  }
}

// The same line gives different source amounts by report. On its own, the accounting report takes
// zero as the accrual and the accrual of 100.00 as the reversal, leaving the line's own reversal
// of 40.00 out; the ledger takes both fields as they are.
TEST(JournalLine, SourcesByMode) {
  JournalLine l = line("0101", "0002", M, "", "      100.00", "       40.00");
  LineColumns own = deriveColumns(l, RS::kAccountingOnOwn);
  EXPECT_EQ(own.accrualSource, "        0.00");
  EXPECT_EQ(own.reversalSource, "      100.00");
  LineColumns led = deriveColumns(l, RS::kLedger);
  EXPECT_EQ(led.accrualSource, "      100.00");
  EXPECT_EQ(led.reversalSource, "       40.00");
}

TEST(JournalLine, MagnitudeSignAndMarks) {
  // Only a negative amount is rewritten, losing its minus and its padding; the next check shows
  // that a positive one keeps its leading blanks.
  EXPECT_EQ(magnitude("      -25.00"), "25.00");
  EXPECT_EQ(magnitude("      100.00"), "      100.00");
  EXPECT_TRUE(isNegative("   -0.01"));
  // The value decides, not the minus character, so a negative zero stays on the side of zero.
  // Blank texts and words are not negative either.
  EXPECT_FALSE(isNegative("   -0.00"));
  EXPECT_FALSE(isNegative(""));
  EXPECT_FALSE(isNegative("OVERFLOW"));
  // The two marks are opposites for the same sign: a zero total is marked CR as an accrual and
  // left unmarked as a reversal.
  EXPECT_EQ(accrualTotalMark("0.00"), "CR");
  EXPECT_EQ(accrualTotalMark("-5.00"), "  ");
  EXPECT_EQ(reversalTotalMark("0.00"), "  ");
  EXPECT_EQ(reversalTotalMark("-5.00"), "CR");
  std::string total = "0.00";
  addTo(total, "      100.00");
  // The sum is 99.995, which must round to 100.00 and not be cut to 99.99.
  addTo(total, "-0.005");
  EXPECT_EQ(total, "100.00");  // half a cent off rounds back up
}

// The two forms of the year can disagree on one line. With four digits, 79 becomes 2079 and misses
// a control year of 1979, while 80 becomes 1980 and matches. With two digits only the endings are
// compared, so 05 matches both 2005 and 1905.
TEST(JournalLine, PeriodFilter) {
  struct P {
    const char* label;
    const char* year;
    const char* month;
    YearForm form;
    const char* controlYear;
    bool in;
  };
  const P cases[] = {
      {"four-digit, 19xx", "89", "12", YearForm::kFourDigit, "1989", true},
      {"four-digit, below 80 is 20xx", "05", "12", YearForm::kFourDigit, "2005", true},
      {"four-digit, 79 is 2079", "79", "12", YearForm::kFourDigit, "1979", false},
      {"four-digit, 80 is 1980", "80", "12", YearForm::kFourDigit, "1980", true},
      {"four-digit, other month", "89", "11", YearForm::kFourDigit, "1989", false},
      {"two-digit, same last digits", "05", "12", YearForm::kTwoDigit, "2005", true},
      {"two-digit ignores the century", "05", "12", YearForm::kTwoDigit, "1905", true},
      {"two-digit, other year", "88", "12", YearForm::kTwoDigit, "1989", false},
      {"blank year is never in period", "  ", "12", YearForm::kFourDigit, "1989", false},
  };
  for (const P& c : cases) {
    SCOPED_TRACE(c.label);
    // The helper's 89 and 12 are replaced by the row's year and month; the control month stays 12,
    // so a row tests the month through its own value.
    JournalLine l = line("0101", "0002", "10234", "", "", "");
    l.glYear = c.year;
    l.glMonth = c.month;
    EXPECT_EQ(inPeriod(l, "12", c.controlYear, c.form), c.in);
  }
}

// The fields have fixed widths and no separators, so the record is their plain concatenation.
// Checking the last amount also guards the widths before it: a field read one character too wide
// would shift the reversal. The amount keeps its leading blanks.
TEST(JournalLine, ReadsTheRecord) {
  std::string record =
      "4000100"
      "89"
      "12"
      "0101"
      "0002" +
      M + "     1250.00" + "       10.00" + "      -20.00";
  JournalLine l = journalLineOf(record);
  EXPECT_EQ(l.glAccount, "4000100");
  EXPECT_EQ(l.clientNo, "0101");
  EXPECT_TRUE(isAccrualMarker(l.invoiceNo));
  EXPECT_EQ(l.reversalAmount, "      -20.00");
}

TEST(JournalLine, PlainAmounts) {
  struct P {
    const char* label;
    const char* text;
    bool plain;
    int64_t hundredths;
  };
  const P cases[] = {
      {"a right-justified amount", "     1250.00", true, 125000},
      {"a credit", "      -20.05", true, -2005},
      {"one decimal", "3.5", true, 350},
      {"no decimals", "  12", true, 1200},
      {"a point without decimals", "12.", true, 1200},
      {"no whole digits", "-.5", true, -50},
      {"minus zero is zero", "-0.00", true, 0},
      {"blank is zero", "            ", true, 0},
      {"empty is zero", "", true, 0},
      {"thirteen digits", "99999999999.99", true, 9999999999999},
      {"fourteen digits", "999999999999.99", false, 0},
      {"three decimals", "1.005", false, 0},
      {"a lone minus", "    -", false, 0},
      {"a lone point", ".", false, 0},
      {"a minus inside", "0-12", false, 0},
      {"a blank inside", "1 2", false, 0},
      {"two points", "1.2.3", false, 0},
      {"a word", "OVERFLOW", false, 0},
  };
  for (const P& c : cases) {
    // Starting at -1 shows up a reader that accepts a zero or blank text without storing its
    // value. For a refused text the stored value is not checked, so callers should go by the
    // result.
    int64_t hundredths = -1;
    EXPECT_EQ(readPlainAmount(c.text, hundredths), c.plain) << c.label;
    if (c.plain) {
      EXPECT_EQ(hundredths, c.hundredths) << c.label;
    }
  }
}

// Each sequence of amounts added to an AmountTotal and, as texts, with addTo: the totals'
// texts agree after every add, the marks with them, and a printed total reads as its text.
TEST(JournalLine, AmountTotalSumsAsAddToDoes) {
  struct S {
    const char* label;
    std::vector<std::string> amounts;
  };
  const std::string nines = "999999999999";  // the widest plain amount of a field
  // The count is chosen to cross 10^14 on the last add: 100 times 999999999999 is 99999999999900,
  // still below it, and the 101st add brings 100999999999899. The amounts pushed afterwards test
  // what follows an overflow.
  std::vector<std::string> toOverflow(101, nines);
  toOverflow.push_back("       -5.00");
  toOverflow.push_back("            ");
  std::vector<std::string> overflowThenBlank(101, nines);
  overflowThenBlank.push_back("");
  const S sequences[] = {
      {"debits and credits", {"     1250.00", "-200.00", "300", "0.0", "-1350.5"}},
      {"blanks leave a total", {"  ", "5.25", "            ", ""}},
      {"a credit below one", {"-0.50", "-0.00", "0.0"}},
      {"three decimals round the sum", {"1.00", "-0.005", "0.004", "-1.005", "2.675"}},
      {"a text that is no number counts as zero", {"7.00", "0-12", "1 2", "OVERFLOW", "-"}},
      {"long operands", {"1234567890123.45", "-99999999999999.99", "0.01"}},
      {"a sum reaching 10^14 overflows and starts again", toOverflow},
      {"a blank makes an overflowed total zero", overflowThenBlank},
      {"the limit itself", {"99999999999999.99", "0.01", "-0.01"}},
  };
  // No expected totals are written down here; after each add the two ways of summing must give the
  // same text.
  for (const S& s : sequences) {
    AmountTotal total;
    std::string text = "0.00";
    EXPECT_EQ(total.text(), text) << s.label;
    for (size_t i = 0; i < s.amounts.size(); ++i) {
      total.add(s.amounts[i]);
      addTo(text, s.amounts[i]);
      // This is an ASSERT because a difference would carry into the later sums; it ends the whole
      // test at the first one.
      ASSERT_EQ(total.text(), text) << s.label << ", after amount " << i;
      EXPECT_EQ(total.overflowed(), text == "OVERFLOW") << s.label;
      EXPECT_EQ(accrualTotalMark(total.text()), accrualTotalMark(text)) << s.label;
      int64_t printed = 0;
      // The printed value is compared only where the text can be read back. A total such as
      // 1234567890123.45 has fifteen digits, which readPlainAmount refuses, so it is left out.
      if (!total.overflowed() && readPlainAmount(text, printed)) {
        EXPECT_EQ(total.printed(), printed) << s.label;
      }
    }
  }
}

TEST(JournalLine, AmountTotalOfTotals) {
  // grand := account + grand, either of them overflowed.
  struct G {
    const char* label;
    std::string grand, account;
  };
  const G cases[] = {
      {"two sums", "-12.50", "100.00"},
      {"an overflowed account total adds nothing", "5.00", "OVERFLOW"},
      {"an overflowed grand total starts again", "OVERFLOW", "-3.00"},
      {"both overflowed", "OVERFLOW", "OVERFLOW"},
      {"the sum overflows", "99999999999999.99", "0.01"},
  };
  // Builds a total that shows the given text. OVERFLOW cannot be added as an amount, so the state
  // is reached by adding 99999999999999.99 twice. The check inside confirms the starting state
  // before the case relies on it.
  auto totalOf = [](const std::string& text) {
    AmountTotal t;
    if (text == "OVERFLOW") {
      for (int i = 0; i < 2; ++i) t.add("99999999999999.99");
    } else {
      t.add(text);
    }
    EXPECT_EQ(t.text(), text);
    return t;
  };
  for (const G& c : cases) {
    AmountTotal grand = totalOf(c.grand);
    // Adding a total to a total must match adding its text, also when that text is OVERFLOW: an
    // account total that overflowed leaves a grand total of 5.00 unchanged.
    grand.add(totalOf(c.account));
    std::string text = c.grand;
    addTo(text, c.account);
    EXPECT_EQ(grand.text(), text) << c.label;
  }
}

}  // namespace
}  // namespace koral::journal
