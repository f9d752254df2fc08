// INVCLOS: commits a billing run and prints its exception report.
#include "common/program.h"
#include "programs/invclos/invclos.h"

int main() {
  return koral::runProgram({"INVCLOS", koral::invclos::run, koral::invclos::abortToMenu});
}
