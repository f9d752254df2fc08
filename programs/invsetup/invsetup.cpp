// The billing run set-up, step by step: options, approved jobs, starting invoice
// number, unprinted invoices, bill-through period, warnings, copy list and the chain.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "common/numbers.h"
#include "common/screen.h"
#include "programs/invsetup/invsetup.h"
#include "records/control.h"
#include "records/koparm.h"
#include "records/pbokjobs.h"
#include "runtime/console.h"
#include "runtime/rtm.h"

namespace koral::invsetup {

namespace {

const rt::Key kEsc = "\x1b";

rt::Console& con() { return rt::Console::get(); }

// Text printed from column 1 of a row, as it stands.
void printAt(int row, const std::string& text) {
  con().locate(row, 1);
  con().print(text);
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The state handed from step to step. The steps only ever set cancelRun to true, so a later step
// cannot undo an earlier refusal; chainTarget is the menu until run() has written the copy list.
struct SetUp {
  Program& p;
  RunOptions options;
  int approvedCount = 0;
  bool cancelRun = false;
  std::string chainTarget;
};

// Both the next program and the chain target start as the menu, so a run that is refused later
// needs no change to either. The preview title replaces the normal one before it goes to the
// screen context and the title screen is drawn.
void startRun(SetUp& s) {
  CommonBlock& cb = s.p.cb;
  cb.runProgram = "INVSETUP";
  cb.runTitle = "Bill Clients and Print Invoices";
  cb.nextProgram = cb.menuProgram;
  s.chainTarget = cb.menuProgram;
  s.options = readRunOptions(cb.runOptions, cb.runStatus);
  if (s.options.previewMode) cb.runTitle = "Print Preview Invoices";
  screenContext().runTitle = cb.runTitle;
  drawTitleScreen();
}

void countApprovedJobs(SetUp& s) {
  KeyedFileRoutine okJobs{"PBOKJOBS", rec::pbokjobs::layout};
  // A file that cannot be opened counts as no approved jobs, which only stops a run limited to
  // approved jobs.
  if (okJobs.op(opOpen) != 0) {
    s.approvedCount = 0;
    return;
  }
  s.approvedCount = okJobs.recordNumber();
  // The record number taken after opening stands as the count only if a first record can really be
  // read; otherwise the count falls back to 0.
  if (okJobs.op(opGetFirst) != 0) s.approvedCount = 0;
  okJobs.op(opClose);
}

// Asks until the answer is a usable number; returns it.
std::string askStartingNumber() {
  rt::messageLine(8, "Enter your Starting Invoice number and press return or");
  rt::messageLine(10, "just press return to use default number of 1000.");
  for (;;) {
    // Blanks the row first, so a refused answer does not stay beside the repeated question.
    rt::messageLine(12, "");
    printAt(12, "Starting invoice number? ");
    con().showCursor(true);
    std::string answer = startingNumberAnswer(con().readLine(70));
    con().showCursor(false);
    // "0" is the sign for asking again: 123456 is too long and comes back as "0", while plain
    // Return comes back as "1000" and ends the loop.
    if (answer != "0") return answer;
  }
}

// Without a KOPARM file the question is skipped and the run goes on. Otherwise the operator is
// asked when there is no record or its number counts as unset, and the answer is stored before the
// file is closed.
void checkStartingNumber(SetUp&) {
  KeyedFileRoutine koparm{"KOPARM", rec::koparm::layout};
  if (koparm.op(opOpen) != 0) return;
  koparm.blank();
  bool found = koparm.op(opGetFirst) == 0;
  if (!found || invoiceNumberUnset(koparm.get(rec::koparm::nextInvoiceNo))) {
    std::string answer = askStartingNumber();
    rt::messageLine(14, "The starting invoice number will be " + answer);
    koparm.set(rec::koparm::nextInvoiceNo, answer);
    // A parameter file without its record gets one rather than losing the answer.
    koparm.op(found ? opUpdate : opInsert);
    clearWorkArea();
  }
  koparm.op(opClose);
}

// Puts up to three questions, and Esc at any of them cancels the run; only Enter at all three lets
// it go on. A preview run gets one message, and whatever key is pressed cancels it.
void warnUnprintedInvoices(SetUp& s, const std::string& lastBillingText) {
  con().sound(600, 0.5);
  rt::messageLine(12, "Invoice selected " + trimRight(lastBillingText) + "  has not ");
  rt::messageLine(13, "successfully printed. Select the option to Reprint Invoices from the menu.");
  rt::messageLine(14, s.options.previewMode
                          ? "Press Esc for the menu."
                          : "Press Esc for the menu or Return if you want continue.");
  // Drops keys typed before the warning appeared, so that they cannot answer it unseen. The second
  // question has no such step and takes a waiting key; the third drops them again.
  flushKeys();
  if (s.options.previewMode) {
    waitKey();
    s.cancelRun = true;
    return;
  }
  if (waitEnterOrEsc() == kEsc) {
    s.cancelRun = true;
    return;
  }
  con().beep();
  rt::messageLine(16, "If you continue you can not reprint the UNPRINTED INVOICES !");
  rt::messageLine(17, "Press ESC for the menu or Return to contuine.");
  if (waitEnterOrEsc() == kEsc) {
    s.cancelRun = true;
    return;
  }
  rt::messageLine(19, "* * * D A N G E R * * *", 16, 1);
  con().beep();
  rt::messageLine(20, "Press ESC unless advised otherwised.!!!", 16, 1);
  flushKeys();
  if (waitEnterOrEsc() == kEsc) s.cancelRun = true;
}

// Unprinted invoices and the control period; returns the control period.
int checkControlRecord(SetUp& s) {
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  control.op(opOpen);
  control.blank();
  control.op(opGetFirst);
  std::string lastBilling = control.get(rec::control::lastBillingText);
  if (!isBlank(lastBilling)) warnUnprintedInvoices(s, lastBilling);
  // Both periods are counted in months, year times 12 plus month, so they can be subtracted across
  // a year end: 01-2025 is 24301.
  int controlPeriod = fullPeriodNumber(control.get(rec::control::periodYear),
                                       control.get(rec::control::periodMonth));
  control.op(opClose);
  clearWorkArea();
  return controlPeriod;
}

// Shown even when the run is already cancelled: the operator answers it too.
void checkBillThruPeriod(SetUp& s, int controlPeriod) {
  // With control period 01-2025 (24301), a cutoff in February gives 1 and passes, and one in March
  // gives 2 and is refused. A cutoff before the control period gives a negative difference and
  // passes too.
  if (s.options.billThruPeriod - controlPeriod <= 1) return;
  con().beep();
  rt::messageLine(15, "The bill thru date is greater than the current period plus one month.");
  rt::messageLine(16, " Press ESC to return to the menu.");
  // The key is not looked at: Enter cancels the run just as Esc does.
  waitEnterOrEsc();
  clearWorkArea();
  s.cancelRun = true;
}

// Blanks the run options before going back to the menu. Only the refusals found before the
// approved-jobs check come through here; later ones leave by the end of run() and keep their
// options.
[[noreturn]] void cancelToMenu(SetUp& s) {
  s.p.cb.runOptions = " ";
  chainTo(s.p.cb.menuProgram);
}

// Lines in black on white from row 12, with the warning tone; the key that answered.
rt::Key showWarning(const std::vector<std::string>& lines) {
  con().color(0, 7);
  con().sound(600, 0.5);
  int row = 12;
  for (const std::string& line : lines) printAt(row++, line);
  con().color(7, 0);
  return waitEnterOrEsc();
}

// Catches the two choices that contradict the approved-jobs file. Approved jobs only with none
// approved cannot go on, so the key is ignored; all jobs although some are approved is left to the
// operator.
void checkApprovedJobs(SetUp& s) {
  if (s.approvedCount == 0 && s.options.billApprovedOnly) {
    showWarning({" Warning: You just selected the option to bill 'APPROVED' jobs but no jobs",
                 "          have been approved for billing.  Press <ESC> for the menu.      "});
    s.cancelRun = true;
  } else if (s.approvedCount > 0 && s.options.billAllJobs) {
    rt::Key key =
        showWarning({" Warning: Specific jobs have been approved for billing and you have   ",
                     "          selected the option to bill 'ALL' jobs .  Press <Enter> to  ",
                     "          continue with billing ALL jobs or <ESC> to return to the    ",
                     "          menu.                                                       "});
    if (key == kEsc) s.cancelRun = true;
  }
}

void checkProfitDate(SetUp& s) {
  // A run already refused by the approved-jobs check must not put another question.
  if (s.cancelRun || s.p.cb.profitPostInstalled == 0) return;
  if (!profitMonthBeforeCutoff(s.options.profitDate, s.options.cutoffDate)) return;
  for (int row = 6; row <= 23; ++row) rt::messageLine(row, "");
  con().color(0, 7);
  printAt(12, "Warning: Profit Reporting date is prior to the cutoff date " +
                  shownDate(s.options.cutoffDate, s.p.monthFirstDates) + "      ");
  printAt(13, "         Press <ESC> to change dates or <ENTER> to continue with billing.");
  con().color(7, 0);
  if (waitEnterOrEsc() == kEsc) s.cancelRun = true;
}

// Written under a temporary name and renamed, so the copy program never reads half a list.
void writeCopyList(SetUp& s) {
  std::string name = copyListName(s.p.companyCode);
  // The company code becomes part of the name, so the name is checked before it is joined to the
  // data path.
  if (!isPlainFileName(name)) raiseError(52, "copy list name " + name);
  std::string path = s.p.path(name);
  std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) raiseError(75, temporary);
  bool ok = true;
  for (const std::string& line : copyListLines(s.p.cb))
    ok = ok && std::fputs((line + "\r\n").c_str(), f) >= 0;
  // The flush stands before ok so that it is called even after a failed write. fflush hands the
  // buffered text to the system and fsync sends it to the disk; both must come before the rename,
  // or the final name could stand for unwritten data.
  ok = (std::fflush(f) == 0) && ok && ::fsync(fileno(f)) == 0;
  // fclose also comes first in its condition, so the file is closed whatever happened before; an
  // error at closing counts as a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || renameFile(temporary, path) != 0) {
    deleteFile(temporary);
    raiseError(61, path);
  }
  fileSetup(path, s.p.networkMode);
}

}  // namespace

void run(Program& p) {
  SetUp s{p, {}, 0, false, {}};
  startRun(s);
  countApprovedJobs(s);
  checkStartingNumber(s);
  int controlPeriod = checkControlRecord(s);
  checkBillThruPeriod(s, controlPeriod);
  // Must come before the approved-jobs check: cancelToMenu does not return, so a run refused so
  // far gets no further questions.
  if (s.cancelRun) cancelToMenu(s);
  checkApprovedJobs(s);
  checkProfitDate(s);
  if (!s.cancelRun) {
    writeCopyList(s);
    // The chain goes to the copy program first, while nextProgram names the build that is to
    // follow it. Both are changed only after the copy list has been written.
    p.cb.nextProgram = "INVBUILD";
    s.chainTarget = "VORCOPY2";
  }
  clearWorkArea();
  chainTo(s.chainTarget);
}

void abortToMenu(Program& p) {
  // A repeated abort gives up here instead of trying the way to the menu again.
  if (p.abortCount > 1) cannotRecover();
  closeAllFiles();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::invsetup
