// decimalTextOp: the worked examples and the edge cases, one labelled table.
#include "programs/monreports/decimal_text.h"

#include <gtest/gtest.h>

#include <random>

namespace koral {
namespace {

// Checks decimalTextOp against a table of expected texts, then against decimalTextOpGeneral on
// random operands. The function overwrites its second argument with the result, so the table and
// the random comparison hand it copies, while the tests of running totals let the result of one
// call become the operand of the next. Results are compared as text, so the sign, the leading zero
// and the number of decimals count as well as the value.
struct Case {
  const char* label;
  std::string first;
  std::string second;
  int op;
  int decimals;
  std::string expected;
};

TEST(DecimalText, Table) {
  // The limit applies to the scaled integer after rounding: 9999999999999.999 becomes
  // 9999999999999999, and adding the half step 5 takes it past 10^16. The sign is taken before the
  // cut to the wanted decimals, so -0.004 becomes -4, then -9 with the half step, and prints
  // "-0.00", while "-0.00" is read as a plain 0 and loses its sign.
  const Case cases[] = {
      {"blanks before amount", "            123.45", "0.00", opAdd, 2, "123.45"},
      {"three decimals rounded", "1.234", "1", opAdd, 2, "2.23"},
      {"negative half cent away from zero", "-0.005", "0", opAdd, 2, "-0.01"},
      {"multiply", "12.5", "1.5", opMultiply, 2, "18.75"},
      {"subtract", "10.00", "12.50", opSubtract, 2, "-2.50"},
      {"negative rounding to zero keeps sign", "-0.004", "0.00", opAdd, 2, "-0.00"},
      {"both empty", "", "", opAdd, 2, "0.00"},
      {"blanks then leading zeros", "   007.10", "0.00", opAdd, 2, "7.10"},
      {"half cent up", "0.005", "0.00", opAdd, 2, "0.01"},
      {"no decimals", "5", "0.00", opAdd, 2, "5.00"},
      {"leading point", ".5", "", opAdd, 2, "0.50"},
      {"only a point", ".", "1.00", opAdd, 2, "1.00"},
      {"trailing blanks", "1.50  ", "  2.25 ", opAdd, 2, "3.75"},
      {"minus zero read as zero", "-0.00", "0.00", opAdd, 2, "0.00"},
      {"overflow text reads as zero", "OVERFLOW", "1.00", opAdd, 2, "1.00"},
      {"non-number reads as zero", "12ab", "1.00", opSubtract, 2, "-1.00"},
      {"just below the limit", "99999999999999.99", "0.00", opAdd, 2, "99999999999999.99"},
      {"scaled 10^16 overflows", "99999999999999.99", "0.01", opAdd, 2, "OVERFLOW"},
      {"negative limit overflows", "-99999999999999.99", "0.01", opSubtract, 2, "OVERFLOW"},
      {"limit counts the working scale", "9999999999999.999", "0", opAdd, 2, "OVERFLOW"},
      {"rounding reaches the limit", "999999999999999.5", "0", opAdd, 0, "OVERFLOW"},
      {"huge operand overflows", std::string(60, '9'), "0", opAdd, 2, "OVERFLOW"},
      {"huge product overflows", "99999999999", "99999999999", opMultiply, 2, "OVERFLOW"},
      {"rounding half past the limit", "0." + std::string(20, '0'), "0", opAdd, 2, "OVERFLOW"},
      {"many decimals within the limit", "0.0000000000000001", "0", opAdd, 2, "0.00"},
      {"zero decimals rounds half up", "1.5", "0", opAdd, 0, "2"},
      {"zero decimals negative", "-2.5", "0", opAdd, 0, "-3"},
      {"more decimals than scale", "1.5", "2", opAdd, 4, "3.5000"},
      {"multiply rounds", "1.25", "0.5", opMultiply, 2, "0.63"},
      {"multiply negative", "-1.25", "0.5", opMultiply, 2, "-0.63"},
      {"unknown op gives first", "1.237", "5.00", 7, 2, "1.24"},
      {"running total", "-3.10", "2.00", opAdd, 2, "-1.10"},
      {"whole number below the limit", "9999999999999999", "0", opAdd, 2, "9999999999999999.00"},
      {"whole number at the limit", "9999999999999999", "1", opAdd, 2, "OVERFLOW"},
      {"one decimal below the limit", "999999999999999.9", "0", opAdd, 2, "999999999999999.90"},
      {"one decimal at the limit", "999999999999999.9", "0.1", opAdd, 2, "OVERFLOW"},
  };
  for (const Case& c : cases) {
    std::string second = c.second;
    decimalTextOp(c.first, second, c.op, c.decimals);
    EXPECT_EQ(second, c.expected) << c.label;
  }
}

TEST(DecimalText, TotalsAddExactly) {
  std::string total = "0.00";
  // Each step adds exactly 10 hundredths, so a thousand steps must give 10000 with no drift.
  for (int i = 0; i < 1000; ++i) decimalTextOp("0.10", total, opAdd, 2);
  EXPECT_EQ(total, "100.00");
  decimalTextOp("99.99", total, opSubtract, 2);  // first minus second
  EXPECT_EQ(total, "-0.01");
}

TEST(DecimalText, OverflowedTotalCountsAsZeroAfterwards) {
  std::string total = "OVERFLOW";
  // The letters make the old total read as zero, so the sum starts again from the new amount.
  decimalTextOp("2.50", total, opAdd, 2);
  EXPECT_EQ(total, "2.50");
}

// Random texts, numbers and not, short and long, through every op and several decimals:
// the quick path gives what the general routine gives.
TEST(DecimalText, QuickPathAgreesWithTheGeneralRoutine) {
  // The fixed seed repeats the same operands on each run with the same library, so a failure can
  // be reproduced.
  std::mt19937 random(1991);
  const std::string alphabet = "0123456789012345678900  .-";
  // Lengths up to 22 go past the 18 digits the quick path accepts, so its handover to the general
  // routine is exercised too.
  std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1), length(0, 22);
  // Seven decimals is one more than the quick path takes.
  std::uniform_int_distribution<int> kind(0, 4), op(0, 4), decimals(0, 7);
  // The range straddles 10^16, so sums fall on both sides of the overflow limit.
  std::uniform_int_distribution<int64_t> large(9000000000000000LL, 10000000000000099LL);
  std::uniform_int_distribution<int64_t> cents(-2000000000000000LL, 2000000000000000LL);
  auto text = [&] {
    std::string t;
    switch (kind(random)) {
      case 0: {  // an amount as the files hold it: right-justified, two decimals
        // Dividing by a power of two from 2^0 to 2^25 spreads the amounts over many lengths; a
        // plain uniform draw would give nearly all of them the full length.
        int64_t c = cents(random) / (int64_t{1} << (letter(random) % 40));
        std::string digits = std::to_string(c < 0 ? -c : c);
        // Three digits leave one before the point: 5 becomes "005" and then "0.05". The sign is
        // added afterwards, so the zeros never land in front of it.
        if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
        digits.insert(digits.size() - 2, ".");
        t = (c < 0 ? "-" : "") + digits;
        if (t.size() < 12) t.insert(0, 12 - t.size(), ' ');
        return t;
      }
      case 1:  // a running total
        // One decimal here against two in the amounts makes the operands' scales differ, so one of
        // them has to be scaled up.
        return std::to_string(cents(random) % 100000) + "." + std::to_string(letter(random) % 10);
      case 2:
        // Signs and points can fall anywhere, so many of these texts are not numbers and must read
        // as zero on both paths.
        for (size_t k = length(random); k > 0; --k) t += alphabet[letter(random)];
        return t;
      case 3: {  // near the limit, with up to three decimals
        t = std::to_string(large(random));
        size_t point = letter(random) % 4;
        if (point > 0) t.insert(t.size() - point, ".");
        return (letter(random) % 2 ? "-" : "") + t;
      }
      default:
        // At most five characters, often none, which makes empty texts, lone signs and lone points
        // frequent.
        for (size_t k = length(random) % 6; k > 0; --k) t += "0 -.9x"[letter(random) % 6];
        return t;
    }
  };
  // 0 and 9 are no known operation, so the result is the first operand rounded; like multiply,
  // they are left to the general routine.
  const int ops[] = {opAdd, opSubtract, opMultiply, 0, 9};
  for (int i = 0; i < 200000; ++i) {
    std::string first = text(), second = text();
    // Two decimals are used in at least two rounds of three, because the path on 64-bit cents runs
    // for that setting alone.
    int o = ops[op(random)], d = i % 3 == 0 ? decimals(random) : 2;
    std::string quick = second, general = second;
    decimalTextOp(first, quick, o, d);
    decimalTextOpGeneral(first, general, o, d);
    ASSERT_EQ(quick, general) << "\"" << first << "\" \"" << second << "\" op " << o << " decimals "
                              << d;
  }
}

}  // namespace
}  // namespace koral
