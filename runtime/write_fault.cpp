// The KORAL_FAULT setting, read once at start-up.
#include "runtime/write_fault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace koral::rt::detail {

namespace {

// Gives 0, meaning no fault, unless everything after "write@" is one positive decimal number:
// "write@3" gives 3, "write@3x" and "write@0" give 0.
long readSetting() {
  const char* setting = std::getenv("KORAL_FAULT");
  if (setting == nullptr || std::strncmp(setting, "write@", 6) != 0) return 0;
  char* end = nullptr;
  long at = std::strtol(setting + 6, &end, 10);
  return end != setting + 6 && *end == '\0' && at > 0 ? at : 0;
}

long writesSeen = 0;

}  // namespace

long writeFaultAt = readSetting();

bool countWrite(const char* what) {
  if (++writesSeen != writeFaultAt) return false;
  // Zero makes writeFaultHere skip this function from now on, so counting stops and later writes
  // go through.
  writeFaultAt = 0;
  std::fprintf(stderr, "KORAL_FAULT: write %ld (%s) fails with ENOSPC\n", writesSeen, what);
  errno = ENOSPC;
  return true;
}

}  // namespace koral::rt::detail
