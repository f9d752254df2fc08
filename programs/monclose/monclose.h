// The month-end close program: its files, its working values and the three jobs it
// does (checklist and restriction checks, the index-rebuild hand-off, the close).
#pragma once

#include <string>

#include "common/keyedfile.h"
#include "common/program.h"

namespace koral::monclose {

inline constexpr const char* kRunTitle = "Production Billing End of Month";

struct State {
  KeyedFileRoutine koidx;
  KeyedFileRoutine control;
  KeyedFileRoutine master;
  KeyedFileRoutine job;
  KeyedFileRoutine trint;
  KeyedFileRoutine timadj;
  KeyedFileRoutine journal;
  // Working copies the close prepares: the interface file with the adjustments added,
  // the new empty adjustments file and the control file with the next period.
  KeyedFileRoutine trintWork;
  KeyedFileRoutine timadjWork;
  KeyedFileRoutine controlWork;

  bool closeConfirmed = false;
  int restrictionState = 0;   // 0 none, 1 time history not printed, 2 unbilled retainers
  std::string currentPeriod;  // yymm
  std::string periodText;     // mm-yyyy
  std::string chainTarget;

  State();
};
State& state();

void run(Program& p);
void abortToMenu(Program& p);

// The PBTRINT and PBTIMADJ routines: nothing without the time module; an open (or a
// create) with the index missing creates the file anew from its KOIDX definition.
int pbtrintOp(Program& p, State& s, int fileOp);
int pbtimadjOp(Program& p, State& s, int fileOp);

void menuEntry(Program& p, State& s);
void rebuildHandOff(Program& p, State& s);
void closeMonth(Program& p, State& s);

void timeHistoryCheck(Program& p, State& s);
void retainerCheck(Program& p, State& s);

// The month-end clearance: written by the menu entry when the checklist was confirmed
// and the restriction checks passed, naming the period (mm-yyyy) and the chain; a full
// close goes ahead only in a chain that holds it for the period it closes, and uses it
// up: an empty file takes its place together with the live files.
std::string clearanceName(const Program& p);

}  // namespace koral::monclose
