// The virtual screen both backends draw from, and the choice of backend for the process.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/console_buffer.h"

namespace koral::rt {

namespace {

// Holds the one process console and the exit hook in function-local statics, and implements the
// character grid that printing, scrolling and colours act on. Console::get builds a console from
// the environment unless install has already put one there. Characters and attributes lie in two
// parallel arrays that share one index, and text runs from print through putChar and newLine to
// scrollUp. Changes to cells or cursor end in screenChanged(), the point where a backend learns
// that its display is out of date.
std::unique_ptr<Console>& processConsole() {
  static std::unique_ptr<Console> console;
  return console;
}

}  // namespace

std::function<void()>& consoleExitHook() {
  static std::function<void()> hook;
  return hook;
}

Console& Console::get() {
  auto& console = processConsole();
  if (!console) console = makeConsoleFromEnvironment();
  return *console;
}

void Console::setExitHook(std::function<void()> hook) { consoleExitHook() = std::move(hook); }

void Console::install(std::unique_ptr<Console> console) {
  auto& current = processConsole();
  // The old console lets go of the terminal before it is destroyed by the assignment. Installing
  // null makes the next get() choose a backend again.
  if (current) current->shutdown();
  current = std::move(console);
}

std::unique_ptr<Console> makeConsoleFromEnvironment() {
  const char* script = std::getenv("KORAL_KEYS");
  // A script that is set but empty still selects the headless console.
  if (script == nullptr && isatty(STDIN_FILENO)) return makeTerminalConsole();
  std::vector<ScriptKey> keys;
  std::string error;
  if (!parseKeyScript(script == nullptr ? "" : script, keys, error)) {
    std::fprintf(stderr, "bad keyboard script in KORAL_KEYS: %s\n", error.c_str());
    std::exit(2);
  }
  const char* log = std::getenv("KORAL_SCREEN_LOG");
  return makeHeadlessConsole(std::move(keys), log == nullptr ? "" : log);
}

BufferedConsole::BufferedConsole() {
  cells_.fill(' ');
  attrs_.fill(static_cast<uint8_t>(attributeOf(fg_, bg_)));
}

int BufferedConsole::attributeOf(int fg, int bg) {
  // For example fg 30 on bg 1 gives 128 + 16 + 14 = 158.
  int blink = fg >= 16 ? 128 : 0;
  return blink | ((bg & 7) << 4) | (fg & 15);
}

void BufferedConsole::locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  screenChanged();
}

void BufferedConsole::print(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      newLine();
    } else {
      putChar(c);
    }
  }
  screenChanged();
}

void BufferedConsole::printLine(std::string_view text) {
  print(text);
  newLine();
  screenChanged();
}

void BufferedConsole::putChar(char c) {
  // The wrap waits for the next character: after 80 characters col_ is 81, so a newline then moves
  // down one row, not two, and a full bottom row does not scroll yet.
  if (col_ > kCols) newLine();
  cells_[index(row_, col_)] = c;
  attrs_[index(row_, col_)] = static_cast<uint8_t>(attributeOf(fg_, bg_));
  ++col_;
}

void BufferedConsole::newLine() {
  col_ = 1;
  if (row_ == kRows) {
    scrollUp();
  } else {
    ++row_;
  }
}

void BufferedConsole::scrollUp() {
  // Copying forwards is right for this overlap, since the destination lies before the source.
  std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
  std::copy(attrs_.begin() + kCols, attrs_.end(), attrs_.begin());
  std::fill(cells_.end() - kCols, cells_.end(), ' ');
  std::fill(attrs_.end() - kCols, attrs_.end(), static_cast<uint8_t>(attributeOf(fg_, bg_)));
}

void BufferedConsole::color(int fg, int bg) {
  fg_ = std::clamp(fg, 0, 31);
  bg_ = std::clamp(bg, 0, 7);
}

void BufferedConsole::cls() {
  cells_.fill(' ');
  // The blink bit is dropped, so a cleared screen does not blink even when fg_ is 16 or more.
  attrs_.fill(static_cast<uint8_t>(attributeOf(fg_ & 15, bg_)));
  row_ = 1;
  col_ = 1;
  screenChanged();
}

void BufferedConsole::showCursor(bool visible) {
  cursorVisible_ = visible;
  screenChanged();
}

std::string BufferedConsole::rowText(int row) const {
  if (row < 1 || row > kRows) return std::string(kCols, ' ');
  return std::string(cells_.begin() + index(row, 1), cells_.begin() + index(row, 1) + kCols);
}

int BufferedConsole::attributeAt(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return 0;
  return attrs_[index(row, col)];
}

ScreenImage BufferedConsole::saveScreen() const {
  ScreenImage image;
  image.chars.assign(cells_.begin(), cells_.end());
  image.attributes.assign(attrs_.begin(), attrs_.end());
  image.row = row_;
  image.col = col_;
  image.fg = fg_;
  image.bg = bg_;
  image.cursorVisible = cursorVisible_;
  return image;
}

void BufferedConsole::restoreScreen(const ScreenImage& image) {
  // An image of another size leaves the cells alone, but its cursor and colours are still taken.
  if (image.chars.size() == cells_.size() && image.attributes.size() == attrs_.size()) {
    std::copy(image.chars.begin(), image.chars.end(), cells_.begin());
    std::copy(image.attributes.begin(), image.attributes.end(), attrs_.begin());
  }
  row_ = std::clamp(image.row, 1, kRows);
  // Column 81 is allowed so that a pending wrap survives saving and restoring.
  col_ = std::clamp(image.col, 1, kCols + 1);
  fg_ = image.fg;
  bg_ = image.bg;
  cursorVisible_ = image.cursorVisible;
  screenChanged();
}

}  // namespace koral::rt
