// Pictures: the field kinds, rounding, overflow, running out of values and restarting.
#include "common/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "runtime/runtime_error.h"

namespace koral {
namespace {

// One picture with its values and the whole line expected from it. The line is compared character
// for character, so blanks used as padding count; the label is only printed when a case fails.
struct Case {
  const char* label;
  const char* picture;
  std::vector<PictureValue> values;
  std::string expected;
};

TEST(Picture, Table) {
  // Rounding is easiest to follow on 999999.995 in "#########,.##": the third decimal is a 5, so
  // the cents round up, the carry runs through every 9 and a seventh whole digit appears.
  // "1,000,000.00" is 12 characters, so one blank fills the width of 13, because the comma and the
  // point in the picture count as places too.
  const Case cases[] = {
      {"half up to two decimals", "###.##", {0.5}, "  0.50"},
      {"negative rounds and keeps sign", "###.##", {-1.234}, " -1.23"},
      {"too wide gets percent", "###.##", {1234.5}, "%1234.50"},
      {"comma groups", "#########,.##", {1234567.891}, " 1,234,567.89"},
      {"comma with small number", "#########,.##", {12.0}, "        12.00"},
      {"comma group boundary", "#########,.##", {999999.995}, " 1,000,000.00"},
      {"text cut", "\\  \\", {"ABCDEFG"}, "ABCD"},
      {"text padded", "\\  \\", {"AB"}, "AB  "},
      {"two-wide text", "\\\\", {"CR"}, "CR"},
      {"two-wide text empty", "\\\\", {""}, "  "},
      {"escapes", "_*_*\\\\", {"AB"}, "**AB"},
      {"escape of underscore and hash", "__ _#", {}, "_ #"},
      {"stops at field without value", "A\\\\B##C###D", {"xy", 5}, "AxyB 5C"},
      {"no values prints up to first field", "Total: ##", {}, "Total: "},
      {"restarts with values left", "[##]", {1, 2, 3}, "[ 1][ 2][ 3]"},
      {"literals after last field", "##!", {7}, " 7!"},
      {"halves away from zero 0.125", "#.##", {0.125}, "0.13"},
      {"halves away from zero -0.125", "##.##", {-0.125}, "-0.13"},
      {"decimal tie survives binary 1.005", "#.##", {1.005}, "1.01"},
      {"decimal tie survives binary 2.675", "#.##", {2.675}, "2.68"},
      {"below tie stays", "#.##", {1.0049}, "1.00"},
      {"integer field rounds", "##", {2.5}, " 3"},
      {"integer field negative half", "###", {-2.5}, " -3"},
      {"zero writes 0", "####", {0}, "   0"},
      {"fraction only gets 0 before point", "#.##", {0.07}, "0.07"},
      {"negative small rounds to minus zero", "###.##", {-0.001}, " -0.00"},
      {"carry into new digit", "##.##", {9.999}, "10.00"},
      {"carry overflows width", "#.##", {9.999}, "%10.00"},
      {"large number", "######.##", {123456.78}, "123456.78"},
      {"page number", "Page ####", {12}, "Page   12"},
      {"decimal text", "#########,.##", {"  -1234567.005"}, "-1,234,567.01"},
      {"decimal text short fraction", "####.##", {"5"}, "   5.00"},
      {"decimal text leading point", "####.##", {".5"}, "   0.50"},
      {"decimal text minus zero", "####.##", {"-0.00"}, "  -0.00"},
      {"overflow text prints zero", "####.##", {"OVERFLOW"}, "   0.00"},
      {"empty text prints zero", "####.##", {""}, "   0.00"},
      {"lone backslash is literal", "a\\b", {}, "a\\b"},
      {"point without decimals is literal", "##.", {3}, " 3."},
      {"comma outside field is literal", "##, ##", {1, 2}, " 1,  2"},
      {"second comma ends field", "#,#,#", {1234, 5}, "%1,234,5"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPicture(c.picture, c.values), c.expected) << c.label;
}

// The number formatting as it was first written (snprintf "%.14e", digits in strings),
// for one numeric field: the reference the formatter is compared with.
namespace reference {

// A number as decimal digits without sign or point. Either string may be empty: 0.07 has an empty
// whole part, and the text "5" has an empty fraction. format() copes with both, so the two readers
// need not fill them in.
struct Decimal {
  bool negative = false;
  std::string whole, fraction;
};

Decimal ofDouble(double x) {
  Decimal d;
  // A negative zero loses its sign here, while -0.001 keeps it and prints as "-0.00" after
  // rounding. ofText() differs on purpose of the table: the text "-0.00" keeps its minus.
  d.negative = std::signbit(x) && x != 0;
  char buffer[64];
  // Fifteen significant digits are what make decimal ties come out as written. The double nearest
  // 1.005 lies slightly below it, but prints as 1.00500000000000, so the third decimal is a true 5
  // and the result is 1.01.
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
  std::string mantissa;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  // How many mantissa digits stand before the point. 1234.5 gives exponent 3, so 4 digits go to
  // the whole part. 0.07 gives exponent -2, so pointAt is -1 and one zero is put before the
  // mantissa, making the fraction "0700...". For 1e300 it exceeds the 15 digits, and zeros fill up
  // the whole part.
  int pointAt = exponent + 1;
  if (pointAt <= 0) {
    d.fraction = std::string(static_cast<size_t>(-pointAt), '0') + mantissa;
  } else if (static_cast<size_t>(pointAt) >= mantissa.size()) {
    d.whole = mantissa + std::string(pointAt - mantissa.size(), '0');
  } else {
    d.whole = mantissa.substr(0, pointAt);
    d.fraction = mantissa.substr(pointAt);
  }
  return d;
}

// Accepts blanks, one minus, digits with at most one point, and blanks again. The text must be
// used up to its end and hold at least one digit, so ".5" and "5." are numbers while "-", "." and
// "1-2" are not.
Decimal ofText(const std::string& t) {
  Decimal d;
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  bool negative = i < n && t[i] == '-';
  if (negative) ++i;
  size_t start = i;
  while (i < n && t[i] >= '0' && t[i] <= '9') d.whole += t[i++];
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') d.fraction += t[i++];
  }
  size_t digitsEnd = i;
  while (i < n && t[i] == ' ') ++i;
  // A refused text gives an empty Decimal, which also drops a minus already read: "-5x" prints as
  // plain zero, not as minus zero.
  if (i != n || d.whole.size() + d.fraction.size() == 0 || digitsEnd == start) return {};
  d.negative = negative;
  return d;
}

// Rounds half away from zero on the digits alone, then groups, signs and pads. The sign plays no
// part in rounding, which is why -2.5 becomes -3 in a field without decimals.
std::string format(Decimal d, size_t width, int decimals, bool comma) {
  size_t keep = static_cast<size_t>(decimals);
  // The deciding digit has to be read before the resize below cuts it off. The same resize adds
  // zeros to a fraction that is too short, so "5" becomes 5.00.
  bool up = d.fraction.size() > keep && d.fraction[keep] >= '5';
  d.fraction.resize(keep, '0');
  if (up) {
    // Whole part and fraction are joined so that a carry can cross the point. 9.999 with two
    // decimals is "999" plus a carry: the nines turn to "000", k reaches 0 and a 1 goes in front.
    // The split is then counted from the right, since "1000" is one digit longer, giving "10" and
    // "00". An empty string, as from 0.5 without decimals, becomes "1" the same way.
    std::string digits = d.whole + d.fraction;
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
    d.whole = digits.substr(0, digits.size() - keep);
    d.fraction = digits.substr(digits.size() - keep);
  }
  // Leading zeros go before the commas are placed, as they would otherwise be counted in the
  // groups. A whole part that is empty or all zeros still prints one 0.
  size_t first = d.whole.find_first_not_of('0');
  std::string whole = first == std::string::npos ? "0" : d.whole.substr(first);
  // Working from the right keeps the positions still to come valid after each insertion: 1234567
  // becomes 1234,567 and then 1,234,567.
  if (comma)
    for (size_t k = whole.size(); k > 3; k -= 3) whole.insert(k - 3, ",");
  // The minus takes a place of the width like a digit does. A text that does not fit is printed in
  // full after a percent sign, so 1234.5 in a field of 6 gives the 8 characters "%1234.50".
  std::string text = (d.negative ? "-" : "") + whole;
  if (decimals > 0) text += "." + d.fraction;
  if (text.size() > width) return "%" + text;
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace reference

// A picture with its measurements written out by hand, because the reference does not read
// pictures. The width counts every character of the field, commas and point included; a wrong
// entry here makes the comparison fail even when the formatter is right.
struct NumericField {
  const char* picture;
  size_t width;
  int decimals;
  bool comma;
};
constexpr NumericField kFields[] = {
    {"#", 1, 0, false},          {"####", 4, 0, false},      {"###.##", 6, 2, false},
    {"####.##", 7, 2, false},    {"######.##", 9, 2, false}, {"#########,.##", 13, 2, true},
    {"##,###.###", 10, 3, true}, {"#.#", 3, 1, false},
};

// Doubles of every kind the reports print (cents, sums of cents, hours, ties, huge and
// tiny values) give the reference's text in every field.
TEST(Picture, NumbersAsTheFirstFormatterWroteThem) {
  // The fixed seed repeats the same values from run to run, so a mismatch can be reproduced.
  std::mt19937_64 random(20240329);
  std::uniform_int_distribution<int64_t> cents(-10000000000LL, 10000000000LL);
  std::uniform_int_distribution<int> small(0, 2000), kind(0, 5), exponent(-30, 30);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 100000; ++i) {
    double x = 0;
    switch (kind(random)) {
      case 0:
        x = static_cast<double>(cents(random)) / 100;
        break;
      case 1:
        x = static_cast<double>(small(random)) / 1000 - 1;
        break;  // ties at x.xx5
      case 2: {
        // Adds 1 to 20 amounts one by one, so that the sum carries the small binary errors a
        // running total collects.
        for (int k = small(random) % 20; k >= 0; --k) x += static_cast<double>(small(random)) / 100;
        break;
      }
      case 3:
        x = unit(random) * std::pow(10.0, exponent(random));
        break;
      case 4:
        // Quarters from -250 to 250 are exact in binary, so .25 and .75 are true ties for a field
        // with one decimal.
        x = static_cast<double>(small(random)) * 0.25 - 250;
        break;
      default:
        // Eighths are exact as well, and an odd number of them ends in a 5 at the third decimal, a
        // true tie for two decimals.
        x = static_cast<double>(cents(random) % 1000) / 8;
        break;
    }
    for (const NumericField& f : kFields)
      ASSERT_EQ(formatPicture(f.picture, {x}),
                reference::format(reference::ofDouble(x), f.width, f.decimals, f.comma))
          << f.picture << " " << x;
  }
  // The edges that random draws are unlikely to hit: both zeros, the smallest positive double,
  // numbers of 301 digits and a carry through every digit.
  for (double x : {0.0, -0.0, 1e300, -1e300, 5e-324, 0.005, -0.005, 999999.995, 0.125})
    for (const NumericField& f : kFields)
      EXPECT_EQ(formatPicture(f.picture, {x}),
                reference::format(reference::ofDouble(x), f.width, f.decimals, f.comma))
          << f.picture << " " << x;
}

// Decimal texts, well formed or not, give the reference's text in every field.
TEST(Picture, TextsAsTheFirstFormatterReadThem) {
  std::mt19937 random(7);
  // The 9 and the minus stand in the alphabet twice, which makes carries and misplaced signs more
  // frequent than an even draw would.
  const std::string alphabet = "0123456789 .-9-x";
  std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1), length(0, 16);
  std::uniform_int_distribution<int64_t> cents(-100000000000LL, 100000000000LL);
  for (int i = 0; i < 60000; ++i) {
    std::string t;
    if (i % 2 == 0) {
      int64_t c = cents(random);
      char buffer[40];
      // The sign is written apart from the digits because -5 / 100 is 0 in integers and would lose
      // the minus; -5 has to come out as "-0.05".
      std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", c < 0 ? "-" : "",
                    static_cast<long long>(std::llabs(c) / 100),
                    static_cast<long long>(std::llabs(c) % 100));
      t = std::string(length(random) % 4, ' ') + buffer;
    } else {
      for (size_t k = length(random); k > 0; --k) t += alphabet[letter(random)];
    }
    for (const NumericField& f : kFields)
      ASSERT_EQ(formatPicture(f.picture, {t}),
                reference::format(reference::ofText(t), f.width, f.decimals, f.comma))
          << f.picture << " \"" << t << "\"";
  }
}

TEST(Picture, HeadingPicture) {
  // The first field is 7 wide, the two backslashes included, so the trailing blank of "05JAN24 "
  // is cut off. The page number is given as an integer.
  std::string picture = "\\     \\  \\   \\" + std::string(5, ' ') + "Page ####";
  EXPECT_EQ(formatPicture(picture, {"05JAN24 ", "09:30", 3}), "05JAN24  09:30     Page    3");
}

TEST(Picture, BadValuesAreRunTimeErrors) {
  try {
    formatPicture("\\  \\", {1.5});
    ADD_FAILURE() << "number in text field accepted";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.number, rt::kTypeMismatch);
  }
  try {
    formatPicture("no fields", {1.5});
    ADD_FAILURE() << "values without fields accepted";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.number, rt::kIllegalFunctionCall);
  }
  EXPECT_EQ(formatPicture("no fields", {}), "no fields");
}

