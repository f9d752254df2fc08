// The number readers over garbage: the run time's VAL (val), a record field's number
// (rec::number) and the month-end reports' decimal texts read blanks, empty texts and
// texts that are no number as zero, and a number followed by junk as its number.
#include <gtest/gtest.h>

#include <string>

#include "common/numbers.h"
#include "programs/monreports/decimal_text.h"
#include "records/layout.h"

namespace koral {
namespace {

using namespace std::string_literals;

// Checks three readers of numbers against tables of labelled texts, one table per test. The first
// two tests share this row type and compare doubles, while the third adds two texts and compares
// the resulting text. Each row stands alone, and its label is what a failure prints.
struct ValCase {
  const char* label;
  // A std::string, since a plain C string would end at the first NUL of the rows that hold NUL
  // bytes.
  std::string text;
  // Compared exactly, without a tolerance; a result of -0.0 still equals the 0 expected for "-0".
  double expected;
};

TEST(GarbageNumbers, ValReadsGarbageAsTheBlankAndZeroRulesSay) {
  // The digits after the NUL stand in a literal of their own, because "\012" in one piece would be
  // a single octal escape, a newline.
  const ValCase cases[] = {
      {"empty", "", 0},
      {"blanks", "        ", 0},
      {"letters", "ABC", 0},
      {"lone minus", "-", 0},
      {"lone point", ".", 0},
      {"minus point", "-.", 0},
      {"double minus", "--5", 0},
      {"plus only", "+", 0},
      {"NUL bytes", "\0\0\0\0"s, 0},
      {"0xFF bytes", "\xff\xff\xff", 0},
      {"NUL before digits",
       "\0"
       "12"s,
       0},
      {"overflow text", "OVERFLOW", 0},
      {"beyond a double", "1e400", 0},
      {"far beyond, negative", "-9D9999", 0},
      {"number then letters", "12A.5", 12},
      {"second point ends it", "1.2.3", 1.2},
      {"blanks inside ignored", " 5 5", 55},
      {"comma ends it", "1,000.00", 1},
      {"dollar sign", "$12", 0},
      {"brackets", "(5.00)", 0},
      {"exponent without digits", "9e", 9},
      {"minus zero", "-0", 0},
      {"month 13 as text", "13", 13},
  };
  for (const auto& c : cases) EXPECT_EQ(val(c.text), c.expected) << c.label;
}

TEST(GarbageNumbers, RecordFieldsReadGarbageAsZero) {
  // The field covers offsets 2 to 7, so "xx 12.50yy" yields " 12.50" and reads as 12.5. The x and
  // y around it belong to no field, and the text "xx" ends before the field begins.
  const rec::Field amount{"amount", 2, 6};
  const ValCase cases[] = {
      {"blank field", "xx      yy", 0},
      {"record too short", "xx", 0},
      {"letters", "xxABCDEFyy", 0},
      {"NUL bytes", "xx\0\0\0\0\0\0yy"s, 0},
      {"0xFF bytes", "xx\xff\xff\xff\xff\xff\xffyy", 0},
      {"lone minus", "xx    - yy", 0},
      {"right-justified amount", "xx 12.50yy", 12.5},
  };
  for (const auto& c : cases) EXPECT_EQ(rec::number(c.text, amount), c.expected) << c.label;
}

struct DecimalCase {
  const char* label;
  std::string first, second, expected;
};

TEST(GarbageNumbers, DecimalTextsReadGarbageAsZero) {
  const DecimalCase cases[] = {
      {"both empty", "", "", "0.00"},
      {"blanks", "      ", "1.00", "1.00"},
      {"overflow text", "OVERFLOW", "2.50", "2.50"},
      {"overflow in the second", "2.50", "OVERFLOW", "2.50"},
      {"letters", "ABC", "1.00", "1.00"},
      {"lone minus", "-", "1.00", "1.00"},
      {"lone point", ".", "1.00", "1.00"},
      {"double minus", "--5", "1.00", "1.00"},
      {"NUL bytes", "\0\0\0"s, "1.00", "1.00"},
      {"0xFF bytes", "\xff\xff", "1.00", "1.00"},
      {"huge digit run overflows", std::string(40, '9'), "0", "OVERFLOW"},
  };
  for (const auto& c : cases) {
    // decimalTextOp leaves its result in the second operand, so the constant row's text is copied
    // first. "OVERFLOW" plus "2.50" must leave "2.50" here.
    std::string second = c.second;
    decimalTextOp(c.first, second, opAdd, 2);
    EXPECT_EQ(second, c.expected) << c.label;
  }
}

}  // namespace
}  // namespace koral
