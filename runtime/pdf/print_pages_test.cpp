// The print stream laid out on pages: a table of streams with the pages and lines they
// must give, then the placing of characters of both pitches, line wrapping and the
// stream line each page starts on.
#include "runtime/pdf/print_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "runtime/codepage437.h"

namespace koral::rt::pdf {
namespace {

// A page as text: each character at its column (x over its width), lines from 0.
std::vector<std::string> pageText(const PrintedPage& page) {
  std::map<int, std::map<long, char32_t>> lines;
  int last = -1;
  for (const PrintedChar& c : page.chars) {
    lines[c.line][std::lround(c.x / c.advance)] = c.ch;
    last = std::max(last, c.line);
  }
  std::vector<std::string> text(static_cast<size_t>(last + 1));
  for (auto& [line, chars] : lines) {
    std::string& t = text[static_cast<size_t>(line)];
    long column = 0;
    for (auto& [at, ch] : chars) {
      for (; column < at; ++column) t += ' ';
      appendUtf8(t, ch);
      ++column;
    }
  }
  return text;
}

std::string numberedLines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "L" + std::to_string(i) + "\r\n";
  return s;
}

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("L" + std::to_string(i));
  return v;
}

struct Case {
  const char* label;
  std::string stream;
  std::vector<std::vector<std::string>> pages;
};

TEST(PrintedPages, StreamsGiveTheirPages) {
  std::vector<std::string> full = numbered(1, 66);
  const Case cases[] = {
      {"empty stream", "", {}},
      {"only controls and blanks", "\x0f\r\n   \r\n\x12\x0c\r\n", {}},
      {"form feed starts a page",
       "A\r\n\x0c"
       "B\r\n",
       {{"A"}, {"B"}}},
      {"no form feed at the end", "A\r\nB", {{"A", "B"}}},
      {"form feed and line end at the end make no blank page", "A\r\n\x12\x0c\r\n", {{"A"}}},
      {"form feeds in a row or first print no blank page",
       "\x0c\x0c"
       "A\x0c\x0c",
       {{"A"}}},
      {"blank lines keep their place", "\r\n\r\nA\r\n\r\nB", {{"", "", "A", "", "B"}}},
      {"line feed alone goes back to the left edge", "AB\nC", {{"AB", "C"}}},
      {"text after a form feed starts the next page at the top",
       "A\x0c"
       "B",
       {{"A"}, {"B"}}},
      {"66 lines fill a page, the 67th starts the next", numberedLines(1, 67), {full, {"L67"}}},
      {"tab goes on to the next multiple of eight",
       "A\tB\tC\r\n12345678\tD",
       {{"A       B       C", "12345678        D"}}},
      {"control bytes are not printed",
       std::string("A\x01\x07"
                   "B\x1b"
                   "EC\x7f"
                   "D",
                   10) +
           std::string(1, '\0') + "E",
       {{"ABCDE"}}},
      {"code page 437", "\xc9\xcd\xbb caf\x82 \xe9 \xb0\xdb", {{"╔═╗ café Θ ░█"}}},
      {"the last byte is a blank, not printed",
       "A\xff"
       "B",
       {{"A B"}}},
  };
  for (const Case& c : cases) {
    std::vector<PrintedPage> pages = printedPages(c.stream);
    std::vector<std::vector<std::string>> got;
    for (const PrintedPage& p : pages) got.push_back(pageText(p));
    EXPECT_EQ(got, c.pages) << c.label;
  }
}

TEST(PrintedPages, CompressedAndNormalPrintAndTheirWidths) {
  std::vector<PrintedPage> pages = printedPages(
      "\x0f"
      "AB\x12"
      "CD\r\n\x0fXY\r\n");
  ASSERT_EQ(pages.size(), 1u);
  const auto& c = pages[0].chars;
  ASSERT_EQ(c.size(), 6u);
  const double at[] = {0, 4.2, 8.4, 15.6, 0, 4.2};
  const double widths[] = {4.2, 4.2, 7.2, 7.2, 4.2, 4.2};
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_NEAR(c[i].x, at[i], 1e-9) << i;
    EXPECT_NEAR(c[i].advance, widths[i], 1e-9) << i;
  }
  EXPECT_NEAR(pages[0].width, 22.8, 1e-9);
  // 132 compressed columns are narrower than the 8-inch line, 80 normal ones fill it.
  EXPECT_LT(132 * kCompressedPitch, kLineWidth);
  EXPECT_DOUBLE_EQ(80 * kNormalPitch, kLineWidth);
}

TEST(PrintedPages, OverprintAndTooLongLines) {
  std::vector<PrintedPage> over = printedPages("AB\rC");
  ASSERT_EQ(over.size(), 1u);
  ASSERT_EQ(over[0].chars.size(), 3u);
  EXPECT_EQ(over[0].chars[2].ch, U'C');
  EXPECT_DOUBLE_EQ(over[0].chars[2].x, 0);
  // A line longer than twice the 8-inch line goes on on the next line.
  std::vector<PrintedPage> wrapped = printedPages(std::string(161, 'x'));
  ASSERT_EQ(wrapped.size(), 1u);
  EXPECT_EQ(pageText(wrapped[0]), (std::vector<std::string>{std::string(160, 'x'), "x"}));
}

TEST(PrintedPages, EachPageKnowsTheStreamLineItStartsOn) {
  std::vector<PrintedPage> pages =
      printedPages("\x0f\r\nTITLE\r\n\x0c\r\n\x0f\r\nSECOND\r\n" + numberedLines(1, 70));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].firstStreamLine, 2);
  EXPECT_EQ(pages[1].firstStreamLine, 5);
  // SECOND is line 3 of its page: the 66 lines end with L63 on stream line 68.
  EXPECT_EQ(pages[2].firstStreamLine, 69);
  EXPECT_EQ(pageText(pages[2]).front(), "L64");
}

}  // namespace
}  // namespace koral::rt::pdf
