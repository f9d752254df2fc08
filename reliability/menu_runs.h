// The runs a person starts from the menu of the sample agency, as koral run starts them
// (the menu's hand-over fields, the operator's keys, the clock of the run), and the chain
// a run's output reports.
#pragma once

#include <string>
#include <vector>

namespace koral::reliability {

struct MenuRun {
  const char* label;
  const char* title;    // runTitle, as the menu sets it
  const char* program;  // runProgram
  const char* status;   // runStatus
  int option;           // the menu option
  const char* keys;
  const char* clock;  // KORAL_CLOCK
  const char* chain;  // the programs of the run when nothing stops it, the menu last
};

extern const MenuRun kPreviewRun, kBillingRun, kMonthEndRun, kMidMonthRun;

// The koral run arguments after DIR VORROPTS: the run as the menu starts it, with the
// sample agency's company heading; moreKeys follow the run's own keys.
std::vector<std::string> menuRunArguments(const MenuRun& run, const std::string& moreKeys = "");

// The programs of the "chain:" line of a koral run's output; "(none)" without one.
std::string chainOf(const std::string& out);

}  // namespace koral::reliability
