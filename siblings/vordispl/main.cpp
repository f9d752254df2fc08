// VORDISPL: the report file on the screen.
#include "common/program.h"
#include "siblings/vordispl/vordispl.h"

int main() {
  return koral::runProgram({"VORDISPL", koral::vordispl::run, koral::vordispl::abortToMenu});
}
