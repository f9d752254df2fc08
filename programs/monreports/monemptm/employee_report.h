// One printing pass of the employee time billing status: reads the billing master in
// employee, client and job order and prints job lines, employee and grand totals.
#pragma once

#include <memory>

#include "common/program.h"

namespace koral::monemptm {

struct PassResult {
  bool printAgain = false;  // Esc answered "N" during the pass
};

// Prints the report once; sets p.monthEndCancelled when the operator confirms an escape.
PassResult printReport(Program& p);
// Closes what the pass in hand holds open (the abort routine's "its files").
void closePassFiles();

}  // namespace koral::monemptm
