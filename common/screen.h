// The screen and keyboard helpers every program uses: title screen, work area and
// status lines, messages, waiting for keys and one-key questions. Rows 6 to 20 are the
// work area, rows 24 and 25 the status lines, row 13 holds centred notices and questions.
#pragma once

#include <string>

#include "runtime/console.h"

namespace koral {

// The start-up colours (environment record), company code and run title.
struct ScreenContext {
  int normalFg = 7, normalBg = 1, border = 1;
  int titleFg = 15, titleBg = 1;
  int textFg = 7, textBg = 0;
  int barFg = 15, barBg = 4;
  int statusFg = 0, statusBg = 7;
  std::string companyCode = "001";
  std::string runTitle;
  const std::string* runTitleSource = nullptr;  // when set, the live title (the common block's)
  std::string dateText;  // shown in the heading of the title screen when not empty
};

ScreenContext& screenContext();  // set by program start-up
std::string& keyVariable();      // the last key read

void clearWorkArea();
void clearStatusLines();
void clearScreen();
void drawTitleScreen();

// Shows the text on the cursor's row (the run-time module's message line).
void showMessage(const std::string& text);
void showStatusMessage(const std::string& text);

rt::Key waitKey();
void flushKeys();
// Waits for Enter or Esc; every other key sounds the bell.
rt::Key waitEnterOrEsc();
rt::Key askEnterOrEsc(const std::string& text);

// One-key question at the cursor: allowed answers one letter each ("YN"), the default
// answer shown first (may be empty: then Enter counts only after a letter). Returns the
// answer (also left in the key variable); *position gets its place in allowed (from 1).
std::string answerPrompt(const std::string& allowed, const std::string& defaultAnswer,
                         int* position = nullptr);
// Yes/no question centred on row 13 of a fresh title screen; true unless answered "N".
bool askCentredQuestion(const std::string& question);
// A blinking notice centred on row 13 in the banner colours.
void showCentredNotice(const std::string& notice);

}  // namespace koral
