// MONISSUE: the month-end exception report.
#include "programs/monreports/monissue/monissue.h"

int main() {
  return koral::runProgram({"MONISSUE", koral::monissue::run, koral::monissue::abortToMenu});
}
