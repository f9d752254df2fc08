// What the month-end reports do alike: the run options of an accounting report, the run
// title, the period line, the title lines and page top of a page, the page check, the Esc
// check while printing, the network print set-up done after each printing pass, and the
// ends of a run and of an abort.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/program.h"
#include "common/reportprinter.h"

namespace koral::journal {

inline constexpr char kEscapeQuestion[] =
    "Escaping from this report will abort End of Month, Are you sure ?";
inline constexpr int kPageLines = 61;

// Mode "E" (end of month), "M" (mid-month) or "X" (anything else; options then start at
// position 1 instead of 7).
struct ReportOptions {
  char mode = 'X';
  int optionStart = 1;
};
ReportOptions parseReportOptions(const std::string& runOptions);
std::string runTitleFor(const ReportOptions& options);

// A report run on its own (options not starting "E" or "M"); shown on the screen when they
// start "S".
struct OwnRun {
  bool runOnOwn = false;
  bool showOnScreen = false;
};
OwnRun ownRunOf(const std::string& runOptions);
// A report started as a step of the month-end (it writes), not on its own (it reads).
bool runsAsMonthEndStep(const Program& p);
// On its own the run ends in the screen viewer or the next program (never returns).
void chainWhenOnOwn(Program& p, const OwnRun& run);

// "mm-yyyy" from the control record's period month and year.
std::string periodText(const std::string& periodMonth, const std::string& periodYear);
// "For mm-yyyy (Final)" or "For mm-yyyy as of mm-dd-yy" in its place on the line.
std::string periodLine(bool finalForm, const std::string& period);

// A page's top: a form feed after the first page, compressed print, the two title lines.
void printTitleLines(Report& report, const Program& p, std::string_view reportName);
// The title lines, the period line, blankLines blank lines and the column headings.
void printPageTop(Report& report, const Program& p, std::string_view reportName, bool finalForm,
                  const std::string& period, int blankLines, std::span<const std::string> headings);
// Makes room for `lines` lines: a full page gets the terminated note when the month-end is
// cancelled, then a new page top from newPage.
void pageCheck(const Program& p, Report& report, int lines, const std::function<void()>& newPage);
void printLine(Report& report, std::string_view text);
// printerNormal and printerFormFeed on one line, then the output closed.
void printEndAndClose(Report& report);
// Closes the output if it is open (abort routines).
void closeOutput(Report& report);

// Polls the keyboard once (F10 suspends); true when Esc was pressed.
bool escapePressed(Report& report);

// Ends the network print capture and sets up the next one from the run options.
void networkPrintSetUp(Program& p);

// The run title on the screen's title line, the screen cleared and the title screen drawn.
void showRunTitle(const Program& p);
// The hand-over names cleared, the next step set and the month-end step finished.
[[noreturn]] void endReportStep(Program& p, const std::string& chainStep);
// The end of an abort: the output closed, the month-end working files deleted when asked,
// and back to the menu.
[[noreturn]] void abortToMenuAfterReport(Program& p, Report& report, bool deleteWorkingFiles);

}  // namespace koral::journal