// A hundredths value as its decimal text, as a report's total holds it.
std::string centsText(int64_t c) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", c < 0 ? "-" : "",
                static_cast<long long>(std::llabs(c) / 100),
                static_cast<long long>(std::llabs(c) % 100));
  return buffer;
}

// A value of a PictureLine: a text, or hundredths.
struct LineValue {
  bool isText;
  std::string text;
  int64_t cents = 0;
};
LineValue T(std::string t) { return {true, std::move(t)}; }
LineValue C(int64_t c) { return {false, "", c}; }

// PictureLine writes what formatPicture writes for the same values, hundredths given as
// their decimal texts, and a line ends as formatPicture's does: twice over, as the buffer
// is reused.
TEST(Picture, LineWrittenValueByValue) {
  struct L {
    const char* label;
    const char* picture;
    std::vector<LineValue> values;
  };
  const std::string detail = std::string(16, ' ') + "\\     \\   \\  \\   \\   \\" +
                             std::string(10, ' ') + "#########,.##   #########,.##";
  // The values go through the picture again when it has fewer fields: 250, -250 and 249 in "####"
  // make one line of three fields, 3, -3 and 2. The most negative amount stops one short of
  // INT64_MIN, whose absolute value does not fit the type that centsText() takes it in.
  const L lines[] = {
      {"a detail line", detail.c_str(), {T("1100000"), T("0101"), T("10001"), C(125000), C(0)}},
      {"texts cut and padded", detail.c_str(), {T("12345678"), T(""), T("9"), C(-5), C(7)}},
      {"texts read as numbers", detail.c_str(), {T("a"), T("b"), T("c"), T(" -1.005"), T("x")}},
      {"commas and minus", "#########,.##|", {C(-123456789)}},
      {"too wide gets percent", "#####.##", {C(-1234567)}},
      {"the widest amounts", "#########,.##", {C(99999999999999)}},
      {"the most negative", "#########,.##", {C(INT64_MIN + 1)}},
      {"no decimals rounds half away", "####", {C(250), C(-250), C(249)}},
      {"one decimal", "###.#", {C(-1255)}},
      {"three decimals", "##.###", {C(1)}},
      {"fewer values stop at the field", "A\\\\B##C##D", {T("xy")}},
      {"more values start the picture again", "[##.##]", {C(1), C(-2), C(300)}},
      {"literals after the last field", "##.##!!", {C(7)}},
      {"no values", "Total: ##", {}},
      {"no fields", "only text", {}},
  };
  for (const L& c : lines) {
    PictureLine line(c.picture);
    std::vector<PictureValue> values;
    // Amounts go to formatPicture as texts, not as doubles, since the largest ones here have more
    // digits than a double keeps.
    for (const LineValue& v : c.values) values.emplace_back(v.isText ? v.text : centsText(v.cents));
    const std::string want = formatPicture(c.picture, values);
    for (int pass = 0; pass < 2; ++pass) {
      for (const LineValue& v : c.values) v.isText ? line.text(v.text) : line.cents(v.cents);
      EXPECT_EQ(line.line(), want) << c.label << ", pass " << pass;
    }
  }
}

