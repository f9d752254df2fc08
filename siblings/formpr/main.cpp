// FORMPR: prints the invoices of the latest billing run, then returns to the menu.
#include "common/program.h"
#include "siblings/formpr/formpr.h"

int main() { return koral::runProgram({"FORMPR", koral::formpr::run, koral::formpr::abortToMenu}); }
