// VORROPTS: the report-options program.
#include "common/program.h"
#include "siblings/vorropts/vorropts.h"

int main() {
  return koral::runProgram({"VORROPTS", koral::vorropts::run, koral::vorropts::abortToMenu});
}
