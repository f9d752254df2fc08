// Test-only write faults. KORAL_FAULT="write@N" makes the N-th counted write of this
// process (a .DAT record write or index commit of the keyed-file engine, a relative-file
// record write, a replacement journal write or rename) fail with ENOSPC, once, and says
// so on standard error. Unset, each check is one load and one compare.
#pragma once

namespace koral::rt {

// Counts one write; true (errno ENOSPC) when it is the one KORAL_FAULT names. what names
// the file for the note on standard error.
bool writeFaultHere(const char* what);

namespace detail {
extern long writeFaultAt;  // 0: no fault set (or already given)
bool countWrite(const char* what);
}  // namespace detail

inline bool writeFaultHere(const char* what) {
  return detail::writeFaultAt != 0 && detail::countWrite(what);
}

}  // namespace koral::rt
