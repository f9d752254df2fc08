// The report-options program: one options form for the program about to start
// (nextProgram, else runProgram), filled with defaults; Enter accepts and chains on
// with the run options written, Esc returns to the menu.
#pragma once

#include "common/program.h"

namespace koral::vorropts {

// True when the form is that of a billing run or preview, or of a month-end or
// mid-month run: the run's lock is taken before the form is shown.
bool startsRun(const Program& p);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vorropts
