// MONEMPTM's main sequence: run title and hand-over names, the printing passes, the
// removal of the sort file and the month-end step; and its abort routine.
#include "programs/monreports/monemptm/monemptm.h"

#include "common/fileservices.h"
#include "common/netprint.h"
#include "common/screen.h"
#include "programs/monreports/journal_report.h"
#include "programs/monreports/monemptm/employee_report.h"

namespace koral::monemptm {

// Prepares the common block, prints the report until a pass no longer asks for another, then
// deletes the sort file and hands over to journal::endReportStep. The deletion has to follow the
// loop, because a repeated pass needs the same sort file. If a run is aborted, abortToMenu closes
// the files and chains to the menu instead.
void run(Program& p) {
  CommonBlock& cb = p.cb;
  cb.nextProgram = cb.menuProgram;
  cb.runProgram = "MONEMPTM";
  cb.runTitle = cb.runOptions.substr(0, 1) == "M" ? "Production Billing Mid-month Reports"
                                                  : "Employee Time Billing Status";
  screenContext().runTitle = cb.runTitle;
  cb.sortFileName = "SORTKEY." + p.companyCode;
  cb.workFileName = "PBMASTER.DAT";
  cb.workRecordLength = 185;
  if (!isPlainFileName(cb.sortFileName))
    raiseError(64, "company code \"" + p.companyCode + "\" in a file name");
  networkPrintSetup(p.networkMode, cb.runOptions);
  drawTitleScreen();

  bool printAgain = true;
  while (printAgain) printAgain = printReport(p).printAgain;

  ignoringErrors([&] { deleteFile(p.path("SORTKEY." + p.companyCode)); });
  networkPrintSetup(p.networkMode, cb.runOptions);
  journal::endReportStep(p, "3");
}

void abortToMenu(Program& p) {
  // The count decides how much is undone: 1 also deletes the month-end working files, 2 just
  // closes files, and from 3 on cannotRecover is called.
  if (p.abortCount >= 3) cannotRecover();
  if (p.abortCount == 1) {
    ignoringErrors([] { closePassFiles(); });
    closeAllFiles();
    deleteMonthEndWorkingFiles(p);
  } else {
    closeAllFiles();
  }
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.nextProgram);
}

}  // namespace koral::monemptm
