// The report-options program: one options form for the program about to start
// (nextProgram, else runProgram), filled with defaults; Enter accepts and chains on
// with the run options written, F1 explains the run, Esc returns to the menu. Only the
// month-end's own entry (its run title) is offered the close; the mid-month reports are
// the only run of every other way to the month-end form.
#pragma once

#include "common/program.h"

namespace koral::vorropts {

// True when the form is that of a billing run or preview, or of a month-end or
// mid-month run: the run's lock is taken before the form is shown.
bool startsRun(const Program& p);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vorropts
