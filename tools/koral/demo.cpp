// koral demo: a sample agency made by code in a new data directory, then a look at a
// few of its files.
#include <stdlib.h>

#include <iostream>

#include "tools/koral/commands.h"
#include "tools/koral/demo_data.h"

namespace koral::tool {

namespace {

std::string newDemoDirectory() {
  char pattern[] = "/tmp/koral-demo-XXXXXX";
  return ::mkdtemp(pattern) ? std::string(pattern) : std::string();
}

}  // namespace

int demoCommand(const std::string& dir) {
  std::string target = dir.empty() ? newDemoDirectory() : dir;
  if (target.empty()) {
    std::cerr << "koral: cannot make a demonstration directory under /tmp\n";
    return 1;
  }
  std::cout << "demonstration data directory: " << target << '\n';
  if (int status = initCommand(target)) return status;
  std::string error;
  if (!loadDemoAgency(target, error)) {
    std::cerr << "koral: demo: " << error << '\n';
    return 1;
  }
  for (const char* file : {"CLIENT", "JOB", "BILLCAT", "PBCONTRL", "PBMASTER"}) {
    std::cout << "\n--- " << file << '\n';
    if (int status = dumpCommand(target, file, false, 0)) return status;
  }
  return 0;
}

}  // namespace koral::tool
