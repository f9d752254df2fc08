// MONISSUE: the month-end exception report.
#include "programs/monreports/monissue/monissue.h"

// Gives the shared runner the main sequence and the abort routine, and returns its result as exit
// status.
int main() {
  return koral::runProgram({.name = "MONISSUE",
                            .run = koral::monissue::run,
                            .abortToMenu = koral::monissue::abortToMenu,
                            .writes = koral::alwaysWrites});
}
