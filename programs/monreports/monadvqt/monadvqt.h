// MONADVQT: the advance/quote billing status report, in the month-end and on its own.
#pragma once

#include "common/program.h"

namespace koral::monadvqt {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monadvqt
