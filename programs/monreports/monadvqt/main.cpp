// MONADVQT: prints the advance/quote billing status and hands on.
#include "common/program.h"
#include "programs/monreports/journal_report.h"
#include "programs/monreports/monadvqt/monadvqt.h"

int main() {
  return koral::runProgram({.name = "MONADVQT",
                            .run = koral::monadvqt::run,
                            .abortToMenu = koral::monadvqt::abortToMenu,
                            .writes = koral::journal::runsAsMonthEndStep});
}
