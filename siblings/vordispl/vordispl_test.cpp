// The report viewer: lines of a report file, paging and sideways scrolling, and a
// scripted run through koral run.
#include "siblings/vordispl/vordispl.h"

#include <gtest/gtest.h>

#include "tools/koral/tool_test_support.h"

namespace koral::vordispl {
namespace {

// Tests the viewer from its parts up to a whole run: cutting bytes into lines, moving the window
// by keys, wording the position, and a scripted session whose screen log is taken apart. The keys
// must match the viewer's own, which sit in its unnamed namespace. The Pager tests send several
// keys to one window, so each expected value builds on the keys before it.
const rt::Key kPgUp{'\0', 73}, kPgDn{'\0', 81}, kHome{'\0', 71}, kEnd{'\0', 79};
const rt::Key kLeft{'\0', 75}, kRight{'\0', 77};

std::vector<std::string> numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::string trimmed(std::string s) {
  // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(ReportLines, ControlCharactersDroppedFormFeedBreaks) {
  // The literal is split because "\x0fa" would be read as one longer hex number. The form feed
  // after b's newline adds no empty line.
  EXPECT_EQ(reportLines("\x0f"
                        "a\r\nb\x12\n\fc\n"),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(reportLines("x\fy"), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(reportLines("").empty());
}

TEST(Pager, PagesAndStopsAtTheEnds) {
  Pager pager(numbered(50));
  struct Step {
    rt::Key key;
    int top;
    bool moved;
  } steps[] = {{kPgUp, 0, false}, {kPgDn, 23, true}, {kPgDn, 27, true}, {kPgDn, 27, false},
               {kHome, 0, true},  {kEnd, 27, true},  {kPgUp, 4, true}};
  for (const auto& s : steps) {
    EXPECT_EQ(pager.handle(s.key), s.moved);
    EXPECT_EQ(pager.top(), s.top);
  }
  EXPECT_EQ(trimmed(pager.row(1)), "line 5");
  EXPECT_EQ(pager.row(1).size(), 80u);
}

TEST(Pager, WideLinesScrollSideways) {
  // The widest line has 80 + 13 = 93 characters, so the window can go 93 - 80 = 13 columns right:
  // the first step gives 10, the second stops at 13. By then "short" lies wholly to the left and
  // its row is blank.
  Pager pager({std::string(80, 'a') + "0123456789xyz", "short"});
  EXPECT_FALSE(pager.handle(kLeft));
  EXPECT_TRUE(pager.handle(kRight));
  EXPECT_EQ(pager.left(), 10);
  EXPECT_EQ(trimmed(pager.row(1)), std::string(70, 'a') + "0123456789");
  EXPECT_TRUE(pager.handle(kRight));
  EXPECT_EQ(pager.left(), 13);  // no further than the widest line's end
  EXPECT_EQ(trimmed(pager.row(2)), "");
  EXPECT_FALSE(pager.handle(kRight));
}

TEST(Pager, PositionTextNamesTheLinesAndColumnsShown) {
  struct Case {
    const char* label;
    int lines;
    std::vector<rt::Key> keys;
    const char* text;
  } cases[] = {
      {"first page", 50, {}, "Lines 1-23 of 50"},
      {"last page", 50, {kEnd}, "Lines 28-50 of 50"},
      {"shorter than a page", 5, {}, "Lines 1-5 of 5"},
      {"empty report", 0, {}, "Lines 0-0 of 0"},
      {"scrolled sideways", 30, {kRight, kPgDn}, "Lines 8-30 of 30, columns 11-90"},
      {"a long report", 123456, {kEnd}, "Lines 123434-123456 of 123456"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = numbered(c.lines);
    // Widens the first line to 6 + 100 = 106 characters, so that the right arrow has room to move;
    // the numbered lines alone would fit on the screen.
    if (!lines.empty()) lines[0] += std::string(100, 'w');
    Pager pager(lines);
    for (const rt::Key& k : c.keys) pager.handle(k);
    EXPECT_EQ(positionText(pager), c.text) << c.label;
  }
}

TEST(VordisplRun, PagesTheReportFileThenGoesOn) {
  using tool::test::koral;
  tool::test::ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  std::string report;
  for (const auto& l : numbered(30)) report += l + "\r\n";
  tool::test::writeFile(dir + "/REPORT.001", report);
  std::string screens = scratch.file("screens");
  auto r = koral({"run", dir, "VORDISPL", "--keys", "{PGDN}{ESC}", "--screen", screens, "--set",
                  "nextProgram=KORMENU"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "chain: VORDISPL KORMENU");
  std::string log = tool::test::readFile(screens);
  // In the log a row of 80 equals signs parts one screen from the next.
  std::string separator = std::string(80, '=') + "\n";
  size_t second = log.find(separator);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(log.substr(0, 7), "line 1\n");
  EXPECT_EQ(log.substr(second + separator.size(), 7), "line 8\n");
  // The status lines of the second screen (rows 24 and 25), whole.
  std::string screen = log.substr(second + separator.size());
  screen = screen.substr(0, screen.find(separator));
  std::vector<std::string> rows;
  // Takes each newline as the end of a row. The count of 25 is asserted before indexing, and
  // rows[23] is then screen row 24.
  for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(screen.substr(at, end - at));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[23], "Lines 8-30 of 30");
  EXPECT_EQ(rows[24], "PgUp PgDn Home End, arrows to scroll, Esc to return.");
}

}  // namespace
}  // namespace koral::vordispl
