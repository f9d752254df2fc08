// The general ledger journal: one printing pass per attempt, lines read by key 0 (account
// order), account totals at every change of account, grand totals at the end.
#include "programs/monreports/monledgr/monledgr.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/keyedfile.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/monreports/journal_line.h"
#include "programs/monreports/journal_report.h"
#include "records/control.h"
#include "records/glacctnn.h"
#include "records/pbgljrl.h"

namespace koral::monledgr {

namespace {

namespace rj = rec::pbgljrl;
using journal::JournalLine;

// Prints the journal in one pass over the file, and run repeats that pass until the operator
// accepts the print or cancels the month-end. Each record read goes through checkLine, which
// copies it, looks for Esc and tests the period before the loop in printReport prints it. Amounts
// flow from the detail lines into the account totals, and from there into the grand totals when
// the account changes. All state sits in one static Ledger shared by run and abortToMenu, so
// printReport must reset it before each pass.
const std::string kMargin(16, ' ');
const std::string kHeadings[] = {
    kMargin + std::string(24, ' ') +
        "In-        Accrual for     Reversal for         Resulting Journal Entry",
    kMargin + std::string(23, ' ') +
        "voice       records yet     records prev-     -----------------------------",
    kMargin +
        " G/L #    Clnt    Job   no.        to bill         iously accrued           Debit"
        "          Credit",
    kMargin +
        "-------   ----   ----  -----    ---------------   ---------------    -------------"
        "   -------------",
};
// The 5-character invoice and 41 blanks take 46 columns, the same as the label, accrual, reversal
// and marks of the accrual picture (7+2+13+2+3+13+2+4), so debit and credit line up in both.
const std::string kBillingDetail =
    kMargin + R"(\     \   \  \   \  \  \   \                                         )"
              R"(#########,.##   #########,.##)";
const std::string kAccrualDetail =
    kMargin + R"(\     \   \  \   \  \  \     \  #########,.##\\   #########,.##\\    )"
              R"(#########,.##   #########,.##)";
const std::string kTotalsHeader =
    kMargin + R"(Totals for \     \              ---------------   ---------------    )"
              "-------------   -------------";
const std::string kTotals =
    kMargin + R"(\                            \  #########,.##\\   #########,.##\\    )"
              R"(#########,.##   #########,.##)";
const std::string kTotalsUnderline =
    kMargin + std::string(32, ' ') +
    "---------------   ---------------    -------------   -------------";
// The 69 blanks and the 16 characters of the caption end at column 85, where the debit column of
// the detail lines begins; the underline below starts there too.
const std::string kGrandTotals =
    std::string(69, ' ') + "Grand Totals    #########,.##   #########,.##";
const std::string kGrandUnderline =
    std::string(85, ' ') + std::string(13, '=') + "   " + std::string(13, '=');

// The column widths of the detail lines' account and client.
const std::string kAccountBlanks(7, ' '), kClientBlanks(4, ' ');

struct Ledger {
  KeyedFileRoutine journalFile{"PBGLJRLN", rj::layout};
  KeyedFileRoutine controlFile{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  KeyedFileRoutine accountFile{"GLACCTNN", rec::glacctnn::layout, Guard::kGl, "*** Not in file ***",
                               &rec::glacctnn::accountName};
  Report report;

  journal::ReportOptions options;
  std::string periodMonth, periodYear, period;
  journal::AmountTotal accountDebitTotal, accountCreditTotal, accountAccrualTotal,
      accountReversalTotal;
  journal::AmountTotal grandDebitTotal, grandCreditTotal;
  // The account whose totals are being built. It changes only after those totals are printed,
  // while checkedAccount already follows the newest record.
  std::string previousAccount;
  // The detail line shows the current line's account and client, or blanks in their place.
  bool showAccount = true, showClient = true;
  std::string checkedAccount, checkedClient;  // of the line checked before
  std::string checkedYear;                    // the last year the period filter read
  bool checkedYearInPeriod = false, yearChecked = false;
  std::string record;  // the current journal record, at its full length
  PictureLine billingDetail{kBillingDetail}, accrualDetail{kAccrualDetail};
  bool stopReading = false;
  bool escPressed = false;
};

// The files open on first use and stay reachable here, so abortToMenu can close whatever an
// interrupted pass left open.
Ledger& ledger() {
  static Ledger l;
  return l;
}

void resetAccountTotals(Ledger& l) {
  for (journal::AmountTotal* t : {&l.accountDebitTotal, &l.accountCreditTotal,
                                  &l.accountAccrualTotal, &l.accountReversalTotal})
    t->reset();
}

// The current record, blank-padded as a short record's fields read.
void takeRecord(Ledger& l) {
  // The copy keeps the record at full length, so the fixed offsets in fieldOf stay inside it even
  // when the file returned fewer bytes.
  l.record.assign(l.journalFile.rec);
  if (l.record.size() < static_cast<size_t>(rj::length))
    l.record.resize(static_cast<size_t>(rj::length), ' ');
}

// The view points into l.record and goes stale at the next takeRecord; a value needed beyond that
// has to be copied, as checkLine does.
std::string_view fieldOf(const Ledger& l, const rec::Field& f) {
  return std::string_view(l.record).substr(static_cast<size_t>(f.offset),
                                           static_cast<size_t>(f.width));
}

std::string_view accountColumn(const Ledger& l) {
  return l.showAccount ? fieldOf(l, rj::glAccount) : kAccountBlanks;
}

std::string_view clientColumn(const Ledger& l) {
  return l.showClient ? fieldOf(l, rj::clientNo) : kClientBlanks;
}

void openFiles(Program& p, Ledger& l) {
  if (l.journalFile.op(opOpen, 0) != 0) raiseError(53, "file PBGLJRLN");
  if (l.controlFile.op(opOpen) != 0) raiseError(53, "file PBCONTRL");
  if (p.cb.glInstalled != 0 && l.accountFile.op(opOpen) != 0) raiseError(53, "file GLACCTNN");
}

// Closes only what is open: GLACCTNN stays closed without the general ledger, and an abort can
// come before all three are open.
void closeFiles(Ledger& l) {
  for (KeyedFileRoutine* f : {&l.journalFile, &l.controlFile, &l.accountFile})
    if (f->isOpen()) f->op(opClose);
}

// Turns the account and client back on, so the first detail line of a page names them even in the
// middle of an account.
void printPageHeader(Program& p, Ledger& l) {
  journal::printPageTop(l.report, p, "GENERAL LEDGER JOURNAL", l.options.mode == 'E', l.period, 1,
                        kHeadings);
  l.report.linesUsed = 9;
  l.showAccount = l.showClient = true;
}

// Counts a block of lines before it is printed, so the block stays on one page. After the 9
// heading lines, 52 details bring the count to 61; the next one starts a new page.
void pageCheck(Program& p, Ledger& l, int lines) {
  if (l.report.linesUsed + lines <= journal::kPageLines) {  // room on the page
    l.report.linesUsed += lines;
    return;
  }
  journal::pageCheck(p, l.report, lines, [&] { printPageHeader(p, l); });
}

void print(Ledger& l, const std::string& picture, const std::vector<PictureValue>& values) {
  journal::printLine(l.report, formatPicture(picture, values));
}

// The period filter on the four-digit year, which is worked out once for each year text.
bool inPeriod(Ledger& l) {
  if (fieldOf(l, rj::glMonth) != l.periodMonth) return false;
  std::string_view year = fieldOf(l, rj::glYear);
  // Consecutive records mostly repeat the year text, so the conversion is skipped until it
  // changes. The flag also forces a fresh answer in each pass, since the period is read again from
  // the control file.
  if (!l.yearChecked || year != l.checkedYear) {
    l.checkedYear.assign(year);
    l.checkedYearInPeriod = journal::fourDigitYear(l.checkedYear) == l.periodYear;
    l.yearChecked = true;
  }
  return l.checkedYearInPeriod;
}

// Decides whether the record just read may be printed and which of its columns repeat. It runs
// after every successful read, before the loop condition looks at stopReading.
void checkLine(Program& p, Ledger& l) {
  takeRecord(l);
  l.escPressed = l.stopReading = false;
  if (journal::escapePressed(l.report)) {
    // Esc ends the reading whatever the answer. Yes also cancels the month-end; No still lets the
    // totals of the lines printed so far come out.
    l.escPressed = l.stopReading = true;
    if (askCentredQuestion(journal::kEscapeQuestion)) p.monthEndCancelled = true;
  }
  std::string_view account = fieldOf(l, rj::glAccount), client = fieldOf(l, rj::clientNo);
  l.showAccount = account != l.checkedAccount;
  l.showClient = client != l.checkedClient;
  if (l.showAccount) l.checkedAccount.assign(account);
  if (l.showClient) l.checkedClient.assign(client);
  // A line outside the period ends the pass rather than being skipped, so later lines are not read
  // even if they belong to the period.
  if (!inPeriod(l)) l.stopReading = true;
}

// A billing line (neither an accrual nor a conversion) with a plain amount: a debit when the
// amount is 0 or more, else a credit, and zero in the other column.
bool printPlainBillingLine(Ledger& l) {
  std::string_view invoice = fieldOf(l, rj::invoiceNo);
  if (invoice == journal::kAccrualMarker ||
      (fieldOf(l, rj::clientNo) == "0000" && fieldOf(l, rj::jobNo) == "0000"))
    return false;
  int64_t amount = 0;
  // An amount that cannot be read as plain leaves nothing printed or added yet, so the caller can
  // still hand the line to printDerivedLine.
  if (!journal::readPlainAmount(fieldOf(l, rj::glAmount), amount)) return false;
  // An amount of -200.00 gives debit 0.00 and credit 200.00; zero falls on the debit side.
  const int64_t debit = amount >= 0 ? amount : 0, credit = amount < 0 ? -amount : 0;
  journal::printLine(l.report, l.billingDetail.text(accountColumn(l))
                                   .text(clientColumn(l))
                                   .text(fieldOf(l, rj::jobNo))
                                   .text(invoice)
                                   .cents(debit)
                                   .cents(credit)
                                   .line());
  l.accountDebitTotal.addPlain(debit);
  l.accountCreditTotal.addPlain(credit);
  return true;
}

// Any other line, from the columns the journal line rules derive.
void printDerivedLine(Ledger& l) {
  const JournalLine line = journal::journalLineOf(l.record);
  journal::LineColumns c = journal::deriveColumns(line, journal::ReportSource::kLedger);
  // The two pictures share the first three columns and the last two. The values must be supplied
  // in picture order, so the branch below fills only the middle.
  PictureLine& detail = c.accrualLike ? l.accrualDetail : l.billingDetail;
  detail.text(accountColumn(l)).text(clientColumn(l)).text(line.jobNo);
  if (c.accrualLike) {
    detail.text(c.label)
        .text(journal::magnitude(c.accrualSource))
        .text(c.accrualMark)
        .text(journal::magnitude(c.reversalSource))
        .text(c.reversalMark);
  } else {
    detail.text(line.invoiceNo);
  }
  journal::printLine(l.report, detail.text(c.debitText).text(c.creditText).line());
  // The totals take the same debit and credit texts that were printed, not the raw journal amount.
  l.accountDebitTotal.add(c.debitText);
  l.accountCreditTotal.add(c.creditText);
}

void printDetailLine(Program& p, Ledger& l) {
  // The page check comes first because a new page switches the account and client columns back on,
  // and those are read while the line is built.
  pageCheck(p, l, 1);
  if (!printPlainBillingLine(l)) printDerivedLine(l);
  // Added for billing lines too, although their picture has no accrual or reversal column; such
  // amounts show up only in the account totals.
  l.accountAccrualTotal.add(fieldOf(l, rj::accrualAmount));
  l.accountReversalTotal.add(fieldOf(l, rj::reversalAmount));
}

std::string accountDescription(Program& p, Ledger& l, const std::string& account) {
  if (p.cb.glInstalled == 0) return "";
  l.accountFile.blank();
  l.accountFile.set(rec::glacctnn::accountNo, account);
  // The status is not tested: for an unknown account the name field reads "*** Not in file ***",
  // the text given when the file was declared.
  l.accountFile.op(opGetEqual, 0);
  return l.accountFile.get(rec::glacctnn::accountName);
}

void printAccountTotals(Program& p, Ledger& l) {
  // The grand totals are fed only here, so this has to happen before the account totals are reset
  // at the end.
  l.grandDebitTotal.add(l.accountDebitTotal);
  l.grandCreditTotal.add(l.accountCreditTotal);
  std::string description = accountDescription(p, l, l.previousAccount);
  // The caption, the totals and the underline are kept together on one page.
  pageCheck(p, l, 3);
  print(l, kTotalsHeader, {l.previousAccount});
  const std::string accrual = l.accountAccrualTotal.text(),
                    reversal = l.accountReversalTotal.text();
  print(l, kTotals,
        {description, journal::magnitude(accrual), journal::accrualTotalMark(accrual),
         journal::magnitude(reversal), journal::reversalTotalMark(reversal),
         l.accountDebitTotal.text(), l.accountCreditTotal.text()});
  journal::printLine(l.report, kTotalsUnderline);
  pageCheck(p, l, 2);
  journal::printLine(l.report, "");
  resetAccountTotals(l);
}

void printGrandTotals(Program& p, Ledger& l) {
  pageCheck(p, l, 2);
  print(l, kGrandTotals, {l.grandDebitTotal.text(), l.grandCreditTotal.text()});
  journal::printLine(l.report, kGrandUnderline);
  l.grandDebitTotal.reset();
  l.grandCreditTotal.reset();
}

// A nonzero status of any kind counts as the end of the journal.
bool readLine(Ledger& l, int fileOp) { return l.journalFile.op(fileOp, 0) == 0; }

void printReport(Program& p, Ledger& l) {
  openFiles(p, l);
  l.controlFile.op(opGetFirst);
  l.periodMonth = l.controlFile.get(rec::control::periodMonth);
  l.periodYear = l.controlFile.get(rec::control::periodYear);
  l.period = journal::periodText(l.periodMonth, l.periodYear);

  openReport(l.report, p.cb, p.companyCode, false);
  l.report.output->holdOutput(true);
  clearScreen();
  drawTitleScreen();
  showCentredNotice(" PRINTING GENERAL LEDGER JOURNAL ");

  setReportDateTime(l.report);
  l.report.pageNumber = 0;
  resetAccountTotals(l);
  l.grandDebitTotal.reset();
  l.grandCreditTotal.reset();
  l.checkedAccount.clear();
  l.checkedClient.clear();
  l.yearChecked = false;
  l.journalFile.blank();
  takeRecord(l);
  printPageHeader(p, l);
  showStatusMessage(kPrintingMessage);

  bool read = readLine(l, opGetFirst);
  // The flag may still be set from an earlier pass, and checkLine does not clear it when the first
  // read fails.
  l.stopReading = false;
  // Starting from the first record's account keeps the loop from printing a totals block before
  // the first detail line.
  l.previousAccount = rec::get(l.journalFile.rec, rj::glAccount);
  if (read) checkLine(p, l);
  while (read && !l.stopReading) {
    if (fieldOf(l, rj::glAccount) != l.previousAccount) {
      printAccountTotals(p, l);
      // checkLine hides a client equal to the one on the line before; under a new account it must
      // be shown again. The account itself is already on, since it differs.
      l.showClient = true;
      l.previousAccount.assign(fieldOf(l, rj::glAccount));
    }
    if (!l.escPressed) printDetailLine(p, l);
    read = readLine(l, opGetNext);
    if (read) checkLine(p, l);
  }
  // Totals are printed in the loop only at a change of account, so the last account is still open
  // here. A cancelled pass leaves out both its totals and the grand totals.
  if (!p.monthEndCancelled) {
    printAccountTotals(p, l);
    printGrandTotals(p, l);
  }
  if (p.monthEndCancelled) journal::printLine(l.report, kTerminatedMessage);
  journal::printEndAndClose(l.report);
  closeFiles(l);
}

}  // namespace

void run(Program& p) {
  Ledger& l = ledger();
  l.options = journal::parseReportOptions(p.cb.runOptions);
  p.cb.nextProgram = p.cb.menuProgram;
  p.cb.runTitle = journal::runTitleFor(l.options);
  journal::showRunTitle(p);
  for (;;) {
    printReport(p, l);
    journal::networkPrintSetUp(p);
    // A cancelled month-end skips the question; otherwise any answer but yes prints the whole
    // journal again.
    if (p.monthEndCancelled) break;
    if (askCentredQuestion("Did the General Ledger Journal print successfully ?")) break;
  }
  journal::endReportStep(p, "6");
}

void abortToMenu(Program& p) {
  Ledger& l = ledger();
  // From the second abort on, every open file is closed, not just the three of this report.
  if (p.abortCount >= 2) {
    closeAllFiles();
    cannotRecover();
  }
  closeFiles(l);
  journal::abortToMenuAfterReport(p, l.report, true);
}

}  // namespace koral::monledgr
