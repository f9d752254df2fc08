// MONLEDGR: the general ledger journal, step "6" of the month-end.
#include "programs/monreports/monledgr/monledgr.h"

int main() {
  return koral::runProgram({"MONLEDGR", koral::monledgr::run, koral::monledgr::abortToMenu});
}
