// The screen and keyboard helpers, on the process console and the run-time module's
// message line and frame.
#include "common/screen.h"

#include <cctype>

#include "runtime/rtm.h"

namespace koral {

namespace {

// Drawing and key reading go through the one installed console, with colours and titles taken from
// a single shared ScreenContext. Cursor position and current colours are console state that
// carries over from call to call: clearStatusLines leaves the cursor on row 25 in the status
// colours, and showMessage then writes on whatever row the cursor is on. Keys read by waitKey also
// stay in the key variable, which answerPrompt overwrites at the end with the accepted answer.
rt::Console& console() { return rt::Console::get(); }

const std::string& blankLine() {
  static const std::string blanks(79, ' ');
  return blanks;
}

void setTextColours() { console().color(screenContext().textFg, screenContext().textBg); }

const char kEnter[] = "\r";
const char kEsc[] = "\x1b";

}  // namespace

ScreenContext& screenContext() {
  static ScreenContext context;
  return context;
}

std::string& keyVariable() {
  static std::string key;
  return key;
}

// Sets no colours itself, so the rows are blanked in whatever colours are current.
void clearWorkArea() {
  for (int row = 6; row <= 20; ++row) {
    console().locate(row, 1);
    console().print(blankLine());
  }
}

void clearStatusLines() {
  setTextColours();
  for (int row = 24; row <= 25; ++row) {
    console().locate(row, 1);
    console().print(blankLine());
  }
  // showStatusMessage depends on this position, because showMessage takes its row from the cursor.
  console().locate(25, 1);
  console().color(screenContext().statusFg, screenContext().statusBg);
}

void clearScreen() {
  setTextColours();
  console().cls();
}

void drawTitleScreen() {
  clearScreen();
  const ScreenContext& context = screenContext();
  rt::screenFrame(context.normalFg, context.normalBg, context.border, context.companyCode,
                  context.runTitleSource ? *context.runTitleSource : context.runTitle,
                  context.dateText);
}

void showMessage(const std::string& text) {
  rt::messageLine(console().row(), text, screenContext().statusFg, screenContext().statusBg);
}

void showStatusMessage(const std::string& text) {
  clearStatusLines();
  showMessage(text);
}

rt::Key waitKey() {
  keyVariable() = console().waitKey();
  return keyVariable();
}

void flushKeys() { console().flushKeys(); }

rt::Key waitEnterOrEsc() {
  for (;;) {
    rt::Key key = waitKey();
    if (key == kEnter || key == kEsc) return key;
    console().beep();
  }
}

rt::Key askEnterOrEsc(const std::string& text) {
  showStatusMessage(text);
  // Drops keys typed ahead, so that only a key pressed after the text is shown can answer it.
  flushKeys();
  rt::Key key = waitEnterOrEsc();
  clearStatusLines();
  return key;
}

std::string answerPrompt(const std::string& allowed, const std::string& defaultAnswer,
                         int* position) {
  const int row = console().row();
  const int col = console().col();
  std::string shown = defaultAnswer;
  flushKeys();
  std::string letters;
  for (char letter : allowed) letters += (letters.empty() ? "" : "/") + std::string(1, letter);
  console().locate(row, col);
  console().print(" (" + letters + ") " + shown);
  // The printed " (Y/N) " is 2 x letters + 3 wide: for "YN" asked at column 10 that is 7, so the
  // answer stands at column 17.
  const int answerCol = 2 * static_cast<int>(allowed.size()) + col + 3;
  for (;;) {
    console().locate(row, answerCol);
    console().showCursor(true);
    rt::Key key = waitKey();
    console().showCursor(false);
    if (key.size() == 1)
      key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    // A letter only replaces the shown answer; Enter accepts it. With nothing shown yet, Enter
    // falls through to the bell.
    if (key == kEnter && !shown.empty()) break;
    if (key.size() == 1 && key != kEnter && allowed.find(key[0]) != std::string::npos) {
      shown = key;
      console().locate(row, answerCol);
      console().print(shown);
    } else {
      console().beep();
    }
  }
  keyVariable() = shown;
  if (position != nullptr) {
    // An answer that is not one of the allowed letters gives position 0; "N" in "YN" gives 2.
    size_t at = shown.size() == 1 ? allowed.find(shown[0]) : std::string::npos;
    *position = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  }
  return shown;
}

bool askCentredQuestion(const std::string& question) {
  clearScreen();
  drawTitleScreen();
  int col = (71 - static_cast<int>(question.size())) / 2;
  console().locate(13, col < 1 ? 1 : col);
  console().print(question + " ");
  return answerPrompt("YN", "N") != "N";
}

void showCentredNotice(const std::string& notice) {
  // 39 characters give 41 - 19.5 = 21.5, cut to column 21.
  int col = static_cast<int>(41.0 - static_cast<double>(notice.size()) / 2.0);
  console().showCursor(false);
  // The mask keeps the colour within 0 to 15 before 16 is added for blinking, so a colour that
  // already blinks is not raised twice.
  console().color((screenContext().barFg & 15) + 16, screenContext().barBg);
  console().locate(13, col < 1 ? 1 : col);
  console().print(notice);
  setTextColours();
}

}  // namespace koral
