// VORREIDX stand-in: rebuilds the indexes the rebuild list names and goes back.
#include "siblings/vorreidx/vorreidx.h"

int main() {
  return koral::runProgram({.name = "VORREIDX",
                            .run = koral::vorreidx::run,
                            .abortToMenu = koral::vorreidx::abortToMenu,
                            .writes = koral::alwaysWrites});
}
