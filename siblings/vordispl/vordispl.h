// Shows the report file (dataPath + "REPORT." + company code) on the 80 x 25 screen:
// 23 rows of text, paged with PgUp, PgDn, Home and End, scrolled sideways with the
// arrow keys; the position on row 24 and the keys on row 25; Esc goes on to nextProgram.
#pragma once

#include <string>
#include <vector>

#include "common/program.h"
#include "runtime/console.h"

namespace koral::vordispl {

inline constexpr int kTextRows = 23;

// The lines of a report file as shown: printer control characters dropped, a form
// feed starting a new line.
std::vector<std::string> reportLines(const std::string& bytes);

// The window on the report lines.
class Pager {
 public:
  explicit Pager(std::vector<std::string> lines);
  // Moves for a key; false when the key does not move the window.
  bool handle(const rt::Key& key);
  // Screen row (1 to kTextRows) as shown.
  std::string row(int screenRow) const;
  int top() const { return top_; }
  int left() const { return left_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }

 private:
  int lastTop() const;
  int lastLeft() const;
  std::vector<std::string> lines_;
  int top_ = 0;
  int left_ = 0;
  int width_ = 0;
};

// Where the window is, for the status lines: "Lines 24-46 of 50", and once scrolled
// sideways ", columns 11-90".
std::string positionText(const Pager& pager);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vordispl
