// MONACCTG: accounting by job, step "4" of the month-end or a report of its own.
#include "programs/monreports/journal_report.h"
#include "programs/monreports/monacctg/monacctg.h"

int main() {
  return koral::runProgram({.name = "MONACCTG",
                            .run = koral::monacctg::run,
                            .abortToMenu = koral::monacctg::abortToMenu,
                            .writes = koral::journal::runsAsMonthEndStep});
}
