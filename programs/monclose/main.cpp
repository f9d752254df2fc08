// MONCLOSE: the month-end checklist, the index-rebuild hand-off and the close.
#include "common/program.h"
#include "programs/monclose/monclose.h"

int main() {
  return koral::runProgram({.name = "MONCLOSE",
                            .run = koral::monclose::run,
                            .abortToMenu = koral::monclose::abortToMenu,
                            .writes = koral::alwaysWrites});
}
