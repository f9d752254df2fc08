// The sample agency of koral demo, made from the record layouts: clients, jobs,
// billing categories, tax rates, the control record and billing master entries.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace koral::tool {

// The records of the sample agency, by keyed file name.
std::map<std::string, std::vector<std::string>> demoAgency();

// Adds the sample agency to a data directory that koral init made.
bool loadDemoAgency(const std::string& dir, std::string& error);

}  // namespace koral::tool
