// The sample agency of koral demo: ten clients and thirty jobs of a small agency in the
// billing month March 2024, with entries of every type and status the billing run and
// the month-end treat.
#pragma once

#include "tools/koral/agency/agency.h"

namespace koral::agency {

// The fixed clock of the demonstration runs: the last billing day of the month.
inline constexpr const char* kSampleClock = "2024-03-29 17:00:00";

Agency sampleAgency();

}  // namespace koral::agency
