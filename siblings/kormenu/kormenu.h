// The product's menu: the billing runs and month-end programs of this system and the
// reprint of the last invoices, chosen by arrow keys or option number (F1 explains the
// option); every choice goes through the report-options program as a chain of its own.
// Under koral run (KORAL_STOP_AT_MENU=1) the menu only marks the end of the chain.
#pragma once

#include <string>
#include <vector>

#include "common/program.h"

namespace koral::kormenu {

struct MenuEntry {
  const char* title;    // the menu text and the run title
  const char* program;  // runProgram; empty for Exit
  const char* status;   // runStatus
};

// The entries in menu order (option 1 first); the last one is Exit.
const std::vector<MenuEntry>& menuEntries();

// The option to reopen at for the menu position of environment characters 300 (level)
// and 301 (option): this menu's own level 1 keeps its option, except that the reprint
// (also where the month-end's retainer list returns) reopens at the billing run; the
// billing level (3) reopens at the billing run, the month-end level (2) at the
// month-end; Exit and unknown positions give option 1.
int resumeOption(int level, int option);

// Fills the hand-over fields for the entry of option (from 1) and ends the print-job
// options an earlier run left in force.
void prepareRun(Program& p, int option);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::kormenu
