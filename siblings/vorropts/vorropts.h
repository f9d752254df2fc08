// The report-options program: one options form for the program about to start
// (nextProgram, else runProgram), filled with defaults; Enter accepts and chains on
// with the run options written, F1 explains the run, Esc returns to the menu. Only the
// month-end's own entry (its run title) is offered the close; the mid-month reports are
// the only run of every other way to the month-end form.
#pragma once

#include "common/program.h"

namespace koral::vorropts {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vorropts
