// XMODPOST: the other module's posting after a combined month-end. That module is not
// part of this installation: say so, wait for a key and return to the menu.
#include "common/program.h"
#include "common/screen.h"

namespace {

void backToMenu(koral::Program& p) {
  p.cb.nextProgram = p.cb.menuProgram;
  p.cb.setEnvCode(160, 0);
  koral::chainTo(p.cb.menuProgram);
}

void run(koral::Program& p) {
  koral::drawTitleScreen();
  koral::showCentredNotice(" The other module's posting is not part of this installation. ");
  koral::showStatusMessage("Press any key to return to the menu.");
  koral::flushKeys();
  koral::waitKey();
  backToMenu(p);
}

void abortToMenu(koral::Program& p) {
  if (p.abortCount > 1) koral::cannotRecover();
  backToMenu(p);
}

}  // namespace

int main() { return koral::runProgram({"XMODPOST", run, abortToMenu}); }
