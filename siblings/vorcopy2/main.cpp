// VORCOPY2: makes the working copies named in the copy list, then goes on.
#include "common/program.h"
#include "siblings/vorcopy2/vorcopy2.h"

int main() {
  return koral::runProgram({.name = "VORCOPY2",
                            .run = koral::vorcopy2::run,
                            .abortToMenu = koral::vorcopy2::abortToMenu,
                            .writes = koral::alwaysWrites});
}
