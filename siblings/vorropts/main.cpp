// VORROPTS: the report-options program.
#include "common/program.h"
#include "siblings/vorropts/vorropts.h"

// The writes test looks at the target program: true for the billing and month-end forms, false for
// others.
int main() {
  return koral::runProgram({.name = "VORROPTS",
                            .run = koral::vorropts::run,
                            .abortToMenu = koral::vorropts::abortToMenu,
                            .writes = koral::vorropts::startsRun});
}
