// INVCLOS: commits a billing run and prints its exception report.
#include "common/program.h"
#include "programs/invclos/invclos.h"

int main() {
  return koral::runProgram({.name = "INVCLOS",
                            .run = koral::invclos::run,
                            .abortToMenu = koral::invclos::abortToMenu,
                            .writes = koral::alwaysWrites});
}
