// Page tops, period line and printing-pass helpers of the journal reports.
#include "programs/monreports/journal_report.h"

#include "common/netprint.h"
#include "common/picture.h"
#include "common/screen.h"
#include "runtime/channels.h"
#include "runtime/clock.h"

namespace koral::journal {

// Turns run options into a mode and run title, lays out report pages, and ends a report's output
// and its run. A report calls pageCheck before printing; when the page is full, the report's own
// callback prints the new top, normally through printPageTop, and sets linesUsed again. The Report
// object carries the page number, line count, output and channel between these calls. The
// functions that end a run by chaining do not return, so output and files have to be closed before
// that point.
ReportOptions parseReportOptions(const std::string& runOptions) {
  char first = runOptions.empty() ? ' ' : runOptions[0];
  if (first == 'E' || first == 'M') return {first, 7};
  return {'X', 1};
}

std::string runTitleFor(const ReportOptions& options) {
  return options.mode == 'M' ? "Production Billing Mid-month Reports"
                             : "Production Billing End of Month";
}

// Empty options count as a run on its own but not on the screen; only a leading S selects the
// screen.
OwnRun ownRunOf(const std::string& o) {
  OwnRun run;
  run.runOnOwn = o.empty() || (o[0] != 'E' && o[0] != 'M');
  run.showOnScreen = run.runOnOwn && !o.empty() && o[0] == 'S';
  return run;
}

bool runsAsMonthEndStep(const Program& p) { return !ownRunOf(p.cb.runOptions).runOnOwn; }

void chainWhenOnOwn(Program& p, const OwnRun& run) {
  if (run.runOnOwn) chainTo(run.showOnScreen ? "VORDISPL" : p.cb.nextProgram);
}

std::string periodText(const std::string& periodMonth, const std::string& periodYear) {
  return periodMonth + "-" + periodYear;
}

std::string periodLine(bool finalForm, const std::string& period) {
  if (finalForm) return formatPicture(std::string(57, ' ') + "For \\     \\ (Final)", {period});
  // Drops the century to fit the eight-character field: 01-05-1990 gives "01-05-" and "90".
  std::string date = rt::dateText();  // mm-dd-yyyy
  std::string today = date.substr(0, 6) + date.substr(8, 2);
  return formatPicture(std::string(54, ' ') + "For \\     \\ as of \\      \\", {period, today});
}

void printLine(Report& report, std::string_view text) { report.output->printLine(text); }

void printTitleLines(Report& report, const Program& p, std::string_view reportName) {
  // The form feed depends on pageNumber, so a new printing pass must set it back to 0 or its first
  // page starts with a feed.
  if (report.pageNumber > 0) printLine(report, p.cb.printerFormFeed);
  printLine(report, p.cb.printerCompressed);
  ++report.pageNumber;
  HeadingLines h = makeHeading(reportName, 1, "PB", p.cb.envText(130, 159), 130);
  printLine(report,
            formatPicture(h.headLine1, {report.reportDate, report.reportTime, report.pageNumber}));
  printLine(report, h.headLine2);
}

void printPageTop(Report& report, const Program& p, std::string_view reportName, bool finalForm,
                  const std::string& period, int blankLines,
                  std::span<const std::string> headings) {
  printTitleLines(report, p, reportName);
  printLine(report, periodLine(finalForm, period));
  for (int i = 0; i < blankLines; ++i) printLine(report, "");
  for (const std::string& h : headings) printLine(report, h);
}

void pageCheck(const Program& p, Report& report, int lines, const std::function<void()>& newPage) {
  // A page may be filled exactly: 60 used plus 1 fits, 61 plus 1 does not. The note goes out
  // before newPage so that it ends the old page. newPage must reset linesUsed, since the lines are
  // added to whatever it leaves.
  if (report.linesUsed + lines > kPageLines) {
    if (p.monthEndCancelled) printLine(report, kTerminatedMessage);
    newPage();
  }
  report.linesUsed += lines;
}

void closeOutput(Report& report) {
  if (report.output && report.output->isOpen()) report.output->close();
  if (report.reportChannel > 0) rt::releaseChannel(report.reportChannel);
  // Clearing the channel number keeps a second call, as from an abort after a normal close, from
  // releasing it again.
  report.reportChannel = 0;
}

void printEndAndClose(Report& report) {
  printLine(report, report.printerNormal + report.printerFormFeed);
  closeOutput(report);
}

bool escapePressed(Report& report) {
  // Both flags are cleared first, so the result tells of this poll alone and not of an earlier
  // Esc.
  report.stopPrinting = false;
  report.terminatedByOperator = false;
  checkKeyboard(report);
  return report.stopPrinting;
}

void networkPrintSetUp(Program& p) { networkPrintSetup(p.networkMode, p.cb.runOptions); }

void showRunTitle(const Program& p) {
  screenContext().runTitle = p.cb.runTitle;
  clearScreen();
  drawTitleScreen();
}

void endReportStep(Program& p, const std::string& chainStep) {
  p.cb.workFileName = "";
  p.cb.sortFileName = "";
  p.cb.chainStep = chainStep;
  finishMonthEndStep(p);
}

void abortToMenuAfterReport(Program& p, Report& report, bool deleteWorkingFiles) {
  closeOutput(report);
  if (deleteWorkingFiles) deleteMonthEndWorkingFiles(p);
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.nextProgram);
}

}  // namespace koral::journal
