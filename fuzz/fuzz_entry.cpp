// libFuzzer entry of one target, chosen at build time by KORAL_FUZZ_TARGET (its index in
// targets()).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  koral::fuzz::targets()[KORAL_FUZZ_TARGET].run(data, size);
  return 0;
}
