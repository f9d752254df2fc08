// Closing the month: journal cleaning, time adjustments passed to the time history, the
// working files made live in one crash-safe replacement, and the period advance.
#include <fstream>
#include <string>
#include <vector>

#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/replace.h"
#include "common/screen.h"
#include "programs/monclose/month_rules.h"
#include "programs/monclose/monclose.h"
#include "records/control.h"
#include "records/pbgljrl.h"
#include "records/pbtimadj.h"
#include "records/pbtrint.h"
#include "runtime/console.h"

namespace koral::monclose {

namespace {

namespace ctl = rec::control;
namespace jrl = rec::pbgljrl;
namespace adj = rec::pbtimadj;
namespace tri = rec::pbtrint;

const std::string kAccrualMark(5, '\xff');

void progress(const std::string& text) {
  rt::Console::get().locate(6, 1);
  showMessage(text);
}

std::string lineDate(const KeyedFileRoutine& j) {
  return journalDate(j.get(jrl::glYear), j.get(jrl::glMonth));
}

// Every line up to the cutoff: a full close removes it, a mid-month close takes the
// reversal amount off accrual lines. Lines of later periods are passed over, so that
// older lines after them in key order are reached too.
void cleanJournal(State& s, const std::string& cutoff, bool midMonth) {
  KeyedFileRoutine& j = s.journal;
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

bool isBlankClient(const std::string& client) { return !(client > std::string(4, ' ')); }

void passAdjustment(State& s) {
  KeyedFileRoutine& a = s.timadj;
  KeyedFileRoutine& t = s.trint;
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

void passTimeAdjustments(Program& p, State& s) {
  pbtrintOp(p, s, opOpen);
  pbtimadjOp(p, s, opOpen);
  int status = pbtimadjOp(p, s, opGetFirst);
  while (status == 0) {
    passAdjustment(s);
    status = pbtimadjOp(p, s, opGetNext);
  }
  pbtrintOp(p, s, opClose);
  pbtimadjOp(p, s, opClose);
}

void renewTimeAdjustments(Program& p, State& s) {
  deleteKeyedPair(p.cb.dataPath, "PBTIMADJ");
  pbtimadjOp(p, s, opOpen);
  pbtimadjOp(p, s, opClose);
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

void replaceFiles(Program& p, bool midMonth) {
  ReplacementResult result;
  std::string error;
  if (!replaceLiveFiles(p.cb.dataPath, replacementRows(p, midMonth), result, error,
                        p.networkMode)) {
    p.fb.fileName.clear();  // the error names the files of the replacement, not the last one used
    raiseError(75, error);
  }
}

void writeTimeHistoryControl(Program& p, const std::string& month, const std::string& year) {
  std::string path = p.path("PBTRCTL.DAT");
  std::string tmp = path + ".NEW";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << timeHistoryControlLine(month, year);
    out.close();
    if (!out) {
      deleteFile(tmp);
      raiseError(61, "cannot write " + path);
    }
  }
  if (renameFile(tmp, path) != 0) raiseError(75, "cannot write " + path);
  fileSetup(path, p.networkMode);
}

void advanceThePeriod(Program& p, State& s) {
  std::string month = s.control.get(ctl::periodMonth), year = s.control.get(ctl::periodYear);
  writeTimeHistoryControl(p, month, year);
  Period next = advancePeriod(month, year);
  s.control.set(ctl::periodMonth, next.month);
  s.control.set(ctl::periodYear, next.year);
  if (s.control.op(opUpdate) != 0) raiseError(75, "cannot update the control record");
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

void closeMonth(Program& p, State& s) {
  bool midMonth = !p.cb.runOptions.empty() && p.cb.runOptions[0] == 'M';
  drawTitleScreen();
  s.control.op(opOpen);
  if (s.control.op(opGetFirst) != 0) raiseError(62, "no control record in PBCONTRL");
  std::string cutoff = s.control.get(ctl::periodYear) + s.control.get(ctl::periodMonth);
  progress("Removing old records from General Ledger Journal.");
  cleanJournal(s, cutoff, midMonth);
  if (midMonth) {
    progress("Copying new files back to Production Billing.");
    replaceFiles(p, midMonth);
    afterReplacement(p, [&] { deleteKeyedPair(p.cb.dataPath, "PBJOBKEY"); });
  } else {
    if (p.cb.timeInstalled != 0) {
      progress("Adding time adjustments to the Time History file.");
      passTimeAdjustments(p, s);
      renewTimeAdjustments(p, s);
    }
    progress("Copying new files back to Production Billing.");
    replaceFiles(p, midMonth);
    afterReplacement(p, [&] { advanceThePeriod(p, s); });
  }
  afterReplacement(p, [&] {
    s.control.op(opClose);
    showClosed(p, s, midMonth);
  });
}

}  // namespace koral::monclose
