// The part both console backends share: the virtual 80 x 25 screen with its cursor and
// current colours, and PRINT-style output onto it. Backends add the keyboard, the
// speaker and, for the terminal, the drawing of the screen.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/console.h"

namespace koral::rt {

// The hook Console::setExitHook installed (empty when none).
std::function<void()>& consoleExitHook();

class BufferedConsole : public Console {
 public:
  BufferedConsole();

  void locate(int row, int col) override;
  int row() const override { return row_; }
  int col() const override { return col_ > kCols ? kCols : col_; }
  void print(std::string_view text) override;
  void printLine(std::string_view text) override;
  void color(int fg, int bg) override;
  void cls() override;
  void showCursor(bool visible) override;
  std::string rowText(int row) const override;
  int attributeAt(int row, int col) const override;
  int foreground() const override { return fg_; }
  int background() const override { return bg_; }
  bool cursorVisible() const override { return cursorVisible_; }
  ScreenImage saveScreen() const override;
  void restoreScreen(const ScreenImage& image) override;

  // The attribute byte of a colour pair (fg 16 and above blink).
  static int attributeOf(int fg, int bg);

 protected:
  // Called after every change of the cells, the cursor or its visibility.
  virtual void screenChanged() {}
  char charAt(int row, int col) const { return cells_[index(row, col)]; }

 private:
  static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  void putChar(char c);
  void newLine();
  void scrollUp();

  std::array<char, kRows * kCols> cells_;
  std::array<uint8_t, kRows * kCols> attrs_;
  int row_ = 1;
  int col_ = 1;  // kCols + 1: the last column was written, the next character wraps
  int fg_ = 7;
  int bg_ = 0;
  bool cursorVisible_ = true;
};

}  // namespace koral::rt
