// A test-only program for the start-up, chaining and error-trap tests. runOptions says
// what it does: "CHAIN A B" chains to A with runOptions "CHAIN B" (the last name
// ends the list); "FAIL n" raises error n; anything else ends.
// Its abort routine escalates as the commit program's does.
#include <string>

#include "common/program.h"

namespace {

void run(koral::Program& p) {
  const std::string& o = p.cb.runOptions;
  p.cb.runTitle = "probe " + p.cb.chainStep;
  p.cb.chainStep += "+";
  if (o.rfind("CHAIN ", 0) == 0) {
    std::string rest = o.substr(6);
    size_t blank = rest.find(' ');
    std::string target = rest.substr(0, blank);
    p.cb.runOptions = blank == std::string::npos ? "" : "CHAIN " + rest.substr(blank + 1);
    koral::chainTo(target);
  }
  if (o.rfind("FAIL ", 0) == 0) koral::raiseError(std::stoi(o.substr(5)));
}

void abortToMenu(koral::Program& p) {
  if (p.abortCount == 1) {
    p.cb.nextProgram = p.cb.menuProgram;
    koral::chainTo(p.cb.nextProgram);
  }
  if (p.abortCount == 2) koral::chainTo("KORMENU");
  koral::cannotRecover();
}

}  // namespace

// Installed under several names: it calls itself what it was started as.
int main(int, char** argv) {
  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  return koral::runProgram({name, run, abortToMenu});
}
