// VORCOPY2: makes the working copies named in the copy list, then goes on.
#include "common/program.h"
#include "siblings/vorcopy2/vorcopy2.h"

int main() {
  return koral::runProgram({"VORCOPY2", koral::vorcopy2::run, koral::vorcopy2::abortToMenu});
}
