/*
 * Checks the common block in memory, as bytes and as a file. Most of the encoding and file tests
 * start from sampleBlock, which sets ordinary and reserved fields alike, and the round trips
 * compare whole blocks with operator==, so a field lost on the way fails them. The damage test
 * hands the decoder shortened, lengthened and altered bytes, and the file test works in a
 * temporary directory named by process number.
 */
#include "common/commonblock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace koral {
namespace {

CommonBlock sampleBlock() {
  CommonBlock b = menuCommonBlock("/data/agency");
  b.runOptions = "1120126120126";
  b.reserved3 = -7;
  b.reserved7 = "left by another module";
  // The values run from 0 to 249 (83 * 3), so all fit a byte and differ, and a shifted area
  // compares unequal.
  for (size_t i = 0; i < b.reserved10.size(); ++i) b.reserved10[i] = static_cast<uint8_t>(i * 3);
  b.reserved29[39] = 0xFF;
  // Needs menuCommonBlock to have given channelOpen at least six elements; a plain CommonBlock has
  // none.
  b.channelOpen[5] = 1;
  return b;
}

TEST(CommonBlock, RoundTripKeepsEveryFieldAndReservedArea) {
  CommonBlock b = sampleBlock();
  CommonBlock back;
  std::string error;
  ASSERT_TRUE(decodeCommonBlock(encodeCommonBlock(b), back, error)) << error;
  EXPECT_EQ(back, b);
}

TEST(CommonBlock, MenuBlockDefaults) {
  CommonBlock b = menuCommonBlock("/d");
  EXPECT_EQ(b.dataPath, "/d/");
  EXPECT_EQ(b.chainStep, "MENU");
  EXPECT_EQ(b.menuProgram, "KORMENU");
  EXPECT_EQ(b.envText(2, 4), "001");
  EXPECT_EQ(b.envCode(1), 0);
  EXPECT_GE(b.environmentString.size(), 301u);
  EXPECT_EQ(b.printerFormFeed, "\x0c");
  EXPECT_EQ(b.printerCompressed, "\x0f");
  EXPECT_EQ(b.printerNormal, "\x12");
}

TEST(CommonBlock, EnvironmentCharacters) {
  CommonBlock b;
  b.setEnvCode(5, 2);
  EXPECT_EQ(b.environmentString.size(), 5u);
  EXPECT_EQ(b.envCode(5), 2);
  EXPECT_EQ(b.envCode(6), 0);
  // Position 4 is the blank setEnvCode filled in, 5 is the code, and 6 to 10 add nothing.
  EXPECT_EQ(b.envText(4, 10), std::string(" \x02"));
}

TEST(CommonBlock, TruncatedOrDamagedFilesAreRefused) {
  std::string bytes = encodeCommonBlock(sampleBlock());
  CommonBlock out;
  std::string error;
  for (size_t cut = 0; cut < bytes.size(); cut += 7)
    EXPECT_FALSE(decodeCommonBlock(bytes.substr(0, cut), out, error)) << cut;
  EXPECT_FALSE(decodeCommonBlock(bytes + "x", out, error));
  std::string huge = bytes;
  // Bytes 0 to 7 are the KORALCB1 mark, so 8 to 11 are the length of chainStep.
  huge[8] = '\xff';
  huge[9] = '\xff';
  huge[10] = '\xff';
  huge[11] = '\x7f';
  EXPECT_FALSE(decodeCommonBlock(huge, out, error));
  EXPECT_FALSE(error.empty());
}

TEST(CommonBlock, FileIsReplacedWhole) {
  auto dir = std::filesystem::temp_directory_path() / ("cb-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "block").string();
  std::string error;
  CommonBlock b = sampleBlock();
  ASSERT_TRUE(writeCommonBlockFile(path, b, error)) << error;
  CommonBlock back;
  ASSERT_TRUE(readCommonBlockFile(path, back, error)) << error;
  EXPECT_EQ(back, b);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koral