// One PictureLine for lines of every shape in turn: each is written over what the line
// before left (a cut line, a wider one, one written past the picture's end).
TEST(Picture, LineAfterLinesOfOtherShapes) {
  const std::string picture = "  \\  \\ ##,###.## | ####.##|";
  const std::vector<LineValue> lines[] = {
      {T("ABCD"), C(123456), C(-5)},
      {T("AB"), C(1234567890), C(7)},  // wider than its field
      {T("ABCDEF"), C(1)},             // one value short
      {T("WXYZ"), C(-99), C(250)},
      {T("Q"), T("12.345"), C(1)},   // a text for a numeric field
      {T("R"), C(1), C(2), T("S")},  // the picture again
      {},
      {T("T"), C(0), C(0)},
  };
  // One object serves all the lines, so their order matters. 12,345,678.90 in a field of 9 takes
  // 14 characters with its percent sign, which moves the rest of that line by 5; the short line
  // and the full one after it must show none of it.
  PictureLine line(picture);
  for (const std::vector<LineValue>& values : lines) {
    std::vector<PictureValue> formatted;
    for (const LineValue& v : values)
      formatted.emplace_back(v.isText ? v.text : centsText(v.cents));
    for (const LineValue& v : values) v.isText ? line.text(v.text) : line.cents(v.cents);
    EXPECT_EQ(line.line(), formatPicture(picture, formatted)) << "after " << values.size();
  }
}

TEST(Picture, LineBadValuesAreRunTimeErrors) {
  PictureLine text("\\  \\");
  try {
    text.cents(150);
    ADD_FAILURE() << "hundredths in a text field accepted";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.number, rt::kTypeMismatch);
  }
  PictureLine none("no fields");
  try {
    none.text("x");
    ADD_FAILURE() << "a value without fields accepted";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.number, rt::kIllegalFunctionCall);
  }
  // The refused value leaves nothing behind: the line is still the bare picture.
  EXPECT_EQ(none.line(), "no fields");
}

}  // namespace
}  // namespace koral
