#include "common/keyedfile.h"

#include <gtest/gtest.h>

#include "records/koidx.h"

namespace koral {
namespace {

std::string definition(const std::string& flag, const std::vector<int>& numbers) {
  std::string r(379, ' ');
  rec::set(r, rec::koidx::definedFileName, "TESTFILE");
  rec::setRight(r, rec::koidx::definedRecordLength, "185");
  rec::set(r, rec::koidx::definedFlag, flag);
  for (size_t i = 0; i < numbers.size(); ++i)
    rec::setRight(r, *rec::find(rec::koidx::layout, "keyNumber" + std::to_string(i + 1)),
                  std::to_string(numbers[i]));
  return r;
}

TEST(CreateSpec, OneKeyOfTwoSegments) {
  std::array<uint8_t, 256> spec{};
  ASSERT_TRUE(createSpecFromKoidx(definition("N", {2, 1, 4, 5, 4, 0}), spec));
  EXPECT_EQ(spec[5], 9);
  EXPECT_EQ(spec[6], 0);
  EXPECT_EQ(spec[49], 176);
  EXPECT_EQ(spec[50], 1);
  EXPECT_EQ(spec[51], 185);
  EXPECT_EQ(spec[52], 0);
  EXPECT_EQ(spec[53], 1);
  const uint8_t keyArea[] = {2, 1, 0, 4, 5, 0, 4, 0};
  for (size_t i = 0; i < sizeof keyArea; ++i) EXPECT_EQ(spec[54 + i], keyArea[i]) << i;
  EXPECT_EQ(spec[253], 2);
  EXPECT_EQ(spec[254], 253);
}

TEST(CreateSpec, DuplicatesFlagAndLongestKey) {
  std::array<uint8_t, 256> spec{};
  ASSERT_TRUE(createSpecFromKoidx(definition("Y", {1, 1, 3, 2, 4, 10, 20, 5, 0}), spec));
  EXPECT_EQ(spec[53], 0);
  EXPECT_EQ(spec[5], 16);  // the second key: 10 + 5, plus 1
}

TEST(CreateSpec, UnusableDefinitionsAreRefused) {
  std::array<uint8_t, 256> spec{};
  EXPECT_FALSE(createSpecFromKoidx(definition("N", {0}), spec));           // no keys
  EXPECT_FALSE(createSpecFromKoidx(definition("N", {1, 1, 0, 0}), spec));  // zero length
}

}  // namespace
}  // namespace koral
