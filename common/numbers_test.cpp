// Tables of number texts, amount rounding and calendar cases.
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace koral {
namespace {

TEST(Val, ReadsAsTheRunTimeDoes) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"", 0},           {"   ", 0},    {"12.50", 12.5},   {"  -3", -3},     {"\t\n7", 7},
      {"1 2 3", 123},    {"- 5", -5},   {"+4", 4},         {".5", 0.5},      {"1.5.6", 1.5},
      {"12AB", 12},      {"ABC", 0},    {"1E3", 1000},     {"2.5D-1", 0.25}, {"1e", 1},
      {"3E+", 3},        {"0123", 123}, {"  1000 ", 1000}, {"-", 0},         {"1-2", 1},
      {"-12.30", -12.3}, {"00045", 45},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(val(c.text), c.want) << '"' << c.text << '"';
}

// Short decimal texts take a quicker way than strtod: the same double, bit for bit, for
// texts around the edge of that way (15 and 16 digits, many decimals, zeros, signs).
TEST(Val, QuickWayGivesTheDoubleStrtodGives) {
  std::mt19937_64 rng(42);
  for (int n = 0; n < 300000; ++n) {
    std::string text(rng() % 3, ' ');
    if (rng() % 3 == 0) text += "+-"[rng() % 2];
    const int digits = 1 + static_cast<int>(rng() % 19);
    const int point = static_cast<int>(rng() % (digits + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + (d == 0 && rng() % 4 == 0 ? 0 : rng() % 10));
    }
    std::string clean;
    for (char c : text)
      if (c != ' ') clean += c;
    const double want = std::strtod(clean.c_str(), nullptr), got = val(text);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof got), 0) << '"' << text << '"';
  }
}

TEST(NumberText, WritesShortestText) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {0, "0"},
      {5, "5"},
      {-5, "-5"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {12.3, "12.3"},
      {1080, "1080"},
      {0.1 + 0.2, ".3"},
      {1.0 / 3, ".3333333333333333"},
      {123456789012345.6, "123456789012345.6"},
      {1e15, "1000000000000000"},
      {999999999999999, "999999999999999"},
      {-123456789012340, "-123456789012340"},
      {-0.0, "0"},
      {1e16, "1D+16"},
      {-1.5e20, "-1.5D+20"},
      {0.00001, ".00001"},
      {1.5e-20, "1.5D-20"},
      {112.99999998882413, "112.9999999888241"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.x), c.want) << c.x;
}

TEST(IsBlank, BlanksOnly) {
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank("    "));
  EXPECT_FALSE(isBlank("  x "));
  EXPECT_FALSE(isBlank("\t"));
}

TEST(AmountText, RoundsWithSinglePrecisionHalfCent) {
  struct Case {
    double x;
    const char* want;
    const char* why;
  } cases[] = {
      {0, "0.00", "zero"},
      {-12.3, "-12.30", "negative"},
      {1234567.891, "1234567.89", "no separators"},
      {0.125, "0.12", "0.005f is below 0.005"},
      {1.005, "1.00", "1.005 is below 1.005 in binary"},
      {0.015, "0.01", "decimal rounding gives 0.02"},
      {2.675, "2.67", "decimal rounding gives 2.68"},
      {0.0050000002, "0.01", "just above the single-precision half"},
      {0.995, "0.99", "carry not reached"},
      {0.9951, "1.00", "carry into the integer part"},
      {-0.001, "-0.00", "sign kept on a zero result"},
      {7, "7.00", "whole number"},
      {99.999, "100.00", "rounds up to the next whole"},
  };
  for (const Case& c : cases) EXPECT_EQ(amountText(c.x), c.want) << c.x << " (" << c.why << ")";
}

// The rounding written out the long way, through numberText of the whole and of the
// scaled fraction, as the run time writes them.
std::string amountTextTheLongWay(double x) {
  const double half = static_cast<double>(0.005f);
  double a = std::fabs(x), whole = std::floor(a + half);
  std::string hundreds = " " + numberText((1 + (a + half - whole)) * 100);
  return (x < 0 ? "-" : "") + numberText(whole) + "." +
         (hundreds.size() >= 3 ? hundreds.substr(2, 2) : "");
}

