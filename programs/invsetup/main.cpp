// INVSETUP: checks a billing run's options and starts the copy of the billing files.
#include "common/program.h"
#include "programs/invsetup/invsetup.h"

int main() {
  return koral::runProgram({"INVSETUP", koral::invsetup::run, koral::invsetup::abortToMenu,
                            /*resumeAfterFileError=*/true});
}
