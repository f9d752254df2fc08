// The report viewer: reading the report file, the paging window and the key loop.
#include "siblings/vordispl/vordispl.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/screen.h"
#include "runtime/rtm.h"

namespace koral::vordispl {

namespace {

// Cuts the report's bytes into lines, keeps a window over them in a Pager and paints that window
// with two status lines below it. run() reads the file, draws once and then loops on keys, drawing
// again only when handle() reports a move and beeping otherwise. The Pager does not touch the
// screen itself, so its rows and position can be worked out without a console. Leaving the viewer
// means chaining to another program, so goOn() does not return.
constexpr int kSideStep = 10;
const rt::Key kPgUp{'\0', 73}, kPgDn{'\0', 81}, kHome{'\0', 71}, kEnd{'\0', 79};
const rt::Key kUp{'\0', 72}, kDown{'\0', 80}, kLeft{'\0', 75}, kRight{'\0', 77};
const rt::Key kEsc = "\x1b";

std::string readReport(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void draw(const Pager& pager) {
  rt::Console& con = rt::Console::get();
  const ScreenContext& sc = screenContext();
  con.color(sc.textFg, sc.textBg);
  // row() pads to the full width, so each print covers what the page before left there and no
  // clearing is needed.
  for (int r = 1; r <= kTextRows; ++r) {
    con.locate(r, 1);
    con.print(pager.row(r));
  }
  clearStatusLines();
  rt::messageLine(24, positionText(pager), sc.statusFg, sc.statusBg);
  rt::messageLine(25, "PgUp PgDn Home End, arrows to scroll, Esc to return.", sc.statusFg,
                  sc.statusBg);
}

[[noreturn]] void goOn(Program& p) {
  const std::string& next = p.cb.nextProgram;
  // A nextProgram naming the viewer itself would bring it up again after Esc, so it leads to the
  // menu, as an empty one does.
  if (next.empty() || next == "VORDISPL") p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.nextProgram);
}

}  // namespace

std::vector<std::string> reportLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  // True once the line has a character to show. A newline ends even a blank line, a form feed only
  // an open one: "b\n\fc" gives b and c with no blank line between.
  bool open = false;
  for (char c : bytes) {
    if (c == '\n' || c == '\f') {
      if (c == '\n' || open) lines.push_back(line);
      line.clear();
      open = false;
    } else if (static_cast<unsigned char>(c) >= 32) {
      // Without the cast in the test above, bytes from 128 up could count as negative and be
      // dropped.
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

std::string positionText(const Pager& pager) {
  int count = pager.lineCount();
  int last = std::min(count, pager.top() + kTextRows);
  std::string where = "Lines " + std::to_string(count ? pager.top() + 1 : 0) + "-" +
                      std::to_string(last) + " of " + std::to_string(count);
  if (pager.left() > 0)
    where += ", columns " + std::to_string(pager.left() + 1) + "-" +
             std::to_string(pager.left() + rt::kCols);
  return where;
}

Pager::Pager(std::vector<std::string> lines) : lines_(std::move(lines)) {
  // Measures lines_, since the parameter has been moved from.
  for (const auto& l : lines_) width_ = std::max(width_, static_cast<int>(l.size()));
}

// The highest top that still fills the window: 50 lines give 27, and 23 or fewer give 0.
int Pager::lastTop() const { return std::max(0, lineCount() - kTextRows); }
int Pager::lastLeft() const { return std::max(0, width_ - rt::kCols); }

bool Pager::handle(const rt::Key& key) {
  // A key that is not listed and a move stopped at the edge both leave the values equal, and so
  // return false. Home also goes back to the first column; End keeps the column.
  int top = top_, left = left_;
  if (key == kPgDn)
    top = std::min(lastTop(), top_ + kTextRows);
  else if (key == kPgUp)
    top = std::max(0, top_ - kTextRows);
  else if (key == kHome)
    top = 0, left = 0;
  else if (key == kEnd)
    top = lastTop();
  else if (key == kDown)
    top = std::min(lastTop(), top_ + 1);
  else if (key == kUp)
    top = std::max(0, top_ - 1);
  else if (key == kRight)
    left = std::min(lastLeft(), left_ + kSideStep);
  else if (key == kLeft)
    left = std::max(0, left_ - kSideStep);
  bool moved = top != top_ || left != left_;
  top_ = top;
  left_ = left;
  return moved;
}

std::string Pager::row(int screenRow) const {
  // Rows past the last line come out blank. The test of left_ against the line's length also keeps
  // substr from throwing on a line shorter than the scroll.
  size_t index = static_cast<size_t>(top_ + screenRow - 1);
  std::string text;
  if (index < lines_.size() && static_cast<size_t>(left_) < lines_[index].size())
    text = lines_[index].substr(static_cast<size_t>(left_), rt::kCols);
  text.resize(rt::kCols, ' ');
  return text;
}

void run(Program& p) {
  bool found = false;
  std::string bytes = readReport(p.path("REPORT." + p.companyCode), found);
  clearScreen();
  if (!found) {
    showStatusMessage("There is no report to show.  Press any key to return.");
    waitKey();
    goOn(p);
  }
  Pager pager(reportLines(bytes));
  draw(pager);
  for (;;) {
    rt::Key key = waitKey();
    if (key == kEsc) goOn(p);
    if (pager.handle(key))
      draw(pager);
    else
      rt::Console::get().beep();
  }
}

void abortToMenu(Program& p) {
  if (p.abortCount > 1) cannotRecover();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::vordispl
