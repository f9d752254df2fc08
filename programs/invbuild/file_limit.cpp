// The run's open-file limit: raised to 50 handles for the run when lower, put back at
// the end and by the abort routine.
#include <sys/resource.h>

#include "common/program.h"
#include "programs/invbuild/invbuild.h"

namespace koral::invbuild {

namespace {

constexpr rlim_t kHandles = 50;
bool saved = false;
rlimit savedLimit{};

}  // namespace

void raiseFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) raiseError(111, "open-file limit unreadable");
  savedLimit = limit;
  saved = true;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kHandles) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kHandles)
      raiseError(111, "open-file limit cannot be raised to 50");
    limit.rlim_cur = kHandles;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
      raiseError(111, "open-file limit cannot be raised to 50");
  }
}

void restoreFileLimit() {
  if (!saved) raiseError(111, "no open-file limit saved");
  if (::setrlimit(RLIMIT_NOFILE, &savedLimit) != 0)
    raiseError(111, "open-file limit cannot be restored");
  saved = false;
}

}  // namespace koral::invbuild
