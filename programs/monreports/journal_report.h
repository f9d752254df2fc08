// What the three journal reports print alike: the run options of an accounting report,
// the run title, the period line, the title lines of a page, the Esc check while
// printing, and the network print set-up done after each printing pass.
#pragma once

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

// "mm-yyyy" from the control record's period month and year.
std::string periodText(const std::string& periodMonth, const std::string& periodYear);
// "For mm-yyyy (Final)" or "For mm-yyyy as of mm-dd-yy" in its place on the line.
std::string periodLine(bool finalForm, const std::string& period);

// A page's top: a form feed after the first page, compressed print, the two title lines.
void printTitleLines(Report& report, const Program& p, std::string_view reportName);
void printLine(Report& report, std::string_view text);
// printerNormal and printerFormFeed on one line, then the output closed.
void printEndAndClose(Report& report);
// Closes the output if it is open (abort routines).
void closeOutput(Report& report);

// Polls the keyboard once (F10 suspends); true when Esc was pressed.
bool escapePressed(Report& report);

// Ends the network print capture and sets up the next one from the run options.
void networkPrintSetUp(Program& p);

}  // namespace koral::journal
