// The console on a real terminal through ncurses: the virtual screen is drawn whenever
// the program looks at the keyboard, in the 16 text colours (8 colours, bold for the
// bright ones, blink), and terminal keys are turned into the programs' key codes.
// A terminal smaller than 80 x 25 shows a request to enlarge it instead of the screen.
#include <curses.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/console_buffer.h"
#include "runtime/text_wrap.h"

namespace koral::rt {

namespace {

// Paints the shared screen buffer through curses and turns terminal input into program keys.
// Output just marks the buffer dirty; waitKey, inkey and flushKeys call draw(), which paints it,
// so text printed between two looks at the keyboard appears at the second. Keys pass from readRaw
// through translateKey, and readLine builds on waitKey, echoing into the buffer. shutdown() gives
// the terminal back and clears screen_, after which draw() does nothing.
Key extended(int code) { return Key{'\0', static_cast<char>(code)}; }

// The programs' key for a curses key; empty for keys the programs do not know.
Key translateKey(int ch) {
  // F1 gives 58 + 1 = 59 and F10 gives 68.
  if (ch >= KEY_F(1) && ch <= KEY_F(10)) return extended(58 + (ch - KEY_F(0)));
  switch (ch) {
    case KEY_UP:
      return extended(72);
    case KEY_DOWN:
      return extended(80);
    case KEY_LEFT:
      return extended(75);
    case KEY_RIGHT:
      return extended(77);
    case KEY_PPAGE:
      return extended(73);
    case KEY_NPAGE:
      return extended(81);
    case KEY_HOME:
      return extended(71);
    case KEY_END:
      return extended(79);
    case KEY_IC:
      return extended(82);
    case KEY_DC:
      return extended(83);
    case KEY_ENTER:
    case '\n':
    case '\r':
      return "\r";
    case KEY_BACKSPACE:
    case 127:
    case 8:
      return "\b";
    default:
      break;
  }
  // Plain bytes pass unchanged, including Esc (27) and control characters. Curses numbers its
  // special keys above 255, so those not listed come out empty.
  if (ch >= 0 && ch < 256) return Key(1, static_cast<char>(ch));
  return {};
}

// The 16 text colours' low three bits in curses order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 is white on black, so the pairs are numbered to put that pair at 0.
short pairNumber(int fg, int bg) {
  // White on black gives 0 * 8 + (7 - 7) = 0; colour 6 on 1 gives 4 * 8 + (7 - 3) = 36. The
  // results fill 0 to 63 without clashes, hence the test for 64 pairs in the constructor.
  return static_cast<short>(kCursesColour[bg & 7] * 8 + (7 - kCursesColour[fg & 7]));
}

// Restores the terminal, then raises the signal again under its default action, so the parent
// process sees the true cause of death.
void restoreOnSignal(int signal) {
  endwin();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class TerminalConsole final : public BufferedConsole {
 public:
  TerminalConsole();
  ~TerminalConsole() override { shutdown(); }

  void beep() override {
    ::beep();
    ::refresh();
  }
  void sound(int hertz, double ticks) override;
  bool headless() const override { return false; }
  Key waitKey() override;
  Key inkey() override;
  void flushKeys() override;
  std::string readLine(int maxLength) override;
  std::string remainingKeys() const override { return {}; }
  void shutdown() override;

 protected:
  // A flag is enough here: many prints then cost one repaint.
  void screenChanged() override { dirty_ = true; }

 private:
  void draw();
  void waitUntilLargeEnough();
  int readRaw(bool wait);
  chtype cellAttributes(int attribute) const;

  SCREEN* screen_ = nullptr;
  bool colours_ = false;
  bool dirty_ = true;
};

TerminalConsole::TerminalConsole() {
  // Unlike initscr, newterm returns null on failure, which leaves room for a message and exit
  // status of our own.
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "cannot use this terminal (TERM=%s)\n", term == nullptr ? "" : term);
    std::exit(2);
  }
  // Curses waits this many milliseconds after Esc to see whether a function key sequence follows.
  set_escdelay(25);
  // Ctrl-C and its like arrive as characters in raw mode, not as signals.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  if (has_colors() && start_color() == OK && COLOR_PAIRS >= 64) {
    colours_ = true;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        short pair = pairNumber(fg, bg);
        // Pair 0 cannot be set with init_pair; assume_default_colors has already made it white on
        // black.
        if (pair != 0) init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(signal, restoreOnSignal);
}

void TerminalConsole::shutdown() {
  // Makes repeated calls harmless, as when the destructor runs after an explicit shutdown.
  if (screen_ == nullptr) return;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

chtype TerminalConsole::cellAttributes(int attribute) const {
  int fg = attribute & 15;
  int bg = (attribute >> 4) & 7;
  chtype attrs = 0;
  // Attribute 158 splits into fg 14 and bg 1 with blink: bold stands for the bright bit, and
  // pairNumber uses the remaining colour 6.
  if (fg & 8) attrs |= A_BOLD;
  if (attribute & 128) attrs |= A_BLINK;
  if (colours_) return attrs | COLOR_PAIR(pairNumber(fg, bg));
  // Without colours, any background other than black is shown in reverse video.
  return attrs | (bg != 0 ? A_REVERSE : 0);
}

void TerminalConsole::draw() {
  if (screen_ == nullptr) return;
  // Must come before the dirty test, because it sets dirty_ after its message has covered the
  // screen.
  waitUntilLargeEnough();
  if (!dirty_) return;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      unsigned char ch = static_cast<unsigned char>(charAt(r, c));
      // Control and non-ASCII bytes become one plain character each; curses would expand a control
      // character or move the cursor, and the columns would shift.
      chtype shown = ch >= 32 && ch < 127 ? ch : (ch == 0 ? ' ' : '?');
      mvaddch(r - 1, c - 1, shown | cellAttributes(attributeAt(r, c)));
    }
  }
  // Curses counts from 0. col() stays at 80 while a wrap is pending, so the cursor remains on the
  // screen.
  move(row() - 1, col() - 1);
  curs_set(cursorVisible() ? 1 : 0);
  ::refresh();
  dirty_ = false;
}

