// MONSTART stand-in: prepares the month-end working files and starts the report sequence.
#pragma once

#include "common/program.h"

namespace koral::monstart {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monstart
