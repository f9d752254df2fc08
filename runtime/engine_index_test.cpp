// The index file check: LMDB may leave an environment shorter than its last page when
// the pages at the end are free; such a file is an index, grown to its full size. The
// sorted key entries an index is built from.
#include "runtime/engine_index.h"

#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace koral::rt::engine {
namespace {

uint64_t sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Writes and deletes in one transaction after another until a commit leaves the file
// shorter than its last page; returns false when that never happens.
bool makeShortEnvironment(const std::string& path, uint64_t& full) {
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  mdb_env_set_mapsize(env, size_t{1} << 28);
  mdb_env_set_maxdbs(env, 4);
  if (mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC, 0644) != 0) return false;
  char value[200];
  std::memset(value, 'v', sizeof value);
  bool found = false;
  for (int round = 0; round < 60 && !found; ++round) {
    MDB_txn* txn = nullptr;
    MDB_dbi dbi = 0;
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, "k0", MDB_CREATE, &dbi);
    char key[32];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(key, sizeof key, "%08d-%d", i * 7 % 3001, round);
      MDB_val k{std::strlen(key), key}, v{sizeof value, value};
      mdb_put(txn, dbi, &k, &v, 0);
    }
    for (int i = 0; i < 2500; ++i) {
      std::snprintf(key, sizeof key, "%08d-%d", i * 7 % 3001, round);
      MDB_val k{std::strlen(key), key};
      mdb_del(txn, dbi, &k, nullptr);
    }
    mdb_txn_commit(txn);
    MDB_envinfo info{};
    MDB_stat stat{};
    mdb_env_info(env, &info);
    mdb_env_stat(env, &stat);
    full = (info.me_last_pgno + 1) * stat.ms_psize;
    found = sizeOf(path) < full;
  }
  mdb_env_close(env);
  return found;
}

TEST(IndexFile, ShortButValidEnvironmentIsGrownNotRefused) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("idxcheck-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "X.IDX").string();
  uint64_t full = 0;
  if (!makeShortEnvironment(path, full)) GTEST_SKIP() << "LMDB left no short file here";
  uint64_t before = sizeOf(path), grownFrom = 0;
  std::string error;
  EXPECT_EQ(checkIndexFile(path, error, &grownFrom), kOk) << error;
  EXPECT_EQ(grownFrom, before);
  EXPECT_EQ(sizeOf(path), full);
  restoreIndexSize(path, grownFrom);
  EXPECT_EQ(sizeOf(path), before);
  fs::remove_all(dir);
}

// Entries shorter than the sixteen bytes compared first, entries that agree on them and
// differ after, keys of several segments: each in the order of plain byte strings.
TEST(SortedKeys, OrderOfTheEntriesIsTheOrderOfTheirBytes) {
  struct Case {
    const char* label;
    std::vector<KeySegment> segments;
    int alphabet;  // distinct bytes at each key position (few: many equal keys)
    // When set: the first eight bytes ascend in groups of this many records (data added
    // in key order, shuffled within a job), every seventh record out of line.
    uint32_t grouped = 0;
  };
  const Case cases[] = {
      {"two bytes, under the first eight", {{3, 2}}, 3},
      {"four bytes, exactly eight with the record number", {{1, 4}}, 2},
      {"ten bytes, equal in the first eight", {{5, 10}}, 2},
      {"eighteen bytes all equal, ordered by the record number", {{1, 18}}, 1},
      {"segments out of order", {{12, 3}, {1, 6}}, 4},
      {"wide key, many values", {{1, 20}}, 200},
      {"ascending groups, shuffled within, some out of line", {{1, 12}}, 5, 40},
  };
  constexpr size_t kLength = 24;
  constexpr uint32_t kSlots = 3000;
  for (const Case& c : cases) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("sortedkeys-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "S.DAT").string();
    std::mt19937 rng(7);
    std::string data;
    std::vector<std::string> want;
    KeyDefinition key{c.segments};
    for (uint32_t n = 1; n <= kSlots; ++n) {
      std::string record(kLength, '\0');
      if (rng() % 10 != 0) {  // one slot in ten left free
        for (char& b : record) b = static_cast<char>('A' + rng() % c.alphabet);
        if (c.grouped != 0 && n % 7 != 0) {
          char lead[16];
          std::snprintf(lead, sizeof lead, "%08u", n / c.grouped);
          record.replace(0, 8, lead, 8);
        }
        std::string entry;
        for (const KeySegment& g : c.segments) entry += record.substr(g.position - 1, g.length);
        entry += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
        want.push_back(entry);
      }
      data += record;
    }
    std::sort(want.begin(), want.end());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    SortedKeys sorted(key);
    ASSERT_TRUE(sorted.readData(fd, kLength, kSlots)) << c.label;
    ::close(fd);
    ASSERT_EQ(sorted.size(), want.size()) << c.label;
    for (size_t i = 0; i < want.size(); ++i) {
      MDB_val got = sorted.at(i);
      ASSERT_EQ(std::string(static_cast<const char*>(got.mv_data), got.mv_size), want[i])
          << c.label << " entry " << i;
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace koral::rt::engine
