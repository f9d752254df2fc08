// A printer's print stream laid out on pages, the way the line printer puts it on its
// form: CR returns to the left edge, LF goes down a line (and back to the left edge),
// FF goes on to the next page, CHR$(15) switches to compressed print and CHR$(18) back
// to normal print, a tab goes on to the next multiple of eight columns; a page that runs
// past the form's 66 lines goes on on the next one. Other control bytes are not printed
// (ESC and the command byte after it included); every other byte is a character of the
// PC's character set. Pages on which nothing was printed are left out.
#pragma once

#include <string_view>
#include <vector>

namespace koral::rt::pdf {

inline constexpr int kFormLines = 66;                       // an 11-inch form at 6 lines per inch
inline constexpr double kNormalPitch = 72.0 / 10;           // points per character at 10 cpi
inline constexpr double kCompressedPitch = 72.0 * 7 / 120;  // 17.14 cpi
inline constexpr double kLineWidth = 8 * 72.0;              // the 8-inch line of the form
// A line longer than this goes on on the next line, as on a printer's carriage.
inline constexpr double kLongestLine = 2 * kLineWidth;

// One printed character: its line on the page (from 0), where it starts and how wide it
// is, in points from the left edge of the line.
struct PrintedChar {
  int line = 0;
  double x = 0;
  double advance = 0;
  char32_t ch = 0;
};

struct PrintedPage {
  std::vector<PrintedChar> chars;
  int firstStreamLine = 0;  // the stream line (from 1) of the page's first character
  double width = 0;         // the right end of its longest line, points
};

std::vector<PrintedPage> printedPages(std::string_view stream);

}  // namespace koral::rt::pdf
