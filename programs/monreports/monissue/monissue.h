// MONISSUE: prints the month-end exception file as it stands, page by page, asks
// whether it printed, deletes it and hands on to the next month-end step (or, for the
// retainer list outside the month-end, back to the menu).
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/program.h"
#include "runtime/printer_device.h"

namespace koral::monissue {

// "M" mid-month run, "E" end-of-month run, "X" outside the month-end sequence.
char modeLetterOf(const std::string& runOptions);

// The no-records page for the end line's period; today is "mm-dd-yyyy".
std::vector<std::string> noRecordsPage(char modeLetter, const std::string& periodText,
                                       const std::string& reportDate, const std::string& reportTime,
                                       const std::string& today);

// The page number of a page heading (a line with "Page" at column 60 or later, the
// number read from 6 characters after the "P"); -1 when the line is no heading.
int headingPageNumber(const std::string& line);

struct State {
  char modeLetter = 'X';
  std::unique_ptr<rt::PrinterDevice> printer;
  std::ifstream exceptions;
  int printerChannel = 0;
  int fileChannel = 0;
};
State& state();

std::string exceptionFilePath(const Program& p);
// One pass of printing the file; sets p.monthEndCancelled when Esc is confirmed.
void printReport(Program& p, State& s);
void closeChannels(State& s);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monissue
