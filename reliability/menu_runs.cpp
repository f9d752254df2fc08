// The sample agency's menu runs as koral run starts them.
#include "reliability/menu_runs.h"

#include <sstream>

namespace koral::reliability {

std::string menuChain(const MenuRun& r) { return std::string(r.chain) + " KORMENU"; }

std::vector<std::string> menuRunArguments(const MenuRun& r, const std::string& moreKeys) {
  std::string company = "Koral Sample Agency";
  // Pads the 19-character name with 11 spaces to a fixed width of 30; a name longer than that
  // would be cut.
  company.resize(30, ' ');
  std::vector<std::string> args = {"--set",      std::string("runTitle=") + r.title,
                                   "--set",      std::string("runProgram=") + r.program,
                                   "--set",      std::string("nextProgram=") + r.program,
                                   "--env",      "160=0",
                                   "--env",      "300=1",
                                   "--env",      "301=" + std::to_string(r.option),
                                   "--env-text", "130=" + company,
                                   "--keys",     std::string(r.keys) + moreKeys};
  // An empty status leaves the option out altogether; the pointer itself must not be null.
  if (*r.status) args.insert(args.end(), {"--status", r.status});
  return args;
}

// The first line that starts with "chain: " wins, and text before it on a line rules it out.
// "chain: VORROPTS KORMENU" gives "VORROPTS KORMENU", the form menuChain() builds, so the two
// compare directly.
std::string chainOf(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("chain: ", 0) == 0) return line.substr(7);
  return "(none)";
}

}  // namespace koral::reliability
