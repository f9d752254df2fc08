// The read map of a .DAT: every read returns the bytes the file holds, whichever way the
// map takes (a window it has, a new one, a pass moving its windows on, jumps read with
// pread), and the process never holds more of the file than its windows.
#include "runtime/engine_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "runtime/engine_test_util.h"

namespace koral::rt::engine {
namespace {

constexpr size_t kLength = 100;  // records straddle the windows now and then

std::string recordAt(uint32_t recno) {
  std::string r = "record " + std::to_string(recno);
  r.resize(kLength, static_cast<char>('a' + recno % 26));
  return r;
}

// Resident bytes of the process's maps of the file at path (from /proc/self/smaps).
uint64_t residentBytesOf(const std::string& path) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (smaps == nullptr) return 0;
  uint64_t total = 0;
  bool ours = false;
  char line[1024];
  while (std::fgets(line, sizeof line, smaps) != nullptr) {
    std::string text = line;
    unsigned long kib = 0;
    unsigned long start = 0, end = 0;
    if (std::sscanf(line, "%lx-%lx ", &start, &end) == 2) {  // the first line of a map
      ours = text.find(path) != std::string::npos;
    } else if (ours && std::sscanf(line, "Rss: %lu kB", &kib) == 1) {
      total += uint64_t{kib} << 10;
    }
  }
  std::fclose(smaps);
  return total;
}

class DataMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.base("F.DAT");
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd_, 0);
    std::string all;
    for (uint32_t n = 1; n <= kRecords; ++n) all += recordAt(n);
    ASSERT_EQ(pwrite(fd_, all.data(), all.size(), 0), static_cast<ssize_t>(all.size()));
  }
  void TearDown() override { ::close(fd_); }
  void expectRead(DataMap& map, uint32_t recno, const char* how) {
    std::string got;
    ASSERT_TRUE(map.read(fd_, recno, kLength, got)) << how << " " << recno;
    ASSERT_EQ(got, recordAt(recno)) << how << " " << recno;
  }
  // 12 windows of the file, written in one piece (its page cache in large folios, which
  // the kernel may map whole at a fault).
  static constexpr uint32_t kRecords = 12 * (1u << DataMap::kWindowShift) / kLength;
  koral::rt::testing::ScratchDir dir_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(DataMapTest, ReadsWhatTheFileHoldsInEveryWay) {
  struct Case {
    const char* how;
    size_t windows;
    bool inOrder;
  } cases[] = {
      {"in file order, the file within the windows", 16, true},
      {"in file order, past the windows", 3, true},
      {"at random, the file within the windows", 16, false},
      {"at random, past the windows", 3, false},
  };
  for (const Case& c : cases) {
    DataMap map(c.windows);
    std::mt19937 rng(5);
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t i = 1; i <= kRecords; i += 7) {
        uint32_t recno = c.inOrder ? i : 1 + rng() % kRecords;
        expectRead(map, recno, c.how);
      }
    }
    EXPECT_LE(residentBytesOf(path_), c.windows << DataMap::kWindowShift) << c.how;
  }
}

TEST_F(DataMapTest, SeesWritesAndTheEndOfTheFile) {
  DataMap map(2);
  expectRead(map, 1, "before the write");
  std::string changed(kLength, 'z');
  ASSERT_EQ(pwrite(fd_, changed.data(), kLength, 0), static_cast<ssize_t>(kLength));
  std::string got;
  ASSERT_TRUE(map.read(fd_, 1, kLength, got));
  EXPECT_EQ(got, changed);
  EXPECT_FALSE(map.read(fd_, kRecords + 1, kLength, got)) << "beyond the end";
  std::string more = recordAt(kRecords + 1);
  ASSERT_EQ(pwrite(fd_, more.data(), kLength, static_cast<off_t>(kRecords) * kLength),
            static_cast<ssize_t>(kLength));
  expectRead(map, kRecords + 1, "after the file grew");
  ASSERT_EQ(ftruncate(fd_, static_cast<off_t>(kRecords) * kLength), 0);
  map.cut(static_cast<uint64_t>(kRecords) * kLength);
  EXPECT_FALSE(map.read(fd_, kRecords + 1, kLength, got)) << "after a cut";
}

// Rewrites through the map land in the file as pwrite would put them; one that the map
// cannot take (no window free, beyond the end) writes nothing.
TEST_F(DataMapTest, RewritesInPlaceOrLeavesThemToPwrite) {
  DataMap map(2);
  std::string changed(kLength, 'w');
  EXPECT_FALSE(map.write(fd_, 1, kLength, changed.data())) << "not writable";
  map.allowWrites();
  const uint32_t late = kRecords - 5, third = 2 * (1u << DataMap::kWindowShift) / kLength + 3;
  for (uint32_t recno : {2u, late}) ASSERT_TRUE(map.write(fd_, recno, kLength, changed.data()));
  EXPECT_FALSE(map.write(fd_, third, kLength, changed.data())) << "both windows in use";
  EXPECT_FALSE(map.write(fd_, kRecords + 1, kLength, changed.data())) << "beyond the end";
  for (uint32_t recno : {2u, late}) {
    std::string got(kLength, '\0');
    ASSERT_EQ(pread(fd_, got.data(), kLength, static_cast<off_t>(recno - 1) * kLength),
              static_cast<ssize_t>(kLength));
    EXPECT_EQ(got, changed) << recno;
  }
  expectRead(map, third, "the record left alone");
  expectRead(map, 3, "a neighbour of a rewrite");
}

}  // namespace
}  // namespace koral::rt::engine
