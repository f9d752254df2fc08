// Advance billing in the build: the gating of a job by its advance entries, the advance
// entries billed and merged into one per job, and the advance applied at job close.
#pragma once

#include <string>

#include "programs/invbuild/estimates.h"

namespace koral::invbuild {

// The job's advance totals as the walk gathers them.
struct AdvanceTotals {
  double amounts = 0, applied = 0, credits = 0, billedNow = 0, appliedNow = 0;
  std::string lastEntry;  // the last advance entry taken out (empty: none)
};

// The amount applied at job close: what is left of the advances (rounded to cents), at
// most the job's charges (rounded), 0 when either is negative; all that is left at final
// billing.
double advanceToApply(const AdvanceTotals& t, double jobCharges, bool finalBilling);

}  // namespace koral::invbuild
