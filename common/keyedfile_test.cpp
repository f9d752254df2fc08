// File routines and the create block built from a KOIDX definition: the block's bytes, and
// error 244 when a file has no usable definition.
#include "common/keyedfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/program.h"
#include "records/koidx.h"

namespace koral {
namespace {

// Checks create blocks byte by byte in memory, then creates real files in a temporary directory.
// The helper builds a blank record of 379 characters with length 185 and puts the given numbers
// into keyNumber1, keyNumber2 and so on. The fixture first creates KOIDX itself, then inserts its
// definitions and leaves it open for the test. Both paths fill the shared rt::createArea() just
// before opCreate.
std::string definition(const std::string& flag, const std::vector<int>& numbers,
                       const std::string& name = "TESTFILE") {
  std::string r(379, ' ');
  rec::set(r, rec::koidx::definedFileName, name);
  rec::setRight(r, rec::koidx::definedRecordLength, "185");
  rec::set(r, rec::koidx::definedFlag, flag);
  for (size_t i = 0; i < numbers.size(); ++i)
    rec::setRight(r, *rec::find(rec::koidx::layout, "keyNumber" + std::to_string(i + 1)),
                  std::to_string(numbers[i]));
  return r;
}

// The numbers read as one key of two segments, position 1 length 4 and position 5 length 4, then
// the closing 0. The key is 8 long, so the block holds 8 + 1 = 9.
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
  // Positions take two bytes, low byte first, and lengths one. The last 0 is not written from the
  // list; it is the cleared byte after the key area.
  const uint8_t keyArea[] = {2, 1, 0, 4, 5, 0, 4, 0};
  for (size_t i = 0; i < sizeof keyArea; ++i) EXPECT_EQ(spec[54 + i], keyArea[i]) << i;
  EXPECT_EQ(spec[253], 2);
  EXPECT_EQ(spec[254], 253);
}

TEST(CreateSpec, DuplicatesFlagAndLongestKey) {
  std::array<uint8_t, 256> spec{};
  // The first key has one segment of 3 characters. The second has two, at 4 for 10 and at 20 for
  // 5.
  ASSERT_TRUE(createSpecFromKoidx(definition("Y", {1, 1, 3, 2, 4, 10, 20, 5, 0}), spec));
  EXPECT_EQ(spec[53], 0);
  EXPECT_EQ(spec[5], 16);  // the second key: 10 + 5, plus 1
}

TEST(CreateSpec, UnusableDefinitionsAreRefused) {
  std::array<uint8_t, 256> spec{};
  // A first count of 0 ends the list before a key is counted. In the next case a key is counted,
  // but its total length is 0.
  EXPECT_FALSE(createSpecFromKoidx(definition("N", {0}), spec));           // no keys
  EXPECT_FALSE(createSpecFromKoidx(definition("N", {1, 1, 0, 0}), spec));  // zero length
}

// A data directory holding only KOIDX, with the definitions given.
class CreateFromDefinition : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps runs at the same time apart, and the removal clears what an earlier
    // run may have left under the same number.
    dir_ = std::filesystem::temp_directory_path() / ("keyedfile-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The program and the runtime each hold the data path, so both are set, with the closing
    // slash.
    program().cb.dataPath = dir_.string() + "/";
    rt::setDataPath(program().cb.dataPath);
    // KOIDX cannot be looked up in itself before it exists, so its create block is built directly
    // from a record made here.
    ASSERT_TRUE(createSpecFromKoidx(definition("N", {1, 1, 8, 0}, "KOIDX"), rt::createArea()));
    ASSERT_EQ(koidx_.op(opCreate), 0);
    for (const auto& r :
         {definition("N", {1, 1, 4, 0}, "GOODFILE"), definition("N", {0, 1, 1, 4}, "ZEROKEY"),
          definition("N", {1, 1, 0, 0}, "NOLENGTH")}) {
      koidx_.rec = r;
      ASSERT_EQ(koidx_.op(opInsert), 0);
    }
  }
  void TearDown() override {
    // The file is closed before its directory is removed.
    koidx_.op(opClose);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  KeyedFileRoutine koidx_{"KOIDX", rec::koidx::layout};
};

TEST_F(CreateFromDefinition, Error244WhenNoUsableDefinitionAndNothingIsMade) {
  // NODEF was not inserted, so the lookup itself fails. ZEROKEY is found, but its leading 0 hides
  // the usable numbers after it. NOLENGTH has a key of no length.
  struct Case {
    const char* label;
    const char* file;
    const char* detail;
  } cases[] = {
      {"no definition", "NODEF", "no definition of NODEF"},
      {"first key number 0", "ZEROKEY", "no usable keys for ZEROKEY"},
      {"key of length 0", "NOLENGTH", "no usable keys for NOLENGTH"},
  };
  for (const auto& c : cases) {
    KeyedFileRoutine target{c.file, rec::koidx::layout};
    try {
      createFromDefinition(koidx_, target);
      // Reached when nothing was thrown, so a missing error fails the test instead of passing
      // unnoticed.
      ADD_FAILURE() << c.label << ": no error";
    } catch (const ErrorNumber& e) {
      EXPECT_EQ(e.number, 244) << c.label;
      EXPECT_EQ(e.detail, c.detail) << c.label;
    }
    EXPECT_FALSE(target.isOpen()) << c.label;
    // A keyed file is a .DAT and .IDX pair, so neither half may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / (c.file + std::string(".DAT")))) << c.label;
    EXPECT_FALSE(std::filesystem::exists(dir_ / (c.file + std::string(".IDX")))) << c.label;
  }
  // A usable definition creates the file, empty and open.
  KeyedFileRoutine good{"GOODFILE", rec::koidx::layout};
  createFromDefinition(koidx_, good);
  EXPECT_TRUE(good.isOpen());
  // 185 is the length in the definition, which replaces the length of the layout the routine was
  // built with.
  EXPECT_EQ(good.recordLength(), 185);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "GOODFILE.DAT"));
  good.op(opClose);
}

}  // namespace
}  // namespace koral
