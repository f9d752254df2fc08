// The sorted master reader over both sort-file forms, on generated files; the wide form
// addresses a master of more than 65,535 records.
#include "programs/monreports/monemptm/sorted_master.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/keyedfile.h"
#include "common/program.h"
#include "programs/monreports/sortfile.h"

namespace koral::monemptm {
namespace {

// Each test builds a master and a sort file in its own temporary directory, opens a
// SortedMasterReader on them and steps through the list with operation codes. A marked master
// record carries its own number as text, so comparing rec with the expected number shows that the
// right record was read, and position() shows where the reader stands. The first two tests check
// the sort-file encoding on its own, since the later ones write their files with it.
constexpr int kLength = 185;
constexpr int kKey = 5;

class SortedMasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/koral-sorted-XXXXXX";
    dir = ::mkdtemp(templ);
    sortPath = dir + "/SORTKEY.001";
    masterPath = dir + "/PBMASTER.DAT";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // A master of `count` records, sparse except for the records named in `marked`, whose
  // first bytes hold their own number.
  void writeMaster(uint32_t count, const std::vector<uint32_t>& marked) {
    { std::ofstream(masterPath, std::ios::binary | std::ios::trunc); }
    // The reader derives the record count from the file size, so the length must be exactly count
    // * 185 bytes. truncate needs an existing file, hence the empty one created first.
    ASSERT_EQ(::truncate(masterPath.c_str(), static_cast<off_t>(count) * kLength), 0);
    // Opening with both in and out keeps the contents; out alone would cut the file back to zero
    // length.
    std::fstream f(masterPath, std::ios::binary | std::ios::in | std::ios::out);
    for (uint32_t n : marked) {
      std::string r(kLength, ' ');
      std::string text = std::to_string(n);
      r.replace(0, text.size(), text);
      // Record numbers start at 1, so record 3 begins at byte 2 * 185 = 370.
      f.seekp(static_cast<std::streamoff>(n - 1) * kLength);
      f.write(r.data(), kLength);
    }
  }
  // The blank after the number ends it. An unmarked record is all zero bytes without a blank, so
  // it comes back whole and matches no number.
  static std::string numberOf(const std::string& rec) { return rec.substr(0, rec.find(' ')); }

  std::string dir, sortPath, masterPath;
};

// Only a complete wide header selects 4-byte numbers and moves the first entry to record 2;
// anything shorter or different, even no bytes, reads as the narrow form. The explicit length 7
// keeps the zero bytes inside the literals.
TEST_F(SortedMasterTest, FormOfTheFirstBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    int width, firstEntry;
  } cases[] = {
      {"empty", "", 2, 1},
      {"narrow entry", std::string("\x05\x00KEY01", 7), 2, 1},
      {"narrow end marker", std::string("\x00\x00     ", 7), 2, 1},
      {"wide header", sortfile::wideHeader(kKey), 4, 2},
      {"wide header cut short", sortfile::wideHeader(kKey).substr(0, 6), 2, 1},
  };
  for (const Case& c : cases) {
    sortfile::Format f = sortfile::formatOf(c.bytes, kKey);
    EXPECT_EQ(f.numberWidth, c.width) << c.label;
    EXPECT_EQ(f.firstEntry, c.firstEntry) << c.label;
    EXPECT_EQ(f.recordLength, kKey + c.width) << c.label;
  }
}

// The limit is the largest number two bytes hold: a master of 65535 records gives the narrow form,
// 65536 the wide one. Numbers are stored low byte first, so 70000 (hex 11170) becomes 70 11 01 00.
// Keys are padded or cut to five characters.
TEST_F(SortedMasterTest, WriterChoosesTheFormByMasterSize) {
  std::vector<sortfile::Entry> list{{7, "AB"}, {70000, "CDEFGH"}};
  std::string narrow = sortfile::encode({{7, "AB"}}, kKey, 65535);
  // The literal is split because A and B are hex digits and would otherwise be taken into the
  // preceding \x00 escape.
  EXPECT_EQ(narrow, std::string("\x07\x00"
                                "AB   ",
                                7));
  std::string wide = sortfile::encode(list, kKey, 65536);
  EXPECT_EQ(wide, sortfile::wideHeader(kKey) +
                      std::string("\x07\x00\x00\x00"
                                  "AB   ",
                                  9) +
                      std::string("\x70\x11\x01\x00"
                                  "CDEFG",
                                  9));
  EXPECT_EQ(sortfile::encode({}, kKey, 10), "");
}

TEST_F(SortedMasterTest, NarrowFileWalksForwardAndBack) {
  writeMaster(5, {1, 3, 5});
  ASSERT_TRUE(sortfile::write(sortPath, {{5, "A"}, {1, "B"}, {3, "C"}}, kKey, 5));
  SortedMasterReader r(sortPath, masterPath, kKey, kLength);
  EXPECT_EQ(r.op(opOpen), 0);
  EXPECT_EQ(r.op(opGetFirst), 0);
  EXPECT_EQ(numberOf(r.rec), "5");
  EXPECT_EQ(r.op(opGetNext), 0);
  EXPECT_EQ(numberOf(r.rec), "1");
  EXPECT_EQ(r.op(opGetNext), 0);
  EXPECT_EQ(r.op(opGetNext), 1);  // end of the list: position stays at 3
  EXPECT_EQ(r.position(), 3);
  EXPECT_EQ(r.op(opGetPrevious), 0);
  EXPECT_EQ(numberOf(r.rec), "1");
  EXPECT_EQ(r.op(opGetPrevious), 0);
  EXPECT_EQ(r.op(opGetPrevious), 1);
  EXPECT_EQ(r.op(opGetLast), 0);
  EXPECT_EQ(numberOf(r.rec), "3");
  // 99 answers a code the reader does not handle; opClose gives the same value on success, so it
  // is no sign of failure there.
  EXPECT_EQ(r.op(opGetEqual), 99);
  EXPECT_EQ(r.op(opClose), 99);
}

