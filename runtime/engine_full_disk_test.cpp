// The keyed-file engine on a full disk (a small tmpfs, mounted when the test runs as
// root, skipped with a note otherwise): opening and writing end with kNoSpace naming the
// file, never with a signal, and once there is room again the pair holds exactly the
// records whose inserts and rewrites succeeded and checks clean. A working copy that
// holds its writes fails at the latest at its flush; it then keeps every record of
// earlier sessions and no record that was never inserted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "runtime/engine_test_util.h"
#include "runtime/keyed_engine.h"
#include "testing/tmpfs.h"

namespace koral::rt {
namespace {

using testing::recordOf;

std::string numbered(int i) { return recordOf("N" + std::to_string(100000 + i)); }

TEST(EngineFullDisk, WritesThatFindNoSpaceFailAndLoseNothing) {
  ::koral::testing::Tmpfs fs(uint64_t{2} << 20);
  if (!fs.mounted()) {
    std::cout << "note: " << fs.why() << "; the full-disk test is skipped\n";
    GTEST_SKIP() << fs.why();
  }
  const std::string base = fs.path() + "/F";
  struct Setting {
    const char* name;
    OpenMode mode;
    bool held;
  };
  for (Setting setting : {Setting{"single-user", OpenMode::kSingleUser, false},
                          Setting{"shared", OpenMode::kShared, false},
                          Setting{"single-user, writes held", OpenMode::kSingleUser, true}}) {
    const OpenMode mode = setting.mode;
    for (uint64_t room : {0, 4096, 16384, 65536, 262144}) {
      const std::string label =
          std::string(setting.name) + ", " + std::to_string(room / 1024) + " KiB free";
      std::string error;
      ASSERT_EQ(KeyedFile::create(base, encodeSpec(testing::twoKeySpec(true)), error), kOk);
      std::set<std::string> kept;
      {
        auto file = testing::openOrDie(base, mode);
        for (int i = 0; i < 50; ++i) {
          ASSERT_EQ(file->insert(numbered(i)), kOk);
          kept.insert(numbered(i));
        }
      }
      std::filesystem::remove(base + ".IDX-lock");  // the lock file is made again at open
      fs.leave(room);
      int status = 0;
      std::set<std::string> before = kept;
      if (auto file = KeyedFile::open(base, mode, status, error)) {
        if (setting.held) file->holdWrites();
        for (int i = 50; i < 200000; ++i) {
          status = file->insert(numbered(i));
          if (status != kOk) break;
          kept.insert(numbered(i));
        }
        if (setting.held && status == kOk) status = file->flush();
        EXPECT_EQ(status, kNoSpace) << label;
        error = file->lastError();
        // Records rewritten in place, their keys kept: done, or refused for want of index
        // space with nothing changed.
        for (int i = 0; i < 30 && !setting.held; ++i) {
          std::string got;
          ASSERT_EQ(file->getEqual(0, numbered(i), got), kOk) << label << " " << i;
          std::string changed = got;
          changed[30] = 'u';
          const int rewritten = file->update(changed);
          if (rewritten == kNoSpace) break;
          ASSERT_EQ(rewritten, kOk) << label << " " << i;
          kept.erase(got);
          kept.insert(changed);
        }
      } else {
        EXPECT_EQ(status, kNoSpace) << label << ": " << error;
      }
      EXPECT_NE(error.find(fs.path() + "/F."), std::string::npos) << label << ": " << error;
      EXPECT_NE(error.find("No space left on device"), std::string::npos) << label << ": " << error;
      fs.makeRoom();
      std::set<std::string> found;
      if (auto file = KeyedFile::open(base, mode, status, error)) {
        std::string record;
        for (int s = file->getFirst(0, record); s == kOk; s = file->getNext(0, record))
          found.insert(record);
      } else {
        ADD_FAILURE() << label << ": the pair cannot be opened again: " << error;
      }
      if (setting.held) {
        // Records held in memory when the disk filled may be gone; nothing else is.
        EXPECT_TRUE(std::includes(kept.begin(), kept.end(), found.begin(), found.end())) << label;
        EXPECT_TRUE(std::includes(found.begin(), found.end(), before.begin(), before.end()))
            << label;
        kept = found;
      } else {
        EXPECT_EQ(found, kept) << label;
      }
      EXPECT_EQ(KeyedFile::check(base, error), kOk) << label << ": " << error;
      std::cout << label << ": " << kept.size() - 50
                << " records inserted before the disk was full\n";
    }
  }
}

}  // namespace
}  // namespace koral::rt
