// The start from the menu: the month-end checklist, the confirmation, the restriction
// checks and the hand-off to the month-end start (with the clearance to close the
// period in this chain) or to the retainer list.
#include <string>

#include "common/clearance.h"
#include "common/fileservices.h"
#include "common/screen.h"
#include "programs/monclose/monclose.h"
#include "programs/monclose/month_rules.h"
#include "records/control.h"
#include "runtime/console.h"

namespace koral::monclose {

namespace {

constexpr const char* kChecklist[] = {
    "                     Before Closing The Month You Should:",
    "                     ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "",
    "1.  Verify that all employee time for this month has been entered. You can",
    "    do this by printing an Employee Time by Date report for this month.",
    "",
    "2.  Verify the Company Client has been billed.  If you don't bill the Company",
    "    Client, you will slow the system down & eventually run out of disk space.",
    "",
    "3.  Verify that all retainers for this month have been billed. You cannot",
    "    close this month until all retainers have been billed.",
    "",
    "4.  Insure all Time History reports have been printed for the previous month.",
    "",
    "5.  Insure that you have posted closed jobs in the Estimating Module.",
};

// N is the default answer, and anything but Y counts as a refusal, so the close is never started
// by accident of an empty answer.
bool askToContinue() {
  rt::Console& con = rt::Console::get();
  drawTitleScreen();
  con.locate(3, 1);
  // The fifteen lines start on row 3 and end on row 17; more than twenty would run into the
  // question on row 23.
  for (const char* line : kChecklist) con.printLine(line);
  con.locate(23, 1);
  con.print("         Do you wish to continue with closing the month?  ");
  return answerPrompt("YN", "N") == "Y";
}

// When the check on PBTRCTL.DAT gives 2, PBTRINT is created anew instead of opened. Without the
// time module pbtrintOp does nothing and returns 0.
void openCheckFiles(Program& p, State& s) {
  s.control.op(opOpen);
  s.master.op(opOpen);
  s.job.op(opOpen);
  bool noHistoryControl = fileExists(p.path("PBTRCTL.DAT")) == 2;
  pbtrintOp(p, s, noHistoryControl ? opCreate : opOpen);
}

// Must run before the checks and grantClearance: the period text set here is written into the
// clearance, and closeMonth later compares it with the text it builds from the control record.
void readPeriod(State& s) {
  if (s.control.op(opGetFirst) != 0) raiseError(62, "no control record in PBCONTRL");
  std::string year = s.control.get(rec::control::periodYear);
  std::string month = s.control.get(rec::control::periodMonth);
  s.currentPeriod = currentPeriodOf(year, month);
  s.periodText = periodTextOf(year, month);
}

// The checks passed for this period in this chain: only this chain may close it.
void grantClearance(Program& p, State& s) {
  std::string error;
  if (!writeClearance(p.path(clearanceName(p)), s.periodText, p.networkMode, error))
    raiseError(75, error);
}

// Turns the result of the checks into the next program. Only state 0 leaves a clearance behind;
// after any other result a full close still needs one.
void handOff(Program& p, State& s) {
  switch (s.restrictionState) {
    case 0:
      // Comes first, so that a clearance that cannot be written raises its error before the chain
      // is set up.
      grantClearance(p, s);
      p.cb.setEnvCode(300, 2);
      p.cb.setEnvCode(301, 5);
      // If MONCLOSE is started again with this step still set, its value is not zero and run goes
      // to rebuildHandOff instead of the checklist.
      p.cb.chainStep = "1";
      p.cb.runProgram = "MONSTART";
      p.cb.nextProgram = p.cb.runProgram;
      s.chainTarget = "VORROPTS";
      break;
    case 2:
      p.cb.setEnvCode(300, 1);
      p.cb.setEnvCode(301, 7);
      p.cb.runProgram = "MONISSUE";
      p.cb.nextProgram = p.cb.runProgram;
      s.chainTarget = "VORROPTS";
      break;
    default:
      s.chainTarget = p.cb.menuProgram;
      break;
  }
}

}  // namespace

// The menu is set as target before the answer is looked at, so declining returns there with no
// file opened.
void menuEntry(Program& p, State& s) {
  s.closeConfirmed = askToContinue();
  s.chainTarget = p.cb.menuProgram;
  if (!s.closeConfirmed) return;
  openCheckFiles(p, s);
  readPeriod(s);
  s.restrictionState = 0;
  drawTitleScreen();
  showCentredNotice(" Checking for End of Month Restrictions . . .");
  if (p.cb.timeInstalled != 0) timeHistoryCheck(p, s);
  // Runs only if the time history check found nothing, so the first restriction found decides
  // where handOff goes.
  if (s.restrictionState == 0) retainerCheck(p, s);
  s.control.op(opClose);
  s.master.op(opClose);
  pbtrintOp(p, s, opClose);
  s.job.op(opClose);
  handOff(p, s);
}

}  // namespace koral::monclose
