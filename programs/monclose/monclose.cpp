// The driver of the month-end close: which of its three jobs a start asks for, the
// file routines with their own rules, the rebuild hand-off and the abort routine.
#include "programs/monclose/monclose.h"

#include <sys/stat.h>

#include <fstream>

#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/screen.h"
#include "records/control.h"
#include "records/job.h"
#include "records/koidx.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "records/pbtimadj.h"
#include "records/pbtrint.h"
#include "runtime/keyed_engine.h"

namespace koral::monclose {

// The journal, trintWork, timadjWork and controlWork routines are bound to working names, so
// writing through them leaves the live files alone until the replacement. Each working file shares
// the layout of its live file, because it takes that file's place.
State::State()
    : koidx("KOIDX", rec::koidx::layout),
      control("PBCONTRL", rec::control::layout, Guard::kPbControl),
      master("PBMASTER", rec::pbmaster::retainer::layout, Guard::kPb),
      job("JOB", rec::job::layout),
      trint("PBTRINT", rec::pbtrint::layout, Guard::kTime),
      timadj("PBTIMADJ", rec::pbtimadj::layout, Guard::kTime),
      journal("PBGLJRLN", rec::pbgljrl::layout),
      trintWork("PBTRINTN", rec::pbtrint::layout, Guard::kTime),
      timadjWork("PBTIMADN", rec::pbtimadj::layout, Guard::kTime),
      controlWork("PBCONTRN", rec::control::layout, Guard::kPbControl) {}

// One State serves the whole process, so abortToMenu, which is given only the Program, can reach
// the files that run opened.
State& state() {
  static State s;
  return s;
}

namespace {

// Opens the file, creating it anew from KOIDX when its index is missing or asked to. A
// data file that still holds records without its index is not emptied: that is damage.
int openOrCreate(Program& p, State& s, KeyedFileRoutine& f, int fileOp) {
  // Without the time module every operation reports success and touches no file, so callers need
  // not ask first.
  if (p.cb.timeInstalled == 0) return 0;
  if (fileOp != opOpen && fileOp != opCreate) return f.op(fileOp);
  bool indexMissing = fileExists(p.path(f.name() + ".IDX")) != 0;
  struct stat data {};
  const std::string datPath = p.path(f.name() + ".DAT");
  // Applies to opOpen only: opCreate asks for a new file and skips this check. With the index
  // gone, an empty or absent data file passes on to be created below.
  if (indexMissing && fileOp == opOpen && ::stat(datPath.c_str(), &data) == 0 && data.st_size > 0)
    raisePairError(f.name(), rt::kDamaged, 0,
                   datPath + " holds records but its index " + f.name() +
                       ".IDX is missing; koral reindex rebuilds it from KOIDX");
  if (indexMissing || fileOp == opCreate) {
    createFromDefinition(s.koidx, f);
    return p.fb.fileStatus;
  }
  return f.op(opOpen);
}

void writeRebuildList(Program& p) {
  std::string path = p.path("MONCLOSE." + p.companyCode);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "PBEOMMAS\r\n";
  out.close();
  // The stream is tested after close, since a failure to write buffered text may show only then.
  if (!out) raiseError(75, "cannot write " + path);
  fileSetup(path, p.networkMode);
}

// Errors are dropped so that one file that fails to close does not keep the abort routine from
// closing the others.
void closeIfOpen(KeyedFileRoutine& f) {
  if (f.isOpen()) ignoringErrors([&] { f.op(opClose); });
}

}  // namespace

std::string clearanceName(const Program& p) { return "MONCHECK." + p.companyCode; }

int pbtrintOp(Program& p, State& s, int fileOp) { return openOrCreate(p, s, s.trint, fileOp); }

// Unlike pbtrintOp, an opCreate here goes straight to the file routine and not through the
// definition in KOIDX.
int pbtimadjOp(Program& p, State& s, int fileOp) {
  // Only an open looks for the index.
  if (fileOp != opOpen) return s.timadj.op(fileOp);
  return openOrCreate(p, s, s.timadj, fileOp);
}

// Names the list for VORREIDX and sets MONCLOSE with step AUTO as the program to follow, so the
// next start of MONCLOSE goes on to the close itself.
void rebuildHandOff(Program& p, State& s) {
  writeRebuildList(p);
  p.cb.workFileName = "MONCLOSE." + p.companyCode;
  p.cb.nextProgram = "MONCLOSE";
  p.cb.chainStep = "AUTO";
  s.chainTarget = "VORREIDX";
}

// The chain step picks the job: AUTO closes the month, a value of zero opens the checklist, and
// any other number, such as the "1" set by handOff, hands over to the index rebuild.
void run(Program& p) {
  State& s = state();
  p.cb.nextProgram = p.cb.menuProgram;
  p.cb.runTitle = kRunTitle;
  p.cb.runProgram = "MONCLOSE";
  screenContext().runTitle = p.cb.runTitle;
  s.closeConfirmed = false;
  s.restrictionState = 0;
  s.chainTarget = p.cb.menuProgram;
  s.koidx.op(opOpen);
  if (p.cb.chainStep == "AUTO") {
    closeMonth(p, s);
    // Cleared after the close so that an M for mid-month does not carry over into a later run.
    p.cb.runOptions = "";
  } else if (val(p.cb.chainStep) == 0) {
    menuEntry(p, s);
  } else {
    rebuildHandOff(p, s);
  }
  std::string target = s.chainTarget;
  // Stays open until the job is done, because files are created from the definitions in it.
  s.koidx.op(opClose);
  chainTo(target);
}

void abortToMenu(Program& p) {
  // A second abort means that the way back to the menu has itself failed, so it is not tried
  // again.
  if (p.abortCount >= 2) cannotRecover();
  State& s = state();
  for (KeyedFileRoutine* f : {&s.koidx, &s.control, &s.master, &s.trint, &s.job, &s.timadj,
                              &s.journal, &s.trintWork, &s.timadjWork, &s.controlWork})
    closeIfOpen(*f);
  // Overrides a next program that an interrupted hand-off may already have set.
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::monclose
