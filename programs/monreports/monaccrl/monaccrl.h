// MONACCRL prints the accrual lines of the current period's journal by client and job:
// client, job, account and the resulting debit and credit; no totals.
#pragma once

#include "common/program.h"

namespace koral::monaccrl {

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::monaccrl
