// MONLEDGR prints the general ledger journal of the current period by G/L account: the
// accrual, the reversal and the resulting entry of every line, account totals and grand
// totals; it asks whether the journal printed and goes on to the next month-end step.
#pragma once

#include "common/program.h"

namespace koral::monledgr {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monledgr
