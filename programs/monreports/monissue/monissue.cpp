// The main sequence of MONISSUE and its abort routine.
#include "programs/monreports/monissue/monissue.h"

#include "common/fileservices.h"
#include "common/netprint.h"
#include "common/screen.h"
#include "runtime/channels.h"

namespace koral::monissue {

// Holds one State for the whole process, so that abortToMenu can release whatever an interrupted
// printReport left open. run prints until the operator accepts the result or cancels the
// month-end, and deletes the exception file only after that, because a reprint reads it again.
// Both routes end by chaining to another program.
State& state() {
  static State s;
  return s;
}

// Empty options and other first letters, such as "1", count as outside the month-end.
char modeLetterOf(const std::string& runOptions) {
  char first = runOptions.empty() ? ' ' : runOptions[0];
  return first == 'M' || first == 'E' ? first : 'X';
}

std::string exceptionFilePath(const Program& p) { return p.path("PBEMX" + p.companyCode + ".RPT"); }

// Can be called again or with nothing open: each part is tested first, and a released channel is
// set to 0.
void closeChannels(State& s) {
  if (s.printer && s.printer->isOpen()) s.printer->close();
  s.printer.reset();
  if (s.exceptions.is_open()) s.exceptions.close();
  for (int* c : {&s.printerChannel, &s.fileChannel}) {
    if (*c > 0) rt::releaseChannel(*c);
    *c = 0;
  }
}

void run(Program& p) {
  State& s = state();
  p.cb.nextProgram = p.cb.menuProgram;
  bool midMonthTitle = !p.cb.runOptions.empty() && p.cb.runOptions[0] == 'M';
  p.cb.runTitle =
      midMonthTitle ? "Production Billing Mid-month Reports" : "Production Billing End of Month";
  screenContext().runTitle = p.cb.runTitle;
  drawTitleScreen();
  p.cb.chainStep = "1";
  s.modeLetter = modeLetterOf(p.cb.runOptions);
  if (s.modeLetter != 'M') {
    networkPrintSetup(p.networkMode, p.cb.runOptions);
    bool printAgain = true;
    while (printAgain) {
      printAgain = false;
      printReport(p, s);
      networkPrintSetup(p.networkMode, p.cb.runOptions);
      if (!p.monthEndCancelled)
        printAgain = !askCentredQuestion("Did the Exceptions report print successfully ?");
    }
    p.cb.workFileName = "";
    p.cb.sortFileName = "";
  }
  deleteFile(exceptionFilePath(p));
  // Control leaves the program here, so only modes M and E reach finishMonthEndStep.
  if (s.modeLetter == 'X') chainTo("KORMENU");
  finishMonthEndStep(p);
}

void abortToMenu(Program& p) {
  if (p.abortCount >= 2) cannotRecover();
  State& s = state();
  // A failing close must not keep the files below from being deleted.
  ignoringErrors([&] { closeChannels(s); });
  deleteFile(exceptionFilePath(p));
  // Outside the month-end there are no working files of a month-end to remove.
  if (s.modeLetter != 'X') deleteMonthEndWorkingFiles(p);
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::monissue