// Amounts take quicker ways: the same text for amounts of every size, cents at and near
// the half, whole numbers and amounts beyond 1e15.
TEST(AmountText, QuickWaysWriteTheTextOfTheLongWay) {
  std::mt19937_64 rng(7);
  for (int n = 0; n < 300000; ++n) {
    double magnitude = std::pow(10.0, static_cast<double>(rng() % 19) - 3);
    double x = static_cast<double>(rng() % 1000000) / 1000000 * magnitude;
    if (rng() % 4 == 0)
      x = std::round(x * 100) / 100 + (static_cast<double>(rng() % 3) - 1) * 0.005;
    if (rng() % 2 == 0) x = -x;
    ASSERT_EQ(amountText(x), amountTextTheLongWay(x)) << x;
  }
}

TEST(PeriodNumber, LastTwoDigitsOfYearTimesTwelvePlusMonth) {
  EXPECT_EQ(periodNumber("1989", "12"), 1080);
  EXPECT_EQ(periodNumber("89", "12"), 1080);
  EXPECT_EQ(periodNumber("1990", "01"), 1081);
  EXPECT_GT(periodNumber("1990", "01"), periodNumber("1989", "12"));
  EXPECT_EQ(periodNumber("2000", "03"), 3);
  EXPECT_EQ(periodNumber("", ""), 0);
}

// Order across the century: the same order as the texts within one century, and 1999
// before 2000 where the two-digit texts would put it after.
TEST(CenturyOrder, YearsAndPeriodsWidenedByTheCenturyRule) {
  struct YearCase {
    const char* year;
    const char* want;
  } years[] = {{"79", "2079"},   {"80", "1980"},   {"00", "2000"},   {"99", "1999"},
               {"1999", "1999"}, {"2026", "2026"}, {"  99", "1999"}, {"  ", "20  "}};
  for (const auto& c : years) EXPECT_EQ(fullYear(c.year), c.want) << "'" << c.year << "'";
  EXPECT_EQ(withCentury("991231"), "19991231");
  EXPECT_EQ(withCentury("000101"), "20000101");
  EXPECT_EQ(withCentury("2612"), "202612");
  EXPECT_LT(withCentury("991231"), withCentury("000101"));
  EXPECT_LT(withCentury("240301"), withCentury("240302"));
  EXPECT_EQ(fullPeriodNumber("2026", "12"), 2026 * 12 + 12);
  EXPECT_EQ(fullPeriodNumber("26", "12"), fullPeriodNumber("2026", "12"));
  EXPECT_EQ(fullPeriodNumber("00", "01") - fullPeriodNumber("1999", "12"), 1);
  EXPECT_EQ(fullPeriodNumber("24", "03") - fullPeriodNumber("24", "01"),
            periodNumber("24", "03") - periodNumber("24", "01"));
}

TEST(AddDays, Calendar) {
  struct Case {
    const char* from;
    int days, direction;
    const char* want;
  } cases[] = {
      {"891225", 10, 1, "900104"},  // into the next year
      {"000225", 5, 1, "000301"},   // 00 is a leap year
      {"890301", 1, -1, "890228"},  // back over a short February
      {"920301", 1, -1, "920229"},  // leap February
      {"890131", 30, 1, "890302"},  // over two month ends
      {"890115", 0, 1, "890115"},   {"890115", 365, 1, "900115"},
      {"900104", 10, -1, "891225"}, {"991231", 1, 1, "000101"},  // year 99 wraps to 00
      {"000101", 1, -1, "991231"},                               // and back
      {"891315", 1, 1, "900116"},  // month 13 read as January of the next year
  };
  for (const Case& c : cases)
    EXPECT_EQ(addDays(c.from, c.days, c.direction), c.want)
        << c.from << " " << c.direction * c.days;
}

TEST(DisplayDate, DayFirstWhenNotMonthFirst) {
  EXPECT_EQ(displayDate("12-25-89", 1), "12-25-89");
  EXPECT_EQ(displayDate("12-25-89", -1), "12-25-89");
  EXPECT_EQ(displayDate("12-25-89", 0), "25-12-89");
  EXPECT_EQ(displayDate("12", 0), "12");
}

}  // namespace
}  // namespace koral
