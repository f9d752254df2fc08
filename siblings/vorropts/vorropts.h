// The report-options program: one options form for the program about to start
// (nextProgram, else runProgram), filled with defaults; Enter accepts and chains on
// with the run options written, Esc returns to the menu.
#pragma once

#include "common/program.h"

namespace koral::vorropts {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vorropts
