// Pictures: the field kinds, rounding, overflow, running out of values and restarting.
#include "common/picture.h"

#include <gtest/gtest.h>

#include "runtime/runtime_error.h"

namespace koral {
namespace {

struct Case {
  const char* label;
  const char* picture;
  std::vector<PictureValue> values;
  std::string expected;
};

TEST(Picture, Table) {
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

TEST(Picture, HeadingPicture) {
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

}  // namespace
}  // namespace koral
