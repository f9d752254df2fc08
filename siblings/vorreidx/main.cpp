// VORREIDX stand-in: rebuilds the indexes the rebuild list names and goes back.
#include "siblings/vorreidx/vorreidx.h"

int main() {
  return koral::runProgram({"VORREIDX", koral::vorreidx::run, koral::vorreidx::abortToMenu});
}
