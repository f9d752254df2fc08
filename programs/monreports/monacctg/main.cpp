// MONACCTG: accounting by job, step "4" of the month-end or a report of its own.
#include "programs/monreports/monacctg/monacctg.h"

int main() {
  return koral::runProgram({"MONACCTG", koral::monacctg::run, koral::monacctg::abortToMenu});
}
