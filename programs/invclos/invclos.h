// The end of a billing run: makes the working copies live (unless the build found
// nothing to bill), prints the billing exception report from the billing list, and
// hands over to the report options on the way to invoice printing, or to the menu.
#pragma once

#include <vector>

#include "common/program.h"
#include "common/replace.h"

namespace koral::invclos {

// The live files the commit replaces by their working copies, in order.
std::vector<Replacement> commitRows();

// Prints the exception report (to the report file when toScreen).
void printExceptionReport(Program& p, bool toScreen);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::invclos
