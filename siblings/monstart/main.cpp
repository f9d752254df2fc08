// MONSTART stand-in: prepares the month-end working files and starts the report sequence.
#include "siblings/monstart/monstart.h"

int main() {
  return koral::runProgram({.name = "MONSTART",
                            .run = koral::monstart::run,
                            .abortToMenu = koral::monstart::abortToMenu,
                            .writes = koral::alwaysWrites});
}
