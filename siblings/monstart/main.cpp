// MONSTART stand-in: prepares the month-end working files and starts the report sequence.
#include "siblings/monstart/monstart.h"

int main() {
  return koral::runProgram({"MONSTART", koral::monstart::run, koral::monstart::abortToMenu});
}
