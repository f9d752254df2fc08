// MONACCRL: accruals by job, step "5" of the month-end.
#include "programs/monreports/monaccrl/monaccrl.h"

int main() {
  return koral::runProgram({.name = "MONACCRL",
                            .run = koral::monaccrl::run,
                            .abortToMenu = koral::monaccrl::abortToMenu,
                            .writes = koral::alwaysWrites});
}
