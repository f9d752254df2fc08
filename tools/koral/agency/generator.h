// Agencies of any size from the same builders as the sample: deterministic for a seed,
// N billing entries over N/50 jobs of ten each per client (at least one of each), with
// journal lines, estimates, advances, retainers and time adjustments, in the sample's
// tables and billing month. Made a batch of clients at a time so that memory stays
// bounded however large the agency.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/koral/agency/agency.h"

namespace koral::agency {

struct GeneratorOptions {
  int entries = 1000;
  uint64_t seed = 1;
  int clientsPerBatch = 100;
};

// The counts an agency of that many entries gets.
struct AgencyShape {
  int entries, jobs, clients;
};
AgencyShape agencyShape(int entries);

// Receives the agency in pieces: first the tables, control record and formats, then each
// batch of clients with their jobs, entries and journal lines. False stops the generator.
using AgencySink = std::function<bool(const Agency& batch)>;

// Feeds the whole agency to sink; false when sink refused a piece.
bool generateAgency(const GeneratorOptions& options, const AgencySink& sink);

// The whole agency in memory, for small sizes.
Agency generatedAgency(const GeneratorOptions& options);

}  // namespace koral::agency
