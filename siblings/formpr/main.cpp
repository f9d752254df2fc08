// FORMPR: prints the invoices of the latest billing run, then returns to the menu.
#include "common/program.h"
#include "siblings/formpr/formpr.h"

int main() {
  return koral::runProgram({.name = "FORMPR",
                            .run = koral::formpr::run,
                            .abortToMenu = koral::formpr::abortToMenu,
                            .writes = koral::alwaysWrites});
}
