// Accounting by job: lines read by key 1 (client, job, invoice, account), nested blank
// suppression, a blank line before every client, grand totals at the end.
#include "programs/monreports/monacctg/monacctg.h"

#include <string>

#include "common/keyedfile.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/monreports/journal_line.h"
#include "programs/monreports/journal_report.h"
#include "records/control.h"
#include "records/pbgljrl.h"

namespace koral::monacctg {

namespace {

namespace rj = rec::pbgljrl;
using journal::JournalLine;

// Stands ahead of the headings and pictures because these strings are built in the order they are
// defined, and those below are made from it.
const std::string kMargin(16, ' ');
const std::string kHeadings[] = {
    kMargin + std::string(14, ' ') +
        "In-                  Accrual for     Reversal for         Resulting Journal Entry",
    kMargin + std::string(13, ' ') +
        "voice                 records yet     records prev-     -----------------------------",
    kMargin +
        "Clnt    Job   no.     G/L #        to bill         iously accrued           Debit"
        "          Credit",
    kMargin +
        "----   ----  -----   -------    ---------------   ---------------    -------------"
        "   -------------",
};
// In a picture a pair of backslashes with n blanks between them takes n + 2 characters: 4 for
// client and job, 5 for the invoice, 7 for the account. The 41 blanks after the account equal the
// accrual and reversal part of kAccrualDetail (4+13+2+3+13+2+4), which puts the debit at offset 85
// in both pictures.
const std::string kBillingDetail =
    kMargin + R"(\  \   \  \  \   \   \     \                                         )"
              R"(#########,.##   #########,.##)";
// The label takes 7 characters and 1 blank, against 5 and 3 for an invoice number, so the account
// keeps its position. Each of the first two amounts is followed by a two-character field for its
// mark.
const std::string kAccrualDetail =
    kMargin + R"(\  \   \  \  \     \ \     \    #########,.##\\   #########,.##\\    )"
              R"(#########,.##   #########,.##)";
// 69 blanks and 16 characters of text make 85, the offset of the debit column in the detail
// pictures.
const std::string kGrandTotals =
    std::string(69, ' ') + "Grand Totals    #########,.##   #########,.##";
const std::string kGrandUnderline =
    std::string(85, ' ') + std::string(13, '=') + "   " + std::string(13, '=');
const std::string kOwnRunNote =
    std::string(32, ' ') + "Only end of month process prints accruals for records yet to bill.";

struct Accounting {
  KeyedFileRoutine monthEndJournal{"PBGLJRLN", rj::layout};
  KeyedFileRoutine liveJournal{"PBGLJRL", rj::layout};
  KeyedFileRoutine controlFile{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  Report report;

  journal::ReportOptions options;
  bool runOnOwn = false;
  bool showOnScreen = false;
  std::string periodMonth, periodYear, period;
  std::string grandDebitTotal, grandCreditTotal;
  // The columns hold the text to print, blanked where it repeats; the previous values keep the raw
  // fields of the last line read, since a blanked column could not be compared with the next line.
  std::string clientColumn, jobColumn, invoiceColumn, accountColumn;
  std::string previousClient, previousJob, previousInvoice, previousAccount;
  JournalLine line;
  bool stopReading = false;
  bool escPressed = false;
  bool printAgain = false;  // Esc answered N: a new pass from the beginning

  KeyedFileRoutine& journalFile() { return runOnOwn ? liveJournal : monthEndJournal; }
};

// One object shared by run and abortToMenu, so that an abort can close the files run opened. It
// keeps its values between passes, which is why printReport resets them.
Accounting& accounting() {
  static Accounting a;
  return a;
}

// Tests each file first, so an abort can call it at whatever point the opening had reached.
void closeFiles(Accounting& a) {
  for (KeyedFileRoutine* f : {&a.monthEndJournal, &a.liveJournal, &a.controlFile})
    if (f->isOpen()) f->op(opClose);
}

// Also undoes the blank suppression of client, job and label, so a new page identifies its first
// line. For that, a.line must already hold the line about to be printed.
void printPageHeader(Program& p, Accounting& a) {
  journal::printPageTop(a.report, p, "ACCOUNTING BY JOB", a.options.mode == 'E', a.period, 2,
                        kHeadings);
  a.report.linesUsed = 9;
  a.clientColumn = a.line.clientNo;
  a.jobColumn = a.line.jobNo;
  a.invoiceColumn = journal::lineLabel(a.line);
}

void pageCheck(Program& p, Accounting& a, int lines) {
  journal::pageCheck(p, a.report, lines, [&] { printPageHeader(p, a); });
}

// Takes over the record just read, looks for Esc and blanks repeated columns. A column is blanked
// only if those to its left repeat too: job 0001 is shown again under a new client even if the
// previous client ended with job 0001.
void checkLine(Program& p, Accounting& a) {
  a.line = journal::journalLineOf(a.journalFile().rec);
  a.escPressed = false;
  if (journal::escapePressed(a.report)) {
    a.escPressed = a.stopReading = true;
    // On its own the short circuit skips the question and Esc cancels at once; in the month-end,
    // yes cancels and no asks for a new pass.
    if (a.runOnOwn || askCentredQuestion(journal::kEscapeQuestion))
      p.monthEndCancelled = true;
    else
      a.printAgain = true;
  }
  const JournalLine& l = a.line;
  a.clientColumn = l.clientNo;
  a.jobColumn = l.jobNo;
  a.invoiceColumn = journal::lineLabel(l);
  a.accountColumn = l.glAccount;
  if (l.clientNo == a.previousClient) {
    a.clientColumn = std::string(4, ' ');
    if (l.jobNo == a.previousJob) {
      a.jobColumn = std::string(4, ' ');
      if (l.invoiceNo == a.previousInvoice) {
        a.invoiceColumn = std::string(5, ' ');
        if (l.glAccount == a.previousAccount) a.accountColumn = std::string(7, ' ');
      }
    }
  }
  a.previousClient = l.clientNo;
  a.previousJob = l.jobNo;
  a.previousInvoice = l.invoiceNo;
  a.previousAccount = l.glAccount;
  // The first line outside the period ends the reading; lines after it in key order are not looked
  // at.
  if (!journal::inPeriod(l, a.periodMonth, a.periodYear, journal::YearForm::kTwoDigit))
    a.stopReading = true;
}

void printDetailLine(Program& p, Accounting& a) {
  // The source changes the result: an accrual record with 100.00 and 40.00 gives debit 40.00 and
  // credit 100.00 in the month-end, but debit 100.00 and credit 0.00 on its own.
  journal::LineColumns c =
      journal::deriveColumns(a.line, a.runOnOwn ? journal::ReportSource::kAccountingOnOwn
                                                : journal::ReportSource::kAccountingMonthEnd);
  // A client column that is not blank marks a new client. The test comes before the page check
  // below, because a page header fills the column again and would cause a blank line where a
  // client merely continues.
  if (a.clientColumn != std::string(4, ' ')) {
    pageCheck(p, a, 1);
    journal::printLine(a.report, "");
  }
  // Has to precede the formatting, as a new page changes the columns that go into the text.
  pageCheck(p, a, 1);
  std::string text =
      c.accrualLike
          ? formatPicture(kAccrualDetail, {a.clientColumn, a.jobColumn, a.invoiceColumn,
                                           a.accountColumn, journal::magnitude(c.accrualSource),
                                           c.accrualMark, journal::magnitude(c.reversalSource),
                                           c.reversalMark, c.debitText, c.creditText})
          : formatPicture(kBillingDetail, {a.clientColumn, a.jobColumn, a.invoiceColumn,
                                           a.accountColumn, c.debitText, c.creditText});
  journal::printLine(a.report, text);
  journal::addTo(a.grandDebitTotal, c.debitText);
  journal::addTo(a.grandCreditTotal, c.creditText);
}

void printGrandTotals(Program& p, Accounting& a) {
  // Asks for three lines at once so that the blank line, the totals and the underline stay on one
  // page.
  pageCheck(p, a, 3);
  journal::printLine(a.report, "");
  journal::printLine(a.report,
                     formatPicture(kGrandTotals, {a.grandDebitTotal, a.grandCreditTotal}));
  journal::printLine(a.report, kGrandUnderline);
  a.grandDebitTotal = a.grandCreditTotal = "0.00";
}

void printReport(Program& p, Accounting& a) {
  KeyedFileRoutine& jf = a.journalFile();
  if (jf.op(opOpen, 1) != 0) raiseError(53, "file " + jf.name());
  if (a.controlFile.op(opOpen) != 0) raiseError(53, "file PBCONTRL");
  a.controlFile.op(opGetFirst);
  a.periodMonth = a.controlFile.get(rec::control::periodMonth);
  a.periodYear = a.controlFile.get(rec::control::periodYear);
  a.period = journal::periodText(a.periodMonth, a.periodYear);

  openReport(a.report, p.cb, p.companyCode, a.showOnScreen);
  a.report.output->holdOutput(true);
  clearScreen();
  drawTitleScreen();
  showCentredNotice(" PRINTING ACCOUNTING BY JOB ");

  setReportDateTime(a.report);
  // A repeated pass numbers its pages from the start and must not carry over totals or previous
  // values from the abandoned one.
  a.report.pageNumber = 0;
  a.grandDebitTotal = a.grandCreditTotal = "0.00";
  a.previousClient = a.previousJob = a.previousInvoice = a.previousAccount = "";
  a.printAgain = false;
  jf.blank();
  // The page header copies its columns from a.line; without the blank record a second pass would
  // take them from the line where Esc was pressed.
  a.line = journal::journalLineOf(jf.rec);
  printPageHeader(p, a);
  a.accountColumn = a.clientColumn = a.jobColumn = a.invoiceColumn = "";
  showStatusMessage(kPrintingMessage);

  a.stopReading = false;
  bool read = jf.op(opGetFirst, 1) == 0;
  // checkLine runs before the stop test, so the line that ends the reading, by its period or by
  // Esc, is not printed.
  for (;;) {
    if (read) checkLine(p, a);
    if (!read || a.stopReading) break;
    if (!a.escPressed) printDetailLine(p, a);
    read = jf.op(opGetNext, 1) == 0;
  }
  // A pass stopped by Esc and answered no is not cancelled, so it still gets the totals of the
  // lines printed so far.
  if (!p.monthEndCancelled) printGrandTotals(p, a);
  if (a.runOnOwn) {
    journal::printLine(a.report, "");
    journal::printLine(a.report, kOwnRunNote);
  }
  if (p.monthEndCancelled) journal::printLine(a.report, kTerminatedMessage);
  journal::printEndAndClose(a.report);
  closeFiles(a);
}

}  // namespace

// Settles journal and output first, since printReport depends on both, then repeats the report as
// long as Esc is answered no. The menu is the default next program; in the month-end MONACCRL
// takes its place.
void run(Program& p) {
  Accounting& a = accounting();
  const std::string& o = p.cb.runOptions;
  journal::OwnRun own = journal::ownRunOf(o);
  a.runOnOwn = own.runOnOwn;
  a.showOnScreen = own.showOnScreen;
  a.options = journal::parseReportOptions(o);
  p.cb.nextProgram = p.cb.menuProgram;
  p.cb.runTitle = a.runOnOwn ? "Production Billing" : journal::runTitleFor(a.options);
  journal::showRunTitle(p);
  do {
    printReport(p, a);
  } while (a.printAgain);
  journal::chainWhenOnOwn(p, own);
  journal::networkPrintSetUp(p);
  journal::endReportStep(p, "4");
}

// The first abort closes this report's files and goes through the shared report abort; the second
// closes all files and chains straight to the menu; from the third on it gives up, so a failing
// clean-up is not tried for ever.
void abortToMenu(Program& p) {
  Accounting& a = accounting();
  if (p.abortCount >= 3) cannotRecover();
  if (p.abortCount == 2) {
    closeAllFiles();
    chainTo(p.cb.menuProgram);
  }
  closeFiles(a);
  journal::abortToMenuAfterReport(p, a.report, !a.runOnOwn);
}

}  // namespace koral::monacctg
