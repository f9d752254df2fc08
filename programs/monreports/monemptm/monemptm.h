// MONEMPTM: the employee time billing status report of the month-end sequence.
#pragma once

#include "common/program.h"

namespace koral::monemptm {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monemptm
