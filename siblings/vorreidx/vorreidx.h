// VORREIDX stand-in: rebuilds the indexes the rebuild list names and goes back.
#pragma once

#include "common/program.h"

namespace koral::vorreidx {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::vorreidx
