// Agencies of any size from the same builders as the sample: deterministic for a seed,
// N entries over N/50 jobs of N/500 clients (at least one of each), in the sample's
// tables, control record and billing month.
#pragma once

#include <cstdint>

#include "tools/koral/agency/agency.h"

namespace koral::agency {

struct GeneratorSize {
  int entries = 1000;
  uint32_t seed = 1;
};

Agency generatedAgency(const GeneratorSize& size);

}  // namespace koral::agency
