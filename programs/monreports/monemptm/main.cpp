// MONEMPTM: prints the employee time billing status and hands on to the next month-end step.
#include "common/program.h"
#include "programs/monreports/monemptm/monemptm.h"

int main() {
  return koral::runProgram({"MONEMPTM", koral::monemptm::run, koral::monemptm::abortToMenu});
}
