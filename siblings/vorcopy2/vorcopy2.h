// The copy program: reads the copy list "VORCOPY." + company code, copies every live
// file of it to its working copy in the data directory and chains to nextProgram. A
// list it cannot follow (a missing live file, a bad line) copies nothing and returns
// to the menu.
#pragma once

#include "common/program.h"

namespace koral::vorcopy2 {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vorcopy2
