// A generated agency for the reliability tests: tens of jobs and a few hundred billing
// entries drawn from a seed, as koral load sources (CSV for the masters, raw records for
// the billing entries, whose body layout depends on the entry type).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koral::reliability {

struct LoadSource {
  std::string file;
  std::string text;
  bool raw = false;
};

// Clients, jobs, categories, tax, control record and entries of period 01-2025.
std::vector<LoadSource> generatedAgency(uint32_t seed, int jobs, int entries);

// One time entry of the generated kind (for inserters that add entries later).
std::string timeEntryRecord(const std::string& clientNo, const std::string& jobNo, int entryNo,
                            int day, int cents);

}  // namespace koral::reliability
