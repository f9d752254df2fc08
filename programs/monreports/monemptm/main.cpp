// MONEMPTM: prints the employee time billing status and hands on to the next month-end step.
#include "common/program.h"
#include "programs/monreports/monemptm/monemptm.h"

int main() {
  return koral::runProgram({.name = "MONEMPTM",
                            .run = koral::monemptm::run,
                            .abortToMenu = koral::monemptm::abortToMenu,
                            .writes = koral::alwaysWrites});
}
