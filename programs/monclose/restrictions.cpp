// The month-end restriction checks: time history passed on (PBTRINT empty) and every
// retainer of the current period billed; unbilled ones go to the retainer list.
#include <string>

#include "common/screen.h"
#include "programs/monclose/monclose.h"
#include "programs/monclose/month_rules.h"
#include "programs/monclose/retainer_list.h"
#include "records/control.h"
#include "records/job.h"
#include "records/pbmaster.h"
#include "runtime/console.h"

namespace koral::monclose {

namespace {

namespace job = rec::job;
namespace pbm = rec::pbmaster;
namespace ret = rec::pbmaster::retainer;

// Decides whether the close may go on and tells the operator when it may not. Both checks read the
// open files in State and change restrictionState only when they find an obstacle, 1 for time
// history and 2 for retainers; otherwise they leave it as it was. The retainer check walks the
// jobs, looks up each retainer job's master records and passes the unbilled ones to RetainerList,
// and the screen follows once the list is complete.
const std::string kIndent(6, ' ');

void showTimeHistoryScreen(const HistoryMonths& months) {
  rt::Console& con = rt::Console::get();
  drawTitleScreen();
  con.locate(10, 1);
  con.beep();
  con.printLine(kIndent + "The Time History Reports have not been printed for " + months.previous +
                " ");
  con.printLine(kIndent + "You cannot select the End of Month option for " + months.current +
                " until the");
  con.printLine(" ");
  con.printLine(kIndent + "Time History Reports have been printed for " + months.previous);
  con.printLine(" ");
  con.print(kIndent + "Press any key to return to the menu. ");
  waitKey();
}

void showRetainerScreen() {
  rt::Console& con = rt::Console::get();
  drawTitleScreen();
  con.locate(10, 1);
  con.beep();
  con.printLine(kIndent + "The Billing Master file contains Retainers thet have not been billed");
  con.printLine(" ");
  con.printLine(kIndent + "this month.  You CANNOT close the month until they are billed.  A");
  con.printLine(" ");
  con.printLine(kIndent + "Retainer check list will be printed so you may find and bill the");
  con.printLine(" ");
  con.print(kIndent + "unbilled jobs and THEN close the month.  Press any key to continue.");
  waitKey();
}

// The period test runs last, so the date fields are read only for type 4 records flagged "N". A
// retainer outside the control record's period does not block the close, even when unbilled.
bool isUnbilled(const KeyedFileRoutine& m, const KeyedFileRoutine& control) {
  return m.get(pbm::recordType) == "4" && m.get(ret::billedFlag) == "N" &&
         retainerCovers(m.get(ret::fromYear), m.get(ret::fromMonth), m.get(ret::toYear),
                        m.get(ret::toMonth), control.get(rec::control::periodYear),
                        control.get(rec::control::periodMonth));
}

// Lists the unbilled retainers of one retainer job.
void listJob(State& s, RetainerList& list) {
  std::string client = s.job.get(job::jobClientNo), jobNo = s.job.get(job::jobNo);
  // Blanking first keeps key parts of the record read before out of the search, so it starts at
  // the job's first record.
  s.master.blank();
  s.master.set(pbm::clientNo, client);
  s.master.set(pbm::jobNo, jobNo);
  int status = s.master.op(opGetGreaterOrEqual);
  // The search lands on the next higher key when the job has no master records, so client and job
  // are compared before each record is used. The same test ends the loop at the next job.
  while (status == 0 && s.master.get(pbm::clientNo) == client &&
         s.master.get(pbm::jobNo) == jobNo) {
    if (isUnbilled(s.master, s.control))
      list.add({client, jobNo, s.master.get(pbm::categoryCode), s.master.get(pbm::entryNo),
                s.master.get(ret::description)});
    status = s.master.op(opGetNext);
  }
}

}  // namespace

void timeHistoryCheck(Program& p, State& s) {
  // Status 0 means a record was found, so time history is still waiting to be passed on.
  if (pbtrintOp(p, s, opGetFirst) != 0) return;
  s.restrictionState = 1;
  showTimeHistoryScreen(historyMonths(s.control.get(rec::control::periodMonth)));
}

void retainerCheck(Program& p, State& s) {
  // Constructing the list opens nothing; the file is touched only when the first retainer is
  // added.
  RetainerList list(p.path("PBEMX" + p.companyCode + ".RPT"), s.periodText, p.cb.menuProgram,
                    p.cb.envText(130, 159));
  int status = s.job.op(opGetFirst);
  while (status == 0) {
    if (s.job.get(job::retainerFlag) == "Y") listJob(s, list);
    status = s.job.op(opGetNext);
  }
  if (list.listed() == 0) return;
  // The file gets its end line and is closed before the screen waits for a key.
  list.finish();
  showRetainerScreen();
  s.restrictionState = 2;
}

}  // namespace koral::monclose
