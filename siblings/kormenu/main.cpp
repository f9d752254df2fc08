// KORMENU: the product's menu.
#include "common/program.h"
#include "siblings/kormenu/kormenu.h"

int main() {
  return koral::runProgram({"KORMENU", koral::kormenu::run, koral::kormenu::abortToMenu});
}
