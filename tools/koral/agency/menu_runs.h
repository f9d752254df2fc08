// The runs a person starts from the sample agency's menu: the menu option's hand-over
// fields, the keys the operator presses, the clock of the run and the programs it goes
// through when nothing stops it (the menu it returns to not counted).
#pragma once

namespace koral::agency {

struct MenuRun {
  const char* label;
  const char* title;    // runTitle, as the menu sets it
  const char* program;  // runProgram
  const char* status;   // runStatus
  int option;           // the menu option
  const char* keys;
  const char* clock;  // KORAL_CLOCK
  const char* chain;
};

extern const MenuRun kPreviewRun, kBillingRun, kMonthEndRun, kMidMonthRun;

}  // namespace koral::agency
