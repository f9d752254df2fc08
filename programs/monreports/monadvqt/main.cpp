// MONADVQT: prints the advance/quote billing status and hands on.
#include "common/program.h"
#include "programs/monreports/monadvqt/monadvqt.h"

int main() {
  return koral::runProgram({"MONADVQT", koral::monadvqt::run, koral::monadvqt::abortToMenu});
}
