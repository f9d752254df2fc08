// MONACCTG prints the journal of the current period by client and job: invoice or
// accrual label, account, accrual, reversal and resulting entry of every line, with
// grand totals. In the month-end it reads the working journal and goes on to the next
// step; on its own it reads the live journal, prints or writes the report file, and
// returns to the menu or has the report file shown.
#pragma once

#include "common/program.h"

namespace koral::monacctg {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monacctg
