// Every fuzz target over its seeds cut at every length, then over a fixed number of
// seeded random mutations of them: the same entry points libFuzzer drives, run in every
// build (a target aborts the test when a reader breaks its promise).
#include <gtest/gtest.h>

#include <random>

#include "fuzz/fuzz_targets.h"

namespace koral::fuzz {
namespace {

std::string mutate(std::string input, std::mt19937& random) {
  int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits; ++i) {
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 5) {
      case 0:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      case 1:
        input.insert(at, 1, static_cast<char>(random()));
        break;
      case 2:
        if (!input.empty()) input.erase(at, 1 + random() % 16);
        break;
      case 3:
        input.resize(at);
        break;
      default:
        input.insert(at, std::string(random() % 32, static_cast<char>(random())));
        break;
    }
  }
  return input;
}

void run(const NamedTarget& t, const std::string& input) {
  t.run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

class FuzzReplay : public ::testing::TestWithParam<NamedTarget> {};

TEST_P(FuzzReplay, SeedsCutAtEveryLength) {
  for (const auto& seed : GetParam().seeds)
    for (size_t n = 0; n <= seed.size(); n += 1 + seed.size() / 400)
      run(GetParam(), seed.substr(0, n));
}

TEST_P(FuzzReplay, SeededRandomInputs) {
  const NamedTarget& t = GetParam();
  std::mt19937 random(20250307);
  int rounds = std::string(t.name) == "keyed_open" ? 400 : 3000;
  for (int i = 0; i < rounds; ++i) {
    std::string input = mutate(t.seeds[i % t.seeds.size()], random);
    SCOPED_TRACE(i);
    run(t, input);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koral::fuzz
