// Word wrapping: lines break at blanks, never inside a word that fits on a line.
#include "runtime/text_wrap.h"

#include <gtest/gtest.h>

namespace koral::rt {
namespace {

using Lines = std::vector<std::string>;

// Each row pairs a text and a width with the exact lines expected, so a stray blank or an extra
// empty line fails too. Widths 9 and 8 sit on either side of the limit: "two words" takes 3 + 1 +
// 5 = 9 characters.
TEST(WrapWords, BreaksAtBlanksWithinTheWidth) {
  struct Case {
    const char* label;
    const char* text;
    int width;
    Lines lines;
  } cases[] = {
      {"fits", "two words", 20, {"two words"}},
      {"exactly the width", "two words", 9, {"two words"}},
      {"one short", "two words", 8, {"two", "words"}},
      {"blanks run together", "  a   b  ", 10, {"a b"}},
      {"a word longer than a line is cut", "ab abcdefgh c", 3, {"ab", "abc", "def", "gh", "c"}},
      {"width 1", "ab c", 1, {"a", "b", "c"}},
      {"width below 1 counts as 1", "ab", 0, {"a", "b"}},
      {"empty", "", 5, {}},
      {"only blanks", "   ", 5, {}},
      {"the too-small-terminal request at 20 columns",
       "Please enlarge this window to at least 80 columns by 25 rows (now 70 by 20), or press "
       "Esc to end the program.",
       20,
       {"Please enlarge this", "window to at least", "80 columns by 25", "rows (now 70 by 20),",
        "or press Esc to end", "the program."}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the label is needed to tell which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(wrapWords(c.text, c.width), c.lines) << c.label;
}

}  // namespace
}  // namespace koral::rt
