// Printing the exception file: every line as it stands, a form feed and the page-start
// string before the headings of pages 2 on, the "$$END" line ends it; Esc and F10
// are looked at after every line read.
#include <string>

#include "common/numbers.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/monreports/monissue/monissue.h"
#include "runtime/channels.h"
#include "runtime/clock.h"
#include "runtime/console.h"

namespace koral::monissue {

namespace {

// Copies the exception file to the printer one line behind the reading: a line is read, checked,
// and printed only on the next turn of the loop in printReport. The check has to come between the
// two, because it sends the form feed and page-start string that belong before a heading, and its
// stop flag keeps the end line off the paper. Pass carries the current line, that flag and the
// page-start string between the helpers, while State holds the open file, printer and channels
// until closeChannels.
constexpr const char* kSuspend = "Press <F10> to suspend printing.";

struct Pass {
  Program& p;
  State& s;
  std::string pageStart;
  bool stop = false;
  std::string line;
};

bool isEndLine(const std::string& line) { return line.rfind("$$END", 0) == 0; }

// The file is opened in binary, so the carriage return is still on the line and is removed here.
// At the end of the file the line is emptied, so that the previous one is not examined again.
bool readLine(Pass& pass) {
  if (!std::getline(pass.s.exceptions, pass.line)) {
    pass.line.clear();
    return false;
  }
  if (!pass.line.empty() && pass.line.back() == '\r') pass.line.pop_back();
  return true;
}

// Keys other than F10, Esc included, are swallowed while printing is suspended.
void waitForSecondF10(Program& p) {
  showStatusMessage("Press <F10> to continue printing.");
  while (waitKey() != p.fnKey[10]) {
  }
  showStatusMessage(kSuspend);
}

// After every read: the keyboard, the end line and page headings.
void checkLine(Pass& pass, bool haveLine) {
  rt::Key key = rt::Console::get().inkey();
  if (key == pass.p.keyEsc) {
    // Either answer ends this pass; a yes also cancels the month-end, while a no leads run to ask
    // whether the report printed.
    pass.stop = true;
    if (askCentredQuestion("Escaping from this report will abort End of Month, Are you sure ?"))
      pass.p.monthEndCancelled = true;
    return;
  }
  if (key == pass.p.fnKey[10]) waitForSecondF10(pass.p);
  // A file without an end line stops at its last line in the same way.
  if (!haveLine || isEndLine(pass.line)) {
    pass.stop = true;
    return;
  }
  int page = headingPageNumber(pass.line);
  if (page < 0) return;
  // Page 1 gets no form feed, as nothing of the report is on the paper yet.
  if (page > 1) pass.s.printer->printLine(pass.p.cb.printerFormFeed);
  pass.s.printer->printLine(pass.pageStart);
}

// Channels go straight into State, so the abort routine can release them if a later step fails.
// The file is opened before the printer, so a missing one raises error 53 with nothing printed.
void openFiles(Program& p, State& s) {
  int status = 0;
  rt::allocateChannel(s.fileChannel, status);
  if (status != 0) raiseError(246);
  s.exceptions.open(exceptionFilePath(p), std::ios::binary);
  if (!s.exceptions) raiseError(53, "file " + exceptionFilePath(p));
  rt::allocateChannel(s.printerChannel, status);
  if (status != 0) raiseError(246);
  s.printer = rt::PrinterDevice::openPrinter(p.cb.dataPath);
  s.printer->setWidth(154);
}

void printNoRecordsPage(Pass& pass) {
  Report clock;
  setReportDateTime(clock);
  const std::string &date = clock.reportDate, &time = clock.reportTime;
  // The period follows the six characters of "$$END ": "$$END 03-1991" gives "03-1991". The size
  // test keeps substr from throwing on a bare "$$END".
  std::string period = pass.line.size() > 6 ? pass.line.substr(6) : "";
  for (const std::string& l : noRecordsPage(pass.s.modeLetter, period, date, time, rt::dateText()))
    pass.s.printer->printLine(l);
}

}  // namespace

int headingPageNumber(const std::string& line) {
  if (line.size() < 60) return -1;
  size_t at = line.find("Page", 59);
  if (at == std::string::npos) return -1;
  // With "Page    2" at index 71, reading starts at index 77, on blanks, and the digit at 79 gives
  // 2. A line ending sooner passes an empty string.
  return static_cast<int>(val(at + 6 < line.size() ? line.substr(at + 6) : ""));
}

std::vector<std::string> noRecordsPage(char modeLetter, const std::string& periodText,
                                       const std::string& reportDate, const std::string& reportTime,
                                       const std::string& today) {
  std::vector<std::string> lines;
  // A field is as wide as its two backslashes and the blanks between them: 8 for the date, 5 for
  // the time.
  lines.push_back(formatPicture(
      "\\      \\ \\   \\            END OF MONTH EXCEPTION REPORT              Page    1",
      {reportDate, reportTime}));
  if (modeLetter == 'E') {
    lines.push_back(
        formatPicture("  PB                               For \\     \\", {periodText}));
  } else {
    // Drops the century: "03-29-1991" becomes "03-29-" plus "91".
    std::string mmddyy = today.substr(0, 6) + today.substr(8, 2);
    lines.push_back(formatPicture("  PB                        For \\     \\ as of \\      \\",
                                  {periodText, mmddyy}));
  }
  lines.push_back("                               Production  Billing");
  lines.push_back(" ");
  lines.push_back("***** THERE ARE NO RECORDS TO PRINT *****");
  return lines;
}

void printReport(Program& p, State& s) {
  openFiles(p, s);
  drawTitleScreen();
  showCentredNotice(" PRINTING END OF MONTH EXCEPTIONS LIST ");
  showStatusMessage(kSuspend);
  flushKeys();
  // Cleared for each pass, since run reads it afterwards to decide whether to ask about the print.
  p.monthEndCancelled = false;
  Pass pass{p, s, p.cb.printerCompressed, false, ""};
  s.printer->printLine(pass.pageStart);
  bool haveLine = readLine(pass);
  // The first line decides the width for the whole report; an empty file counts as narrow.
  if (pass.line.size() <= 80) {
    pass.pageStart = p.cb.printerNormal;
    s.printer->printLine(pass.pageStart);
  }
  checkLine(pass, haveLine);
  // True only when the end line is the very first line, since the loop has not started yet.
  if (isEndLine(pass.line)) {
    pass.pageStart = p.cb.printerCompressed;
    printNoRecordsPage(pass);
  }
  while (!pass.stop) {
    s.printer->printLine(pass.line);
    haveLine = readLine(pass);
    checkLine(pass, haveLine);
  }
  if (p.monthEndCancelled) s.printer->printLine("*****  PRINTING TERMINATED BY THE OPERATOR *****");
  s.printer->printLine(p.cb.printerNormal + p.cb.printerFormFeed);
  // Closing here lets a reprint open the file again from its first line.
  closeChannels(s);
}

}  // namespace koral::monissue
