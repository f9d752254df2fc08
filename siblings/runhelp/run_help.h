// The F1 help screens of the menu and the options forms: for each run the menu offers,
// what it does, what it asks and how to leave it, shown over the screen until a key.
#pragma once

#include <string>
#include <vector>

#include "runtime/console.h"

namespace koral::runhelp {

inline const rt::Key kF1{'\0', 59};

struct HelpPage {
  std::string title;  // the run's menu title
  std::string does, asks, leave;
};

// The page of the run with that menu title (the common block's run title on its way
// from the menu); the options form's general page for any other title.
const HelpPage& helpFor(const std::string& runTitle);
// The page of the retainer list the month-end prints when retainers are unbilled.
const HelpPage& retainerListHelp();

// The rows of the page below the frame, from row 6: each heading, then its text
// wrapped within the screen, a blank row between the parts.
std::vector<std::string> helpRows(const HelpPage& page);

// Shows the page over the whole screen, waits for a key and puts the screen back.
void showHelp(const HelpPage& page);

}  // namespace koral::runhelp
