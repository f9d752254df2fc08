// Entry points that take arbitrary bytes to each reader of outside data: invoice format
// files, CSV and raw loads, the common block, key scripts, and keyed files opened damaged.
// libFuzzer drives them in the fuzz build; fuzz_replay_test runs seeded inputs through
// them in every build. Each aborts when a reader breaks its promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koral::fuzz {

using Target = void (*)(const uint8_t* data, size_t size);

void invoiceFormat(const uint8_t* data, size_t size);
void csvLoad(const uint8_t* data, size_t size);
void commonBlock(const uint8_t* data, size_t size);
void keyScript(const uint8_t* data, size_t size);
// First byte: what to damage (truncate the .DAT, truncate the .IDX, overwrite bytes of
// the .IDX meta pages, or the whole .IDX); the rest: lengths, offsets and bytes.
void keyedOpen(const uint8_t* data, size_t size);

struct NamedTarget {
  const char* name;
  Target run;
  std::vector<std::string> seeds;  // valid inputs the random ones start from
};
const std::vector<NamedTarget>& targets();

}  // namespace koral::fuzz
