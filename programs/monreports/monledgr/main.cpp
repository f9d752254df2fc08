// MONLEDGR: the general ledger journal, step "6" of the month-end.
#include "programs/monreports/monledgr/monledgr.h"

int main() {
  return koral::runProgram({.name = "MONLEDGR",
                            .run = koral::monledgr::run,
                            .abortToMenu = koral::monledgr::abortToMenu,
                            .writes = koral::alwaysWrites});
}
