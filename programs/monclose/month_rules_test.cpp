// The close's file-free rules against cases worked out by hand.
#include "programs/monclose/month_rules.h"

#include <gtest/gtest.h>

namespace koral::monclose {
namespace {

// Checks each rule with literal inputs and expected texts, touching no files. The rules with many
// edge cases run through a table whose label is printed on failure, so a failing row can be told
// from its neighbours. Blanks in the expected texts count, because the results are fixed-width
// fields.
TEST(MonthRules, MonthNames) {
  EXPECT_EQ(monthName(1), "JANUARY  ");
  EXPECT_EQ(monthName(9), "SEPTEMBER");
  EXPECT_EQ(monthName(12), "DECEMBER ");
  EXPECT_EQ(monthName(13), "         ");
  EXPECT_EQ(monthName(0), "         ");
  EXPECT_EQ(monthName(3, 3), "MAR");
  // Width 12 is out of range and falls back to 9, where width 3 above cuts the name.
  EXPECT_EQ(monthName(3, 12), "MARCH    ");
}

// Covers both ends of the accepted range: 13 passes through with a blank current name, while 0 and
// 14 are replaced by 12. Month 1 shows the step back from January to December.
TEST(MonthRules, HistoryMonths) {
  struct Case {
    const char* label;
    const char* periodMonth;
    const char* current;
    const char* previous;
  } cases[] = {
      {"month 13", "13", "         ", "DECEMBER "},
      {"month 1", "01", "JANUARY  ", "DECEMBER "},
      {"month 3", "03", "MARCH    ", "FEBRUARY "},
      {"month 0 taken as 12", "00", "DECEMBER ", "NOVEMBER "},
      {"month 14 taken as 12", "14", "DECEMBER ", "NOVEMBER "},
  };
  for (const Case& c : cases) {
    HistoryMonths m = historyMonths(c.periodMonth);
    EXPECT_EQ(m.current, c.current) << c.label;
    EXPECT_EQ(m.previous, c.previous) << c.label;
  }
}

TEST(MonthRules, PeriodTexts) {
  // The year gives only its third and fourth digits, so 1991 and 03 become 9103.
  EXPECT_EQ(currentPeriodOf("1991", "03"), "9103");
  EXPECT_EQ(periodTextOf("1991", "03"), "03-1991");
}

TEST(MonthRules, JournalDateAgainstCutoff) {
  // 79 and 80 sit on either side of the century split, so the earlier-looking 79 gives the later
  // date.
  EXPECT_EQ(journalDate("79", "01"), "207901");
  EXPECT_EQ(journalDate("80", "12"), "198012");
  // Compared as text against period 199103: 207901 lies after it and 198012 before it, while the
  // period's own month passes the "not later" test.
  EXPECT_GT(journalDate("79", "01"), std::string("199103"));
  EXPECT_LE(journalDate("80", "12"), std::string("199103"));
  EXPECT_LE(journalDate("91", "03"), std::string("199103"));
  EXPECT_GT(journalDate("91", "04"), std::string("199103"));
}

// Months 12 and 13 both roll over to 01 of the next year. September checks that "010" is trimmed
// to "10", and the century row that 1999 becomes 2000, not 1900.
TEST(MonthRules, AdvancePeriod) {
  struct Case {
    const char* label;
    const char* month;
    const char* year;
    const char* nextMonth;
    const char* nextYear;
  } cases[] = {
      {"March", "03", "1991", "04", "1991"},    {"December", "12", "1991", "01", "1992"},
      {"month 13", "13", "1991", "01", "1992"}, {"September", "09", "1999", "10", "1999"},
      {"century", "12", "1999", "01", "2000"},
  };
  for (const Case& c : cases) {
    Period p = advancePeriod(c.month, c.year);
    EXPECT_EQ(p.month, c.nextMonth) << c.label;
    EXPECT_EQ(p.year, c.nextYear) << c.label;
  }
}

TEST(MonthRules, TimeHistoryControlLine) {
  EXPECT_EQ(timeHistoryControlLine("03", "1991"), "\"03\",\"1991\"\r\n");
}

TEST(MonthRules, ReversedSign) {
  EXPECT_EQ(reversedSign("   2.5", 6), "  -2.5");
  EXPECT_EQ(reversedSign("  -1.5", 6), "   1.5");
  // The trailing zero goes because the number is formatted anew: 12.50 comes back as -12.5, padded
  // to 9.
  EXPECT_EQ(reversedSign("    12.50", 9), "    -12.5");
  EXPECT_EQ(reversedSign("        ", 8), "       0");
}

// The rows that cross from 1999 to 2000 and later would fail if only two year digits were
// compared: 9906 would then sort after 2612.
TEST(MonthRules, RetainerCovers) {
  struct Case {
    const char *label, *from, *to, *period;  // yyyymm each
    bool covers;
  } cases[] = {
      {"start and end the period", "199103", "199103", "199103", true},
      {"ended the month before", "199101", "199102", "199103", false},
      {"starts next month", "199104", "199112", "199103", false},
      {"spans the period", "199006", "199106", "199103", true},
      {"started last century", "199906", "203012", "202612", true},
      {"ended last century", "199901", "199912", "202612", false},
      {"starts this century", "200001", "200012", "199912", false},
  };
  for (const auto& c : cases) {
    std::string_view from = c.from, to = c.to, period = c.period;
    // Each yyyymm text is split into the separate year and month arguments that the function
    // takes.
    EXPECT_EQ(retainerCovers(from.substr(0, 4), from.substr(4), to.substr(0, 4), to.substr(4),
                             period.substr(0, 4), period.substr(4)),
              c.covers)
        << c.label;
  }
}

}  // namespace
}  // namespace koral::monclose
