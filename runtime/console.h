// One virtual 80 x 25 screen of characters and colours, the keyboard and the speaker.
// Two backends: a real terminal (ncurses) and headless (key script, optional screen log).
// Rows and columns count from 1, as the programs address them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koral::rt {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// A key as the programs see it: one character, or NUL followed by the scan code for
// extended keys (F1 = NUL + code 59 ... F10 = NUL + code 68).
using Key = std::string;

// Every cell of the screen: its character and its attribute, as the text screen
// stores them (attribute: blink bit 128, background 0-7 in bits 4-6, foreground 0-15).
struct ScreenImage {
  std::vector<uint8_t> chars;       // kRows * kCols, row by row
  std::vector<uint8_t> attributes;  // the same cells
  int row = 1;
  int col = 1;
  int fg = 7;
  int bg = 0;
  bool cursorVisible = false;
};

class Console {
 public:
  // The process-wide console. The backend is chosen on first use: headless when
  // KORAL_KEYS is set or standard input is not a terminal, else the terminal.
  static Console& get();

  // Output, in the manner of the programs' run time: PRINT at the cursor.
  virtual void locate(int row, int col) = 0;
  virtual int row() const = 0;
  virtual int col() const = 0;
  virtual void print(std::string_view text) = 0;      // cursor advances; wraps at column 80
  virtual void printLine(std::string_view text) = 0;  // print, then to column 1 of the next row
  virtual void color(int fg, int bg) = 0;             // fg 0-31 (16 and above blink), bg 0-7
  virtual void cls() = 0;                             // whole screen in the current colours
  virtual void showCursor(bool visible) = 0;
  virtual void beep() = 0;
  virtual void sound(int hertz, double ticks) = 0;
  virtual std::string rowText(int row) const = 0;  // the 80 characters of a row
  virtual int attributeAt(int row, int col) const = 0;
  virtual int foreground() const = 0;  // the current colours, as color() set them
  virtual int background() const = 0;
  virtual bool cursorVisible() const = 0;
  virtual ScreenImage saveScreen() const = 0;
  virtual void restoreScreen(const ScreenImage& image) = 0;
  virtual bool headless() const = 0;

  // Keyboard.
  virtual Key waitKey() = 0;     // waits for a key
  virtual Key inkey() = 0;       // a key if one is waiting, else empty
  virtual void flushKeys() = 0;  // discards waiting keys (of a script: the "~" keys in front)
  // Reads a line with echo at the cursor (LINE INPUT), at most maxLength characters.
  virtual std::string readLine(int maxLength) = 0;

  // Headless: the screen goes to the screen log as at a wait for a key (a program that
  // ends without waiting). The terminal shows it already.
  virtual void noteScreen() {}

  // What is left of the key script, to hand to the next program of a chain.
  virtual std::string remainingKeys() const = 0;
  // Restores the terminal (before exec or exit).
  virtual void shutdown() = 0;

  // Run when a scripted run has no key left, just before the process exits with 3.
  static void setExitHook(std::function<void()> hook);
  // Replaces the process-wide console (tests; the old one is shut down first).
  static void install(std::unique_ptr<Console> console);

  virtual ~Console() = default;
};

// When a key of a script reaches the program.
enum class KeyTiming {
  kWhenWaiting,  // plain: typed when the program waits for a key; never discarded
  kWhileBusy,    // "!": the next read of any kind gets it; a discard leaves it (it comes after)
  kTypedAhead,   // "~": the next read of any kind gets it, unless a discard throws it away
};

// Parses a key script into keys with their timing. Returns false and an error text for
// a malformed script (an unknown {NAME}, an unclosed brace, a mark without a key).
struct ScriptKey {
  Key key;
  KeyTiming timing = KeyTiming::kWhenWaiting;
};
// Newlines and carriage returns between keys are ignored; inside braces a single
// character names itself, so {{} is the key "{", {!} the key "!" and {~} the key "~".
bool parseKeyScript(std::string_view script, std::vector<ScriptKey>& keys, std::string& error);
// The keys back in script form; parseKeyScript of the result gives the same keys.
std::string formatKeyScript(const std::vector<ScriptKey>& keys);

// The console the environment asks for: headless when KORAL_KEYS is set or standard
// input is not a terminal (keys from KORAL_KEYS, screen log in KORAL_SCREEN_LOG: at
// every wait for a key the 25 rows, trailing blanks trimmed, then 80 "="; for every
// tone a line "sound HERTZ TICKS"), else the terminal. A malformed key script ends
// the process with status 2.
std::unique_ptr<Console> makeConsoleFromEnvironment();
// A headless console reading the given keys; logs the screen and the tones to
// screenLogPath when it is not empty.
std::unique_ptr<Console> makeHeadlessConsole(std::vector<ScriptKey> keys,
                                             std::string screenLogPath);
// The ncurses console on standard input and output.
std::unique_ptr<Console> makeTerminalConsole();

}  // namespace koral::rt
