// Accruals by job: lines read by key 1, only accrual lines printed; skipped lines take no
// part in the blank suppression.
#include "programs/monreports/monaccrl/monaccrl.h"

#include <string>

#include "common/keyedfile.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/monreports/journal_line.h"
#include "programs/monreports/journal_report.h"
#include "records/control.h"
#include "records/pbgljrl.h"

namespace koral::monaccrl {

namespace {

namespace rj = rec::pbgljrl;
using journal::JournalLine;

// Prints the accrual lines of the control record's period, grouped by client, job and account. run
// repeats printReport until a pass ends without a request to print again, then finishes the
// month-end step. Within a pass, checkLine judges each record just read and prepares its columns,
// and printDetailLine prints it unless it is to be skipped. One shared Accruals object holds the
// files, the report and the grouping state, so that abortToMenu can close what run opened.
const std::string kMargin(40, ' ');
const std::string kHeadings[] = {
    kMargin + "Clnt    Job   G/L #            Debit          Credit",
    kMargin + "----   ----  -------    -------------   -------------",
};
// The text fields are 4, 4 and 7 characters wide, the same widths as the blanks that checkLine
// puts in for repeated values.
const std::string kDetail = kMargin + R"(\  \   \  \  \     \    #########,.##   #########,.##)";

struct Accruals {
  KeyedFileRoutine journalFile{"PBGLJRLN", rj::layout};
  KeyedFileRoutine controlFile{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  Report report;

  journal::ReportOptions options;
  std::string periodMonth, periodYear, period;
  // The columns hold what will be printed, possibly blanks, while the previous values hold the
  // real keys of the last accrual line taken. Comparing against the columns would break the
  // suppression after the first repeat.
  std::string clientColumn, jobColumn, accountColumn;
  std::string previousClient, previousJob, previousAccount;
  JournalLine line;
  bool stopReading = false;
  bool skip = false;
  bool printAgain = false;
};

Accruals& accruals() {
  static Accruals a;
  return a;
}

void closeFiles(Accruals& a) {
  for (KeyedFileRoutine* f : {&a.journalFile, &a.controlFile})
    if (f->isOpen()) f->op(opClose);
}

void printPageHeader(Program& p, Accruals& a) {
  journal::printPageTop(a.report, p, "ACCRUALS BY JOB", a.options.mode == 'E', a.period, 1,
                        kHeadings);
  // With 61 lines to a page, starting at 7 leaves room for 54 more.
  a.report.linesUsed = 7;
  // A new page shows client and job again even in the middle of a group, undoing the blanks set by
  // checkLine.
  a.clientColumn = a.line.clientNo;
  a.jobColumn = a.line.jobNo;
}

void pageCheck(Program& p, Accruals& a, int lines) {
  journal::pageCheck(p, a.report, lines, [&] { printPageHeader(p, a); });
}

void checkLine(Program& p, Accruals& a) {
  a.line = journal::journalLineOf(a.journalFile.rec);
  a.skip = false;
  if (journal::escapePressed(a.report)) {
    // Esc ends the pass whatever the answer: yes cancels the month-end, no has the whole report
    // printed again from its first page.
    a.skip = a.stopReading = true;
    if (askCentredQuestion(journal::kEscapeQuestion))
      p.monthEndCancelled = true;
    else
      a.printAgain = true;
  }
  const JournalLine& l = a.line;
  if (!journal::isAccrualMarker(l.invoiceNo)) a.skip = true;
  if (!a.skip) {
    a.clientColumn = l.clientNo;
    a.jobColumn = l.jobNo;
    a.accountColumn = l.glAccount;
    // The tests are nested, so a job is blanked only under the same client and an account only
    // under the same job. Job 0002 of a new client is therefore printed even if the last client's
    // job was also 0002.
    if (l.clientNo == a.previousClient) {
      a.clientColumn = std::string(4, ' ');
      if (l.jobNo == a.previousJob) {
        a.jobColumn = std::string(4, ' ');
        if (l.glAccount == a.previousAccount) a.accountColumn = std::string(7, ' ');
      }
    }
    a.previousClient = l.clientNo;
    a.previousJob = l.jobNo;
    a.previousAccount = l.glAccount;
  }
  // A line outside the period ends the reading instead of being passed over, and this holds for
  // lines without the accrual marker too. The caller tests stopReading before printing, so the
  // line itself is not printed.
  if (!journal::inPeriod(l, a.periodMonth, a.periodYear, journal::YearForm::kTwoDigit))
    a.stopReading = true;
}

void printDetailLine(Program& p, Accruals& a) {
  journal::LineColumns c = journal::deriveColumns(a.line, journal::ReportSource::kAccruals);
  // A filled client column means a new client, or a first line, and gets a blank line above it.
  if (a.clientColumn != std::string(4, ' ')) {
    pageCheck(p, a, 1);
    journal::printLine(a.report, "");
  }
  // The page check has to come before the line is formatted, because a new page top refills the
  // client and job columns.
  pageCheck(p, a, 1);
  journal::printLine(a.report, formatPicture(kDetail, {a.clientColumn, a.jobColumn, a.accountColumn,
                                                       c.debitText, c.creditText}));
}

void printReport(Program& p, Accruals& a) {
  if (a.journalFile.op(opOpen, 1) != 0) raiseError(53, "file PBGLJRLN");
  if (a.controlFile.op(opOpen) != 0) raiseError(53, "file PBCONTRL");
  a.controlFile.op(opGetFirst);
  a.periodMonth = a.controlFile.get(rec::control::periodMonth);
  a.periodYear = a.controlFile.get(rec::control::periodYear);
  a.period = journal::periodText(a.periodMonth, a.periodYear);

  openReport(a.report, p.cb, p.companyCode, false);
  a.report.output->holdOutput(true);
  clearScreen();
  drawTitleScreen();
  showCentredNotice(" PRINTING ACCRUALS BY JOB ");

  setReportDateTime(a.report);
  a.report.pageNumber = 0;
  // A repeated pass must forget the keys of the last one, or its first line could lose its client,
  // job or account.
  a.previousClient = a.previousJob = a.previousAccount = "";
  // Cleared in each pass, so the loop in run goes on only if Esc is pressed and declined again.
  a.printAgain = false;
  // The first page top copies client and job from the current line before a record has been read,
  // so the line is taken from a blanked record.
  a.journalFile.blank();
  a.line = journal::journalLineOf(a.journalFile.rec);
  printPageHeader(p, a);
  showStatusMessage(kPrintingMessage);

  a.stopReading = false;
  bool read = a.journalFile.op(opGetFirst, 1) == 0;
  if (read) checkLine(p, a);
  while (read && !a.stopReading) {
    if (!a.skip) printDetailLine(p, a);
    read = a.journalFile.op(opGetNext, 1) == 0;
    if (read) checkLine(p, a);
  }
  if (p.monthEndCancelled) journal::printLine(a.report, kTerminatedMessage);
  journal::printEndAndClose(a.report);
  closeFiles(a);
}

}  // namespace

void run(Program& p) {
  Accruals& a = accruals();
  a.options = journal::parseReportOptions(p.cb.runOptions);
  p.cb.nextProgram = p.cb.menuProgram;
  p.cb.runTitle = journal::runTitleFor(a.options);
  journal::showRunTitle(p);
  do {
    printReport(p, a);
  } while (a.printAgain);
  // Reached after a cancelled pass as well; endReportStep does not return, so the print set-up
  // must come first.
  journal::networkPrintSetUp(p);
  journal::endReportStep(p, "5");
}

void abortToMenu(Program& p) {
  Accruals& a = accruals();
  // From the second abort on, the usual clean-up is not tried first; all files are closed at once.
  if (p.abortCount >= 2) {
    closeAllFiles();
    cannotRecover();
  }
  // The files are closed before the working files are deleted and the program chains to the menu.
  closeFiles(a);
  journal::abortToMenuAfterReport(p, a.report, true);
}

}  // namespace koral::monaccrl
