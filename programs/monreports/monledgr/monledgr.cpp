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
const std::string kGrandTotals =
    std::string(69, ' ') + "Grand Totals    #########,.##   #########,.##";
const std::string kGrandUnderline =
    std::string(85, ' ') + std::string(13, '=') + "   " + std::string(13, '=');

struct Ledger {
  KeyedFileRoutine journalFile{"PBGLJRLN", rj::layout};
  KeyedFileRoutine controlFile{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  KeyedFileRoutine accountFile{"GLACCTNN", rec::glacctnn::layout, Guard::kGl, "*** Not in file ***",
                               &rec::glacctnn::accountName};
  Report report;

  journal::ReportOptions options;
  std::string periodMonth, periodYear, period;
  std::string accountDebitTotal, accountCreditTotal, accountAccrualTotal, accountReversalTotal;
  std::string grandDebitTotal, grandCreditTotal;
  std::string previousAccount;
  std::string accountColumn, clientColumn;
  std::string checkedAccount, checkedClient;  // of the line checked before
  JournalLine line;
  std::vector<PictureValue> detailValues;  // kept from line to line: no allocation per line
  bool stopReading = false;
  bool escPressed = false;
};

Ledger& ledger() {
  static Ledger l;
  return l;
}

void resetAccountTotals(Ledger& l) {
  l.accountDebitTotal = l.accountCreditTotal = "0.00";
  l.accountAccrualTotal = l.accountReversalTotal = "0.00";
}

void openFiles(Program& p, Ledger& l) {
  if (l.journalFile.op(opOpen, 0) != 0) raiseError(53, "file PBGLJRLN");
  if (l.controlFile.op(opOpen) != 0) raiseError(53, "file PBCONTRL");
  if (p.cb.glInstalled != 0 && l.accountFile.op(opOpen) != 0) raiseError(53, "file GLACCTNN");
}

void closeFiles(Ledger& l) {
  for (KeyedFileRoutine* f : {&l.journalFile, &l.controlFile, &l.accountFile})
    if (f->isOpen()) f->op(opClose);
}

void printPageHeader(Program& p, Ledger& l) {
  journal::printPageTop(l.report, p, "GENERAL LEDGER JOURNAL", l.options.mode == 'E', l.period, 1,
                        kHeadings);
  l.report.linesUsed = 9;
  l.accountColumn = l.line.glAccount;
  l.clientColumn = l.line.clientNo;
}

void pageCheck(Program& p, Ledger& l, int lines) {
  journal::pageCheck(p, l.report, lines, [&] { printPageHeader(p, l); });
}

void print(Ledger& l, const std::string& picture, const std::vector<PictureValue>& values) {
  journal::printLine(l.report, formatPicture(picture, values));
}

// A detail line, its texts set into the values kept for it.
void printDetail(Ledger& l, const std::string& picture,
                 std::initializer_list<std::string_view> texts) {
  l.detailValues.resize(texts.size(), PictureValue(""));
  auto value = l.detailValues.begin();
  for (std::string_view text : texts) (value++)->text.assign(text);
  journal::printLine(l.report, formatPicture(picture, l.detailValues));
}

void checkLine(Program& p, Ledger& l) {
  l.line = journal::journalLineOf(l.journalFile.rec);
  l.escPressed = l.stopReading = false;
  if (journal::escapePressed(l.report)) {
    l.escPressed = l.stopReading = true;
    if (askCentredQuestion(journal::kEscapeQuestion)) p.monthEndCancelled = true;
  }
  l.accountColumn = l.line.glAccount == l.checkedAccount ? std::string(7, ' ') : l.line.glAccount;
  l.clientColumn = l.line.clientNo == l.checkedClient ? std::string(4, ' ') : l.line.clientNo;
  l.checkedAccount = l.line.glAccount;
  l.checkedClient = l.line.clientNo;
  if (!journal::inPeriod(l.line, l.periodMonth, l.periodYear, journal::YearForm::kFourDigit))
    l.stopReading = true;
}

// A total is always a sum's own text ("0.00" at first), which adding a blank amount (zero)
// gives back unchanged; "OVERFLOW" counts as zero, so a blank amount still makes it "0.00".
void addToTotal(std::string& total, const std::string& amount) {
  if (amount.find_first_not_of(' ') == std::string::npos && total != "OVERFLOW") return;
  journal::addTo(total, amount);
}

void printDetailLine(Program& p, Ledger& l) {
  pageCheck(p, l, 1);
  journal::LineColumns c = journal::deriveColumns(l.line, journal::ReportSource::kLedger);
  if (c.accrualLike) {
    printDetail(l, kAccrualDetail,
                {l.accountColumn, l.clientColumn, l.line.jobNo, c.label,
                 journal::magnitude(c.accrualSource), c.accrualMark,
                 journal::magnitude(c.reversalSource), c.reversalMark, c.debitText, c.creditText});
  } else {
    printDetail(l, kBillingDetail,
                {l.accountColumn, l.clientColumn, l.line.jobNo, l.line.invoiceNo, c.debitText,
                 c.creditText});
  }
  addToTotal(l.accountDebitTotal, c.debitText);
  addToTotal(l.accountCreditTotal, c.creditText);
  addToTotal(l.accountAccrualTotal, l.line.accrualAmount);
  addToTotal(l.accountReversalTotal, l.line.reversalAmount);
}

std::string accountDescription(Program& p, Ledger& l, const std::string& account) {
  if (p.cb.glInstalled == 0) return "";
  l.accountFile.blank();
  l.accountFile.set(rec::glacctnn::accountNo, account);
  l.accountFile.op(opGetEqual, 0);
  return l.accountFile.get(rec::glacctnn::accountName);
}

void printAccountTotals(Program& p, Ledger& l) {
  journal::addTo(l.grandDebitTotal, l.accountDebitTotal);
  journal::addTo(l.grandCreditTotal, l.accountCreditTotal);
  std::string description = accountDescription(p, l, l.previousAccount);
  pageCheck(p, l, 3);
  print(l, kTotalsHeader, {l.previousAccount});
  print(
      l, kTotals,
      {description, journal::magnitude(l.accountAccrualTotal),
       journal::accrualTotalMark(l.accountAccrualTotal), journal::magnitude(l.accountReversalTotal),
       journal::reversalTotalMark(l.accountReversalTotal), l.accountDebitTotal,
       l.accountCreditTotal});
  journal::printLine(l.report, kTotalsUnderline);
  pageCheck(p, l, 2);
  journal::printLine(l.report, "");
  resetAccountTotals(l);
}

void printGrandTotals(Program& p, Ledger& l) {
  pageCheck(p, l, 2);
  print(l, kGrandTotals, {l.grandDebitTotal, l.grandCreditTotal});
  journal::printLine(l.report, kGrandUnderline);
  l.grandDebitTotal = l.grandCreditTotal = "0.00";
}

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
  l.grandDebitTotal = l.grandCreditTotal = "0.00";
  l.checkedAccount.clear();
  l.checkedClient.clear();
  l.journalFile.blank();
  l.line = journal::journalLineOf(l.journalFile.rec);
  printPageHeader(p, l);
  showStatusMessage(kPrintingMessage);

  bool read = readLine(l, opGetFirst);
  l.stopReading = false;
  l.previousAccount = rec::get(l.journalFile.rec, rj::glAccount);
  if (read) checkLine(p, l);
  while (read && !l.stopReading) {
    if (l.line.glAccount != l.previousAccount) {
      printAccountTotals(p, l);
      l.clientColumn = l.line.clientNo;
      l.previousAccount = l.line.glAccount;
    }
    if (!l.escPressed) printDetailLine(p, l);
    read = readLine(l, opGetNext);
    if (read) checkLine(p, l);
  }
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
    if (p.monthEndCancelled) break;
    if (askCentredQuestion("Did the General Ledger Journal print successfully ?")) break;
  }
  journal::endReportStep(p, "6");
}

void abortToMenu(Program& p) {
  Ledger& l = ledger();
  if (p.abortCount >= 2) {
    closeAllFiles();
    cannotRecover();
  }
  closeFiles(l);
  journal::abortToMenuAfterReport(p, l.report, true);
}

}  // namespace koral::monledgr