// The forward walk stops at the zero in position 2 and stays at 1. opGetLast starts from the
// file's entry count, 3, and steps back only over zeros, so it lands on an entry that the forward
// walk never reaches.
TEST_F(SortedMasterTest, ZeroRecordNumberEndsTheList) {
  writeMaster(3, {2});
  std::string bytes = sortfile::encode({{2, "A"}, {0, ""}, {3, "B"}}, kKey, 3);
  std::ofstream(sortPath, std::ios::binary) << bytes;
  SortedMasterReader r(sortPath, masterPath, kKey, kLength);
  r.op(opOpen);
  EXPECT_EQ(r.op(opGetFirst), 0);
  EXPECT_EQ(r.op(opGetNext), 1);
  EXPECT_EQ(r.op(opGetLast), 0);  // the last non-zero entry
  EXPECT_EQ(r.position(), 3);
}

// The master is not created either. Opening still succeeds, because a missing master raises an
// error only when a record is to be read from it.
TEST_F(SortedMasterTest, MissingSortFileIsAnEmptyList) {
  SortedMasterReader r(sortPath, masterPath, kKey, kLength);
  EXPECT_EQ(r.op(opOpen), 0);
  EXPECT_EQ(r.op(opGetFirst), 1);
  EXPECT_EQ(r.op(opGetLast), 1);
  EXPECT_EQ(r.op(opClose), 99);
}

// In two bytes 70000 would turn into 4464 and 65536 into zero, which would end the list. The
// header fills the first 9-byte record: 36 bytes make 4 records, less one, so the last position is
// 3.
TEST_F(SortedMasterTest, WideFileAddressesRecordsAbove65535) {
  writeMaster(70000, {1, 65536, 70000});
  ASSERT_TRUE(sortfile::write(sortPath, {{70000, "A"}, {1, "B"}, {65536, "C"}}, kKey, 70000));
  SortedMasterReader r(sortPath, masterPath, kKey, kLength);
  r.op(opOpen);
  EXPECT_EQ(r.op(opGetFirst), 0);
  EXPECT_EQ(numberOf(r.rec), "70000");
  EXPECT_EQ(r.op(opGetNext), 0);
  EXPECT_EQ(numberOf(r.rec), "1");
  EXPECT_EQ(r.op(opGetNext), 0);
  EXPECT_EQ(numberOf(r.rec), "65536");
  EXPECT_EQ(r.op(opGetNext), 1);
  EXPECT_EQ(r.op(opGetLast), 0);
  EXPECT_EQ(numberOf(r.rec), "65536");
  EXPECT_EQ(r.position(), 3);
}

// A list longer than the piece of the sort file read at a time, walked to its end and
// back to its start: every position gives its own record.
TEST_F(SortedMasterTest, LongListWalksForwardAndBackAcrossPieces) {
  const uint32_t count = 20000;  // 7 bytes an entry: more than two 64 KiB pieces
  std::vector<uint32_t> all;
  std::vector<sortfile::Entry> list;
  for (uint32_t n = 1; n <= count; ++n) {
    all.push_back(n);
    // Position k names record 20001 - k, so a mix-up of position and record number shows at once.
    // Forward steps through the list go backward through the master, which exercises reloading of
    // both pieces.
    list.push_back({count + 1 - n, "K"});
  }
  writeMaster(count, all);
  ASSERT_TRUE(sortfile::write(sortPath, list, kKey, count));
  SortedMasterReader r(sortPath, masterPath, kKey, kLength);
  r.op(opOpen);
  ASSERT_EQ(r.op(opGetFirst), 0);
  for (uint32_t k = 2; k <= count; ++k) {
    ASSERT_EQ(r.op(opGetNext), 0) << k;
    ASSERT_EQ(numberOf(r.rec), std::to_string(count + 1 - k)) << k;
  }
  EXPECT_EQ(r.op(opGetNext), 1);
  // The failed step past the end left the position at 20000, so the first step back reaches 19999.
  for (uint32_t k = count - 1; k >= 1; --k) {
    ASSERT_EQ(r.op(opGetPrevious), 0) << k;
    ASSERT_EQ(numberOf(r.rec), std::to_string(count + 1 - k)) << k;
  }
  EXPECT_EQ(r.op(opGetPrevious), 1);
  EXPECT_EQ(r.op(opGetLast), 0);
  EXPECT_EQ(numberOf(r.rec), "1");
}

// The master's size gives 2 records, so entry 3 must raise error 63 instead of reading past the
// end. FAIL returns from the test, so a missing error cannot pass unnoticed.
TEST_F(SortedMasterTest, NumberBeyondTheMasterIsAnError) {
  writeMaster(2, {1});
  ASSERT_TRUE(sortfile::write(sortPath, {{3, "A"}}, kKey, 2));
  SortedMasterReader r(sortPath, masterPath, kKey, kLength);
  r.op(opOpen);
  try {
    r.op(opGetFirst);
    FAIL() << "no error";
  } catch (const ErrorNumber& e) {
    EXPECT_EQ(e.number, 63);
  }
}

}  // namespace
}  // namespace koral::monemptm
