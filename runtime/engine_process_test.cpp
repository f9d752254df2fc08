// The keyed-file engine across processes: two writers on one shared pair, and a
// writer killed in the middle of a batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "runtime/engine_test_util.h"
#include "runtime/keyed_engine.h"

namespace koral::rt {
namespace {

using testing::recordOf;

// The number is zero-padded by dropping the leading 1: who 'C' and i 7 give n "10007", so the text
// is "C0007xyz10007". Four digits keep the texts of one writer distinct for i below 10000.
std::string tagged(char who, int i) {
  std::string n = std::to_string(10000 + i);
  return recordOf(std::string(1, who) + n.substr(1) + "xyz" + n);
}

// Inserts count records tagged who, reading back through the other's key as it goes.
int insertMany(const std::string& base, char who, int count) {
  // Each step that can fail has its own return code, 10 to 13, because the child can report to the
  // parent only through its exit status.
  int status = 0;
  std::string error, record;
  auto file = KeyedFile::open(base, OpenMode::kShared, status, error);
  if (!file) return 10;
  for (int i = 0; i < count; ++i) {
    if (file->insert(tagged(who, i)) != kOk) return 11;
    if (file->getEqual(0, tagged(who, i), record) != kOk || record != tagged(who, i)) return 12;
    // The first record by key 1 may belong to either writer, so only the status is checked, not
    // the content.
    int s = file->getFirst(1, record);
    if (s != kOk) return 13;
  }
  return 0;
}

TEST(EngineProcesses, TwoWritersShareOnePair) {
  testing::ScratchDir dir;
  std::string error;
  ASSERT_EQ(KeyedFile::create(dir.base("S"), encodeSpec(testing::twoKeySpec(true)), error), kOk);
  constexpr int kEach = 300;
  // No KeyedFile is held at the fork, so each process opens the pair for itself; an LMDB
  // environment must not be carried across fork.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips destructors and exit handlers, so the child's copy of dir is not torn down while
  // the parent still works there.
  if (child == 0) _exit(insertMany(dir.base("S"), 'C', kEach));
  // The parent inserts before it waits, which lets the two writers overlap.
  int mine = insertMany(dir.base("S"), 'P', kEach);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  EXPECT_EQ(mine, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(KeyedFile::check(dir.base("S"), error), kOk) << error;
  auto file = testing::openOrDie(dir.base("S"), OpenMode::kShared);
  EXPECT_EQ(file->recordCount(), 2u * kEach);
  std::set<std::string> seen;
  std::string record;
  for (int s = file->getFirst(0, record); s == kOk; s = file->getNext(0, record)) {
    // A failed insert into seen means the walk returned a record twice; the loop after it catches
    // records that were lost.
    EXPECT_TRUE(seen.insert(record).second) << record;
  }
  for (char who : {'C', 'P'})
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen.count(tagged(who, i)), 1u) << who << i;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records a data file holds, free slots left out.
std::multiset<std::string> recordsIn(const std::string& data) {
  std::multiset<std::string> out;
  // A tail shorter than a slot is ignored: with 41 bytes, the slot at 0 is read and the loop stops
  // at 32.
  for (size_t at = 0; at + 32 <= data.size(); at += 32) {
    std::string r = data.substr(at, 32);
    if (r != std::string(32, '\0')) out.insert(r);
  }
  return out;
}

struct CrashCase {
  const char* label;
  bool kill;      // SIGKILL from outside, else the writer calls _exit itself
  bool cutShort;  // the kill came inside the write of a record: the file ends in part of one
};

class EngineCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(EngineCrash, IndexBehindItsDataIsRebuiltAtOpen) {
  testing::ScratchDir dir;
  const std::string base = dir.base("C");
  std::string error;
  ASSERT_EQ(KeyedFile::create(base, encodeSpec(testing::twoKeySpec(true)), error), kOk);
  {
    // The inner scope closes this session before the fork, so the child starts from 50 finished
    // records.
    auto file = testing::openOrDie(base, OpenMode::kSingleUser);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(file->insert(tagged('A', i)), kOk);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    auto file = KeyedFile::open(base, OpenMode::kSingleUser, status, error);
    if (!file) _exit(1);
    std::string record;
    for (int i = 0; i < 20; ++i) {  // changes inside the batch: removes and updates too
      if (file->getEqual(0, tagged('A', i), record) != kOk) _exit(2);
      // Odd records are removed and even ones updated, so 40 of the 50 remain, ten of them tagged
      // U. Any nonzero status counts as failure.
      if (i % 2 ? file->remove() : file->update(tagged('U', i))) _exit(3);
    }
    for (int i = 0;; ++i) {
      if (file->insert(tagged('B', i)) != kOk) _exit(4);
      if (i == 3000) {
        // _exit leaves the session unclosed. In the kill cases the loop keeps inserting after the
        // signal, so SIGKILL lands at an arbitrary point.
        if (!GetParam().kill) _exit(0);
        if (write(ready[1], "r", 1) != 1) _exit(5);
      }
    }
  }
  // With the parent's write end closed, the read below gets end of file, instead of blocking
  // forever, if the child dies early.
  close(ready[1]);
  char byte = 0;
  if (GetParam().kill) {
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
  }
  close(ready[0]);
  int wstatus = 0;
  // The data may be read only once the child is gone, since a kill takes effect asynchronously.
  waitpid(child, &wstatus, 0);
  if (!GetParam().kill) {
    ASSERT_EQ(WEXITSTATUS(wstatus), 0);
  }
  // Taken before the fragment is added, so the later comparison expects those 9 bytes to be gone
  // after the open.
  std::string data = readBytes(base + ".DAT");
  if (GetParam().cutShort) {
    std::ofstream(base + ".DAT", std::ios::binary | std::ios::app)
        << recordOf("Bpart").substr(0, 9);
  }
  auto file = testing::openOrDie(base, OpenMode::kSingleUser);
  EXPECT_EQ(readBytes(base + ".DAT"), data) << "the data is never rewritten, a short record goes";
  std::multiset<std::string> indexed;
  std::string record;
  // Walking key 1 lists what the rebuilt index reaches, to be compared with the slots read
  // straight from the data.
  for (int s = file->getFirst(1, record); s == kOk; s = file->getNext(1, record))
    indexed.insert(record);
  EXPECT_EQ(indexed, recordsIn(data));
  // At least 3001 B records were inserted before the end, so this rules out two sides that agree
  // only because both lost data.
  EXPECT_GT(indexed.size(), 3000u);
  EXPECT_EQ(file->recordCount(), indexed.size());
  file.reset();
  EXPECT_EQ(KeyedFile::check(base, error), kOk) << error;
}

INSTANTIATE_TEST_SUITE_P(Ways, EngineCrash,
                         ::testing::Values(CrashCase{"exit", false, false},
                                           CrashCase{"kill", true, false},
                                           CrashCase{"killInsideAWrite", true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace koral::rt
