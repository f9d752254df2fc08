// INVSETUP: checks a billing run's options and starts the copy of the billing files.
#include "common/program.h"
#include "programs/invsetup/invsetup.h"

int main() {
  return koral::runProgram({.name = "INVSETUP",
                            .run = koral::invsetup::run,
                            .abortToMenu = koral::invsetup::abortToMenu,
                            .resumeAfterFileError = true,
                            .writes = koral::alwaysWrites});
}