void TerminalConsole::waitUntilLargeEnough() {
  if (LINES >= kRows && COLS >= kCols) return;
  curs_set(0);
  while (LINES < kRows || COLS < kCols) {
    erase();
    attrset(A_NORMAL);
    std::string text = "Please enlarge this window to at least 80 columns by 25 rows (now " +
                       std::to_string(COLS) + " by " + std::to_string(LINES) +
                       "), or press Esc to end the program.";
    std::vector<std::string> lines = wrapWords(text, COLS);
    for (int line = 0; line < static_cast<int>(lines.size()) && line < LINES; ++line)
      mvaddnstr(line, 0, lines[static_cast<size_t>(line)].c_str(), COLS);
    ::refresh();
    int ch = getch();
    if (ch == 27) {
      // Leaving curses first lets the hook and the message write to the normal screen.
      shutdown();
      if (auto& hook = consoleExitHook()) hook();
      std::fputs("the terminal is smaller than 80 x 25\n", stderr);
      std::exit(1);
    }
  }
  // Forces the next refresh to repaint the whole terminal, so nothing of the message remains.
  clearok(curscr, TRUE);
  dirty_ = true;
}

int TerminalConsole::readRaw(bool wait) {
  timeout(wait ? -1 : 0);
  int ch = getch();
  // The new size is handled here, but the code is still returned: waitKey skips it by name, inkey
  // because it translates to an empty key.
  if (ch == KEY_RESIZE) {
    dirty_ = true;
    draw();
  }
  return ch;
}

Key TerminalConsole::waitKey() {
  for (;;) {
    draw();
    int ch = readRaw(true);
    if (ch == ERR || ch == KEY_RESIZE) continue;
    Key key = translateKey(ch);
    if (!key.empty()) return key;
  }
}

Key TerminalConsole::inkey() {
  draw();
  // Unknown keys are passed over until a known one turns up or the input is empty.
  for (;;) {
    int ch = readRaw(false);
    if (ch == ERR) return {};
    Key key = translateKey(ch);
    if (!key.empty()) return key;
  }
}

void TerminalConsole::flushKeys() {
  draw();
  while (readRaw(false) != ERR) {
  }
}

std::string TerminalConsole::readLine(int maxLength) {
  // The cursor is shown while typing and put back afterwards as the program had it.
  bool wasVisible = cursorVisible();
  showCursor(true);
  std::string line;
  for (;;) {
    Key key = waitKey();
    if (key == "\r") break;
    if (key == "\b") {
      if (line.empty()) continue;
      line.pop_back();
      locate(row(), col() - 1);
      print(" ");
      locate(row(), col() - 1);
    } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
               static_cast<int>(line.size()) < maxLength) {
      line += key;
      print(key);
    } else {
      // Reached by extended keys, control characters and anything typed beyond maxLength.
      beep();
    }
  }
  showCursor(wasVisible);
  return line;
}

// The pitch is ignored. At 55 milliseconds a tick, 2 ticks pause for 110, and 40 would give 2200
// but stop at 2000.
void TerminalConsole::sound(int, double ticks) {
  beep();
  // A clock tick is 1/18.2 second; long tones are cut short.
  napms(std::clamp(static_cast<int>(ticks * 55), 0, 2000));
}

}  // namespace

std::unique_ptr<Console> makeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

}  // namespace koral::rt
