// gen_agency: fills a data directory made by `koral init` with a generated agency of any
// size (tools/koral/agency/generator.h); the same seed always gives the same bytes.
// Records go straight through the engine in single-user mode, a batch of clients at a time.
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/koral/agency/generator.h"

int main(int argc, char** argv) {
  namespace agency = koral::agency;
  if (argc < 3) {
    std::cerr << "usage: gen_agency DIR ENTRIES [SEED]   (DIR made by koral init)\n";
    return 2;
  }
  char* end = nullptr;
  long entries = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || entries < 1 || entries > 10000000) {
    std::cerr << "gen_agency: ENTRIES must be a number from 1 to 10000000\n";
    return 2;
  }
  const std::string dir = argv[1];
  agency::GeneratorOptions options;
  options.entries = static_cast<int>(entries);
  options.seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::string error;
  if (!agency::generateAgency(options, [&](const agency::Agency& batch) {
        return agency::writeAgency(dir, batch, error);
      })) {
    std::cerr << "gen_agency: " << error << '\n';
    return 1;
  }
  agency::AgencyShape shape = agency::agencyShape(options.entries);
  std::cout << "gen_agency: " << shape.entries << " entries, " << shape.jobs << " jobs, "
            << shape.clients << " clients in " << dir << '\n';
  return 0;
}
