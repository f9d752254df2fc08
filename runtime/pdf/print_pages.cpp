// The print stream interpreted byte by byte into the characters of each page.
#include "runtime/pdf/print_pages.h"

#include <algorithm>
#include <cmath>

#include "runtime/codepage437.h"

namespace koral::rt::pdf {

namespace {

// One Carriage walks the stream once, holding the print position (line, x in points, pitch) and
// the page being filled. Control bytes move that position or change the pitch, and printing bytes
// are stored with it. Finished pages go into the caller's vector, held by reference, so it must
// outlive the Carriage.
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kFormFeed = '\x0c';
constexpr char kCompressed = '\x0f';
constexpr char kNormal = '\x12';
constexpr char kTab = '\t';
constexpr char kEscape = '\x1b';
constexpr int kTabStop = 8;

class Carriage {
 public:
  explicit Carriage(std::vector<PrintedPage>& pages) : pages_(pages) {}

  void feed(std::string_view stream) {
    for (size_t i = 0; i < stream.size(); ++i) {
      char b = stream[i];
      switch (b) {
        case kCarriageReturn:
          x_ = 0;
          break;
        case kLineFeed:
          ++streamLine_;
          lineFeed();
          break;
        case kFormFeed:
          endPage();
          break;
        case kCompressed:
          pitch_ = kCompressedPitch;
          break;
        case kNormal:
          pitch_ = kNormalPitch;
          break;
        case kTab:
          tab();
          break;
        case kEscape:
          ++i;  // the command byte is not printed either
          break;
        default:
          if (static_cast<unsigned char>(b) >= 0x20 && b != '\x7f')
            character(cp437Char(static_cast<unsigned char>(b)));
          break;
      }
    }
    endPage();
  }

 private:
  void lineFeed() {
    x_ = 0;
    if (++line_ == kFormLines) endPage();
  }

  void endPage() {
    // Blank pages are dropped here. The pitch and the stream line count are not reset, so
    // compressed print carries over to the next page.
    if (!page_.chars.empty()) pages_.push_back(std::move(page_));
    page_ = PrintedPage{};
    line_ = 0;
    x_ = 0;
  }

  void tab() {
    // At x_ 21.6 in normal pitch the column is 3, so the tab goes to column 8, 57.6 points. The
    // small addition keeps a sum just under a whole column from being floored one too low.
    long column = std::lround(std::floor(x_ / pitch_ + 1e-9));
    x_ = static_cast<double>((column / kTabStop + 1) * kTabStop) * pitch_;
  }

  void character(char32_t ch) {
    // At 7.2 points the 160th character ends exactly at 1152 and stays; the 161st wraps.
    if (x_ + pitch_ > kLongestLine + 1e-9) lineFeed();
    if (ch != U' ' && ch != U'\u00a0') {
      if (page_.chars.empty()) page_.firstStreamLine = streamLine_;
      page_.chars.push_back({line_, x_, pitch_, ch});
      page_.width = std::max(page_.width, x_ + pitch_);
    }
    x_ += pitch_;
  }

  std::vector<PrintedPage>& pages_;
  PrintedPage page_;
  int line_ = 0;
  double x_ = 0;
  double pitch_ = kNormalPitch;
  int streamLine_ = 1;
};

}  // namespace

std::vector<PrintedPage> printedPages(std::string_view stream) {
  std::vector<PrintedPage> pages;
  Carriage(pages).feed(stream);
  return pages;
}

}  // namespace koral::rt::pdf
