// The sample agency's menu runs as koral run starts them, and the chain a run's output
// reports.
#pragma once

#include <string>
#include <vector>

#include "tools/koral/agency/menu_runs.h"

namespace koral::reliability {

using agency::kBillingRun;
using agency::kMidMonthRun;
using agency::kMonthEndRun;
using agency::kPreviewRun;
using agency::MenuRun;

// The chain a koral run of r reports when nothing stops it: r's programs, then the menu.
std::string menuChain(const MenuRun& r);

// The koral run arguments after DIR VORROPTS: the run as the menu starts it, with the
// sample agency's company heading; moreKeys follow the run's own keys.
std::vector<std::string> menuRunArguments(const MenuRun& run, const std::string& moreKeys = "");

// The programs of the "chain:" line of a koral run's output; "(none)" without one.
std::string chainOf(const std::string& out);

}  // namespace koral::reliability
