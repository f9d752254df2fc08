// The index file check: LMDB may leave an environment shorter than its last page when
// the pages at the end are free; such a file is an index, grown to its full size.
#include "runtime/engine_index.h"

#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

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

}  // namespace
}  // namespace koral::rt::engine
