// Closing the month: journal cleaning, time adjustments passed to the time history and
// the period advance, all made in working files that then become live together in one
// crash-safe replacement, so that a close cut off anywhere can simply be run again.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/clearance.h"
#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/replace.h"
#include "common/screen.h"
#include "programs/monclose/monclose.h"
#include "programs/monclose/month_rules.h"
#include "records/control.h"
#include "records/koidx.h"
#include "records/pbgljrl.h"
#include "records/pbtimadj.h"
#include "records/pbtrint.h"
#include "runtime/console.h"
#include "runtime/keyed_engine.h"
#include "runtime/record_manager.h"

namespace koral::monclose {

namespace {

namespace ctl = rec::control;
namespace jrl = rec::pbgljrl;
namespace adj = rec::pbtimadj;
namespace tri = rec::pbtrint;

const std::string kAccrualMark(5, '\xff');
constexpr const char* kTimeHistoryWork = "PBTRCTL.NEW";

void progress(const std::string& text) {
  rt::Console::get().locate(6, 1);
  showMessage(text);
}

std::string lineDate(const KeyedFileRoutine& j) {
  return journalDate(j.get(jrl::glYear), j.get(jrl::glMonth));
}

// A full close in single-user mode: the lines up to the cutoff go in one pass over the
// journal's data (opened and closed first as the line by line pass would).
void removeClosedLines(Program& p, KeyedFileRoutine& j, const std::string& cutoff) {
  j.op(opOpen);
  j.op(opClose);
  std::string error, line;
  int status = rt::KeyedFile::removeWhere(
      p.path(j.name()),
      [&](std::string_view record) {
        line.assign(record);
        return journalDate(rec::get(line, jrl::glYear), rec::get(line, jrl::glMonth)) <= cutoff;
      },
      error);
  if (status != 0)
    raisePairError(j.name(), status, rt::kFileErrorBase + status,
                   "cannot remove old records from " + j.name() + ": " + error);
}

// Every line up to the cutoff: a full close removes it, a mid-month close takes the
// reversal amount off accrual lines. Lines of later periods are passed over, so that
// older lines after them in key order are reached too.
void cleanJournal(Program& p, State& s, const std::string& cutoff, bool midMonth) {
  KeyedFileRoutine& j = s.journal;
  if (!midMonth && p.networkMode == 0) {
    removeClosedLines(p, j, cutoff);
    return;
  }
  j.op(opOpen);
  int status = j.op(opGetFirst);
  while (status == 0) {
    if (lineDate(j) > cutoff) {
      status = j.op(opGetNext);
    } else if (midMonth) {
      if (j.get(jrl::invoiceNo) == kAccrualMark) {
        j.op(opGetPosition);
        j.set(jrl::reversalAmount, "        0.00");
        j.op(opUpdate);
        j.op(opGetDirect);
      }
      status = j.op(opGetNext);
    } else {
      std::string kept = j.rec;
      j.op(opDelete);
      j.rec = kept;
      status = j.op(opGetGreaterOrEqual);
    }
  }
  j.op(opClose);
}

// A closed live pair copied to its working name (any old copy there is replaced).
void copyWorkingPair(Program& p, const std::string& live, const std::string& working) {
  std::string error;
  if (int status = rt::KeyedFile::copyPair(p.path(live), p.path(working), error))
    raisePairError(live, status, 75, "cannot copy " + live + ": " + error);
}

// A close needs its working files; without them (a close already completed, say) it
// would move the period over data it has not closed.
void requireWorkingFiles(Program& p, bool midMonth) {
  std::vector<std::string> needed = {"PBGLJRLN"};
  if (!midMonth) {
    needed.push_back("PBEOMJOB");
    if (p.cb.pbInstalled != 0) needed.push_back("PBEOMMAS");
  }
  for (const std::string& name : needed)
    for (const char* ext : {".DAT", ".IDX"})
      if (fileExists(p.path(name + ext)) != 0)
        raiseError(53, "month-end working file " + name + ext);
}

bool isBlankClient(const std::string& client) { return !(client > std::string(4, ' ')); }

void passAdjustment(State& s, KeyedFileRoutine& t) {
  KeyedFileRoutine& a = s.timadj;
  if (isBlankClient(a.get(adj::clientNo)) || !(val(a.get(adj::jobNo)) > 0)) return;
  std::string code = a.get(adj::adjustmentCode);
  if (code == "F" || code == "D") {
    for (const rec::Field* f : {&adj::hours, &adj::cost, &adj::amount})
      a.set(*f, reversedSign(a.get(*f), f->width));
  }
  bool alternate = !isBlankClient(a.get(adj::altClientNo));
  t.blank();
  t.set(tri::clientNo, a.get(alternate ? adj::altClientNo : adj::clientNo));
  t.set(tri::jobNo, a.get(alternate ? adj::altJobNo : adj::jobNo));
  t.set(tri::categoryCode, a.get(alternate ? adj::altCategoryCode : adj::categoryCode));
  t.set(tri::employeeNo, a.get(adj::employeeNo));
  t.set(tri::hours, a.get(adj::hours));
  t.set(tri::billingStatus, a.get(adj::billingStatus));
  t.set(tri::cost, a.get(adj::cost));
  t.set(tri::amount, a.get(adj::amount));
  t.set(tri::postedFlag, "Y");
  t.op(opInsert);
}

// The adjustments go into a working copy of the interface file; a new, empty
// adjustments file is made beside the live one. Both take the live files' places in
// the replacement.
void passTimeAdjustments(Program& p, State& s) {
  pbtrintOp(p, s, opOpen);
  pbtrintOp(p, s, opClose);
  copyWorkingPair(p, "PBTRINT", s.trintWork.name());
  s.trintWork.op(opOpen);
  pbtimadjOp(p, s, opOpen);
  int status = pbtimadjOp(p, s, opGetFirst);
  while (status == 0) {
    passAdjustment(s, s.trintWork);
    status = pbtimadjOp(p, s, opGetNext);
  }
  s.trintWork.op(opClose);
  pbtimadjOp(p, s, opClose);
}

void renewTimeAdjustments(State& s) {
  s.koidx.set(rec::koidx::definedFileName, s.timadj.name());
  if (s.koidx.op(opGetEqual) != 0) raiseError(244, "no definition of " + s.timadj.name());
  if (!createSpecFromKoidx(s.koidx.rec, rt::createArea()))
    raiseError(244, "no usable keys for " + s.timadj.name());
  s.timadjWork.op(opCreate);
  s.timadjWork.op(opClose);
}

std::vector<Replacement> replacementRows(const Program& p, bool midMonth) {
  std::vector<Replacement> rows;
  if (!midMonth) {
    rows.push_back({"PBEOMMAS", "PBMASTER"});
    rows.push_back({"PBEOMJOB", "JOB"});
  }
  rows.push_back({"PBGLJRLN", "PBGLJRL"});
  if (p.cb.glInstalled != 0) rows.push_back({"PB2GLNEW", "PB2GL"});
  if (p.cb.arInstalled != 0) rows.push_back({"PBUNAPCR", "ARUNAPCR"});
  return rows;
}

void replaceFiles(Program& p, const std::vector<Replacement>& rows) {
  ReplacementResult result;
  std::string error;
  if (!replaceLiveFiles(p.cb.dataPath, rows, result, error, p.networkMode)) {
    p.fb.fileName.clear();  // the error names the files of the replacement, not the last one used
    raiseError(75, error);
  }
}

void writeTimeHistoryControl(Program& p, const std::string& month, const std::string& year) {
  std::string path = p.path(kTimeHistoryWork);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << timeHistoryControlLine(month, year);
  out.close();
  if (!out) {
    deleteFile(path);
    raiseError(61, "cannot write " + path);
  }
}

// The next period goes into a working copy of the control file.
void advanceThePeriod(Program& p, State& s, const std::string& month, const std::string& year) {
  copyWorkingPair(p, "PBCONTRL", s.controlWork.name());
  KeyedFileRoutine& c = s.controlWork;
  c.op(opOpen);
  if (c.op(opGetFirst) != 0) raiseError(62, "no control record in " + c.name());
  Period next = advancePeriod(month, year);
  c.set(ctl::periodMonth, next.month);
  c.set(ctl::periodYear, next.year);
  if (c.op(opUpdate) != 0) raiseError(75, "cannot update the control record");
  c.op(opClose);
}

// The clearance goes with the files it allowed to be closed.
void useUpClearance(Program& p, std::vector<Replacement>& rows) {
  std::string spent = "MONCHECN." + p.companyCode, error;
  if (!writeSpentClearance(p.path(spent), error)) raiseError(61, error);
  rows.push_back({spent, clearanceName(p), false});
}

void showClosed(Program& p, State& s, bool midMonth) {
  rt::Console& con = rt::Console::get();
  drawTitleScreen();
  con.locate(10, 1);
  con.sound(1000, 0.7);
  s.chainTarget = p.cb.menuProgram;
  if (!midMonth) {
    con.printLine("      This month has been successfully closed in Time and Billing. ");
    if (p.cb.profitPostInstalled == 0 && p.cb.timeInstalled == 0) s.chainTarget = "XMODPOST";
    con.printLine(" ");
    con.print("      Press any key to return to the menu. ");
  } else {
    con.printLine("   Mid month accruals have been successfully completed in Time and Billing. ");
    con.printLine(" ");
    con.print("   Press any key to continue OTHER MODULE POSTING. ");
  }
  waitKey();
}

// A chain that did not pass the checklist and the restriction checks for this period
// closes nothing: it is told so and goes back to the menu.
void refuseClose(Program& p, State& s, const std::string& periodText) {
  rt::Console& con = rt::Console::get();
  drawTitleScreen();
  con.locate(10, 1);
  con.beep();
  con.printLine("      The month cannot be closed in this run: it did not pass the month-end");
  con.printLine("      checklist and restriction checks for " + periodText + ".");
  con.printLine(" ");
  con.printLine("      Nothing has been changed.  To close the month, choose Production Billing");
  con.printLine("      End of Month on the menu.");
  con.printLine(" ");
  con.print("      Press any key to return to the menu. ");
  if (con.headless())
    std::fprintf(stderr, "MONCLOSE: %s not closed: this run did not pass the month-end checks\n",
                 periodText.c_str());
  p.cb.setEnvCode(160, 0);
  s.chainTarget = p.cb.menuProgram;
  waitKey();
}

// After the files are live, an error goes to the abort routine without a report.
template <typename Fn>
void afterReplacement(Program& p, Fn&& fn) {
  try {
    fn();
  } catch (const ErrorNumber&) {
    p.trapLevel = 2;
    ++p.abortCount;
    abortToMenu(p);
  }
}

}  // namespace

// Everything the close changes is prepared in working files first; one replacement
// then moves files, interface files and the period together.
void closeMonth(Program& p, State& s) {
  bool midMonth = !p.cb.runOptions.empty() && p.cb.runOptions[0] == 'M';
  drawTitleScreen();
  requireWorkingFiles(p, midMonth);
  s.control.op(opOpen);
  if (s.control.op(opGetFirst) != 0) raiseError(62, "no control record in PBCONTRL");
  std::string month = s.control.get(ctl::periodMonth), year = s.control.get(ctl::periodYear);
  s.control.op(opClose);
  if (!midMonth && !holdsClearance(p.path(clearanceName(p)), periodTextOf(year, month))) {
    refuseClose(p, s, periodTextOf(year, month));
    return;
  }
  progress("Removing old records from General Ledger Journal.");
  cleanJournal(p, s, year + month, midMonth);
  std::vector<Replacement> rows = replacementRows(p, midMonth);
  if (!midMonth) {
    if (p.cb.timeInstalled != 0) {
      progress("Adding time adjustments to the Time History file.");
      passTimeAdjustments(p, s);
      renewTimeAdjustments(s);
      rows.push_back({s.trintWork.name(), "PBTRINT"});
      rows.push_back({s.timadjWork.name(), "PBTIMADJ"});
    }
    writeTimeHistoryControl(p, month, year);
    rows.push_back({kTimeHistoryWork, "PBTRCTL.DAT", false});
    if (guardOpen(Guard::kPbControl)) {
      advanceThePeriod(p, s, month, year);
      rows.push_back({s.controlWork.name(), "PBCONTRL"});
    }
    useUpClearance(p, rows);
  }
  progress("Copying new files back to Production Billing.");
  replaceFiles(p, rows);
  if (midMonth) afterReplacement(p, [&] { deleteKeyedPair(p.cb.dataPath, "PBJOBKEY"); });
  afterReplacement(p, [&] { showClosed(p, s, midMonth); });
}

}  // namespace koral::monclose
