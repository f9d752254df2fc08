// MONCLOSE: the month-end checklist, the index-rebuild hand-off and the close.
#include "common/program.h"
#include "programs/monclose/monclose.h"

int main() {
  return koral::runProgram({"MONCLOSE", koral::monclose::run, koral::monclose::abortToMenu});
}
