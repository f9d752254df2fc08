// The run-time module's screen routines: message line, frame and heading, error report
// and key prompt, drawn on the process console.
#include "runtime/rtm.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include "runtime/keyed_engine.h"
#include "runtime/record_manager.h"
#include "runtime/text_wrap.h"

namespace koral::rt {

namespace {

// The box covers columns 11 to 70 of 80, leaving ten free on each side. The "| " and " |" of each
// row take four of its 60 columns, so a line of text has 56. Starting at row 8 and with two rules,
// it has room for 16 lines of text down to row 25; drawBox does not count them, so keep errorLines
// within that.
constexpr int kBoxTop = 8;
constexpr int kBoxLeft = 11;
constexpr int kBoxWidth = 60;
constexpr int kBoxInner = kBoxWidth - 4;
constexpr int kBoxFg = 15;
constexpr int kBoxBg = 4;

// Returns exactly width characters: longer text loses its end, shorter text gains blanks. The
// callers rely on this both to line up the right-hand edge and to wipe what stood on the row
// before.
std::string fitted(const std::string& text, int width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// An odd blank goes to the right: a title of 31 characters in 76 columns gets 22 blanks before it
// and 23 after. The text is cut first because a longer one would make the count of leading blanks
// negative.
std::string centred(const std::string& text, int width) {
  std::string cut = text.substr(0, width);
  std::string out((width - static_cast<int>(cut.size())) / 2, ' ');
  return fitted(out + cut, width);
}

// The end of a long path is the part that tells the operator most.
std::string shortened(const std::string& path, int width) {
  // The three dots count towards the width, so it must be at least 3: at width 44, a path of 50
  // characters becomes "..." and its last 41.
  if (static_cast<int>(path.size()) <= width) return path;
  return "..." + path.substr(path.size() - (width - 3));
}

// Builds the text rows of the box from top to bottom; drawBox adds the edges. The file name and
// the operation appear only when a file name is given, since an operation code means nothing
// without one.
std::vector<std::string> errorLines(int errorNumber, int fileStatus, const std::string& companyCode,
                                    int fileOp, const std::string& fileName) {
  std::vector<std::string> lines;
  lines.push_back("Error " + std::to_string(errorNumber) + " has occurred.");
  for (auto& line : wrapWords(errorMeaning(errorNumber), kBoxInner)) lines.push_back(line);
  lines.push_back("");
  if (!fileName.empty()) {
    // The name and what is wrong with the file: its first row and its last two.
    std::vector<std::string> file = wrapWords(fileName, kBoxInner - 12);
    // The new list copies its three strings before the old rows are replaced, so reading from file
    // here is sound. The added "... " can take the middle row past 44 characters, which is why
    // each row still goes through shortened below.
    if (file.size() > 3) file = {file.front(), "... " + file[file.size() - 2], file.back()};
    // The label is 12 characters wide and later rows are indented by 12 blanks, which is the 12
    // taken off the width for wrapping.
    for (size_t i = 0; i < file.size(); ++i)
      lines.push_back((i == 0 ? "File:       " : "            ") +
                      shortened(file[i], kBoxInner - 12));
    lines.push_back("Operation:  " + fileOperationName(fileOp));
  }
  lines.push_back("Status:     " + std::to_string(fileStatus));
  lines.push_back("Company:    " + companyCode);
  lines.push_back("");
  lines.push_back("Press any key to continue.");
  return lines;
}

void drawBox(const std::vector<std::string>& lines) {
  Console& console = Console::get();
  console.color(kBoxFg, kBoxBg);
  int row = kBoxTop;
  std::string rule = "+" + std::string(kBoxWidth - 2, '-') + "+";
  console.locate(row++, kBoxLeft);
  console.print(rule);
  for (const auto& line : lines) {
    console.locate(row++, kBoxLeft);
    console.print("| " + fitted(line, kBoxInner) + " |");
  }
  console.locate(row, kBoxLeft);
  console.print(rule);
}

// Writes the facts of the box as a single line for runs that nobody watches. The file name goes
// out in full here, neither wrapped nor shortened. program_invocation_short_name is the C
// library's name of the running program without its directory.
void reportToStandardError(int errorNumber, int fileStatus, const std::string& companyCode,
                           int fileOp, const std::string& fileName) {
  std::string line = std::string(program_invocation_short_name) + ": error " +
                     std::to_string(errorNumber) + ": " + errorMeaning(errorNumber);
  if (!fileName.empty()) {
    line += " File " + fileName + ", operation " + fileOperationName(fileOp) + ".";
  }
  line += " Status " + std::to_string(fileStatus) + ", company " + companyCode + ".\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

void messageLine(int row, const std::string& text, int fg, int bg) {
  Console& console = Console::get();
  int oldFg = console.foreground();
  int oldBg = console.background();
  console.color(fg < 0 ? oldFg : fg, bg < 0 ? oldBg : bg);
  console.locate(row, 1);
  console.print(fitted(text, kCols));
  console.color(oldFg, oldBg);
  // The cursor goes one past the text, so 33 characters leave it in column 34. Text that fills the
  // row or is cut leaves it in column 80, as there is no column 81.
  console.locate(row, std::min(static_cast<int>(text.size()) + 1, kCols));
}

void screenFrame(int normalFg, int normalBg, int /*border*/, const std::string& companyCode,
                 const std::string& title, const std::string& dateText) {
  Console& console = Console::get();
  int oldFg = console.foreground();
  int oldBg = console.background();
  console.color(normalFg, normalBg);
  // 76 columns remain between "| " and " |", so each row comes to exactly 80 and overwrites
  // whatever was there; no separate clearing is needed.
  constexpr int inner = kCols - 4;
  std::string rule = "+" + std::string(kCols - 2, '-') + "+";
  std::string top = fitted("KORAL", inner);
  std::string date = dateText.substr(0, 20);
  // Lays the date over the right-hand end of the padded row: 8 characters start at offset 68 of
  // 76. With no date this replaces nothing at the very end, which is a valid position. The cut to
  // 20 characters keeps the date clear of the product name.
  top.replace(inner - date.size(), date.size(), date);
  std::string company = fitted("Company " + companyCode, inner);
  const std::string rows[5] = {rule, "| " + top + " |", "| " + centred(title, inner) + " |",
                               "| " + company + " |", rule};
  for (int r = 0; r < 5; ++r) {
    console.locate(r + 1, 1);
    console.print(rows[r]);
  }
  console.color(oldFg, oldBg);
  console.locate(6, 1);
}

void errorReport(int errorNumber, int fileStatus, const std::string& companyCode, int fileOp,
                 const std::string& fileName) {
  Console& console = Console::get();
  // The image must be taken before the box is drawn, since it is what restoreScreen puts back at
  // the end.
  ScreenImage saved = console.saveScreen();
  if (console.headless()) {
    // Written before the wait for a key, so the line is out even if that wait does not return.
    reportToStandardError(errorNumber, fileStatus, companyCode, fileOp, fileName);
  }
  console.showCursor(false);
  drawBox(errorLines(errorNumber, fileStatus, companyCode, fileOp, fileName));
  // Keys typed before the box appeared are dropped; otherwise one of them could dismiss the error
  // before it was read.
  console.flushKeys();
  console.beep();
  console.waitKey();
  console.restoreScreen(saved);
}

// Unlike errorReport, this leaves its text on the screen and does not act on the key: the caller
// has to tell Esc from the others.
Key keyPrompt() {
  Console& console = Console::get();
  console.showCursor(false);
  messageLine(24, "An error occurred while recovering.");
  messageLine(25, "Press Esc to end the program, any other key to return to the menu.");
  console.flushKeys();
  return console.waitKey();
}

// Of the engine statuses raised as kFileErrorBase plus the status, only kDamaged has its own text;
// others get the general sentence at the end. A full disk arrives as 61 and is found under that
// number.
std::string errorMeaning(int errorNumber) {
  static const std::map<int, std::string> meanings = {
      {24, "Device time-out: the printer did not answer. Check that it is on and on line."},
      {25, "Device fault: the printer reported a fault."},
      {27, "The printer is out of paper."},
      {52, "Bad file name or number."},
      {53, "A file was not found."},
      {57, "Device input/output error: a disk or device could not be read or written."},
      {61, "The disk is full."},
      {62, "A file was read past its end."},
      {64, "Bad file name."},
      {67, "Too many files are open."},
      {70, "Permission denied: the file is in use or may not be changed."},
      {75, "Path/file access error: the file or directory could not be used."},
      {76, "Path not found: the data directory does not exist."},
      {90, "A required file is empty, or a record could not be found again."},
      {98, "The next billing entry could not be found again."},
      {99, "A tax jurisdiction has no tax record."},
      {111, "The limit of open files could not be changed."},
      {244, "No usable index definition was found for a file that had to be created."},
      {245, "This program was started without the menu. Start it from the menu."},
      {246, "No file channel is free: too many files are open."},
      {249, "A file could not be locked; another workstation may be using it."},
      {252, "That operation is not possible on a relative file."},
      {kFileErrorBase + kDamaged,
       "A data file and its index do not match. Both were left as they are; have them "
       "checked before anything is rebuilt."},
  };
  auto found = meanings.find(errorNumber);
  if (found != meanings.end()) return found->second;
  return "An unexpected error occurred. Note the number and tell your supervisor.";
}

// The numbers repeat the values of FileOp. An operation added there but not here still shows, as
// "operation N".
std::string fileOperationName(int fileOp) {
  static const std::map<int, std::string> names = {
      {0, "open"},          {1, "close"},        {2, "insert"},
      {3, "update"},        {4, "delete"},       {5, "get equal"},
      {6, "get next"},      {7, "get previous"}, {9, "get greater or equal"},
      {12, "get first"},    {13, "get last"},    {14, "create"},
      {22, "get position"}, {23, "get direct"},
  };
  auto found = names.find(fileOp);
  if (found != names.end()) return found->second;
  return "operation " + std::to_string(fileOp);
}

}  // namespace koral::rt
