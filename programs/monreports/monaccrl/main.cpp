// MONACCRL: accruals by job, step "5" of the month-end.
#include "programs/monreports/monaccrl/monaccrl.h"

int main() {
  return koral::runProgram({"MONACCRL", koral::monaccrl::run, koral::monaccrl::abortToMenu});
}
