// INVBUILD: bills the selected jobs into invoice detail, postings and summaries.
#include "common/program.h"
#include "programs/invbuild/invbuild.h"

int main() {
  return koral::runProgram({.name = "INVBUILD",
                            .run = koral::invbuild::run,
                            .abortToMenu = koral::invbuild::abortToMenu,
                            .writes = koral::alwaysWrites});
}
