/*
 * Checks that replacing live files by working copies leaves each live file or pair wholly old or
 * wholly new, also when the process is killed or a reader opens the pair meanwhile. The fixture
 * gives each test its own directory, where short texts stand in for file contents, so that reading
 * a file back tells which version it is. Two tests write a journal by hand to imitate a crash, and
 * two fork a child that does the replacing. The last test uses real keyed files, because reading
 * them in key order shows an index that does not belong to its data.
 */
#include "common/replace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "runtime/engine_test_util.h"
#include "runtime/keyed_engine.h"

namespace koral {
namespace {

namespace fs = std::filesystem;

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("replace-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run with the same process id would otherwise mix its files
    // into this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The trailing slash is needed because replaceLiveFiles joins the data path and the file names
    // directly.
    path_ = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path_ + name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(path_ + name, std::ios::binary);
    // The marker tells a file that is gone from one that is empty.
    if (!in) return "<missing>";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void liveAndWorking() {
    write("PBMASTER.DAT", "old-dat");
    write("PBMASTER.IDX", "old-idx");
    write("PBMASTN.DAT", "new-dat");
    write("PBMASTN.IDX", "new-idx");
    write("PRPOST.DAT", "old-post");
    write("PRPOSTN.DAT", "new-post");
  }
  // One row of each kind: the pair is named without extension, the single file with it.
  std::vector<Replacement> rows() {
    return {{"PBMASTN", "PBMASTER", true}, {"PRPOSTN.DAT", "PRPOST.DAT", false}};
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(ReplaceTest, ReplacesWholePairsAndSingleFiles) {
  liveAndWorking();
  ReplacementResult result;
  std::string error;
  ASSERT_TRUE(replaceLiveFiles(path_, rows(), result, error)) << error;
  EXPECT_EQ(read("PBMASTER.DAT"), "new-dat");
  EXPECT_EQ(read("PBMASTER.IDX"), "new-idx");
  EXPECT_EQ(read("PRPOST.DAT"), "new-post");
  EXPECT_EQ(read("PBMASTN.DAT"), "<missing>");
  EXPECT_EQ(read(kReplaceJournal), "<missing>");
  // Rows are counted, not files: three files were renamed for two rows.
  EXPECT_EQ(result.replaced.size(), 2u);
}

TEST_F(ReplaceTest, HalfAWorkingPairLeavesTheLivePairAlone) {
  liveAndWorking();
  fs::remove(path_ + "PBMASTN.IDX");
  ReplacementResult result;
  std::string error;
  ASSERT_TRUE(replaceLiveFiles(path_, rows(), result, error)) << error;
  EXPECT_EQ(read("PBMASTER.DAT"), "old-dat");
  EXPECT_EQ(read("PBMASTER.IDX"), "old-idx");
  // A skipped row does not stop the others, so the single file is still replaced.
  EXPECT_EQ(read("PRPOST.DAT"), "new-post");
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0], "PBMASTER");
}

// A journal left by a crash after some renames is completed by the next start.
TEST_F(ReplaceTest, InterruptedReplacementIsCompletedOnNextStart) {
  liveAndWorking();
  write(kReplaceJournal,
        "PBMASTN.DAT\tPBMASTER.DAT\nPBMASTN.IDX\tPBMASTER.IDX\nPRPOSTN.DAT\tPRPOST.DAT\nEND\n");
  fs::rename(path_ + "PBMASTN.DAT", path_ + "PBMASTER.DAT");  // the crash came after this
  std::string error;
  ASSERT_TRUE(completeInterruptedReplacement(path_, error)) << error;
  EXPECT_EQ(read("PBMASTER.DAT"), "new-dat");
  EXPECT_EQ(read("PBMASTER.IDX"), "new-idx");
  EXPECT_EQ(read("PRPOST.DAT"), "new-post");
  EXPECT_EQ(read(kReplaceJournal), "<missing>");
}

TEST_F(ReplaceTest, IncompleteJournalMeansNothingWasRenamed) {
  liveAndWorking();
  // The one line is well formed, so only the missing END makes readJournal reject it.
  write(kReplaceJournal, "PBMASTN.DAT\tPBMASTER.DAT\n");
  std::string error;
  ASSERT_TRUE(completeInterruptedReplacement(path_, error));
  EXPECT_EQ(read("PBMASTER.DAT"), "old-dat");
  EXPECT_EQ(read("PBMASTN.DAT"), "new-dat");
  EXPECT_EQ(read(kReplaceJournal), "<missing>");
}

// Kill the replacing process at many points: afterwards (and after the next start's
// completion) every live file is wholly old or wholly new, pairs never mixed.
TEST_F(ReplaceTest, KilledAtAnyPointLeavesPairsWhole) {
  // The fixed seed repeats the same delays in each run, though where the kill lands still depends
  // on scheduling.
  std::mt19937 rng(42);
  for (int round = 0; round < 60; ++round) {
    liveAndWorking();
    pid_t child = ::fork();
    // The child leaves through _exit, so it never runs the fixture's TearDown, which would delete
    // the directory the parent is using.
    if (child == 0) {
      ReplacementResult result;
      std::string error;
      replaceLiveFiles(path_, rows(), result, error);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(rng() % 400));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string error;
    ASSERT_TRUE(completeInterruptedReplacement(path_, error)) << error;
    std::string dat = read("PBMASTER.DAT"), idx = read("PBMASTER.IDX");
    EXPECT_TRUE((dat == "old-dat" && idx == "old-idx") || (dat == "new-dat" && idx == "new-idx"))
        << round << ": " << dat << " / " << idx;
    // The single file is judged apart from the pair, since the promise to keep versions together
    // covers only the two halves of a pair.
    std::string post = read("PRPOST.DAT");
    EXPECT_TRUE(post == "old-post" || post == "new-post") << post;
    // Journals, lock files and working copies left by this round must not reach the next one.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
  }
}

// Two versions of a keyed pair with the same keys, stored in opposite slot orders: an
// index of one over the data of the other reads records out of key order.
void makeVersion(const std::string& base, char mark, bool descending) {
  std::string error;
  ASSERT_EQ(rt::KeyedFile::create(base, rt::encodeSpec(rt::testing::twoKeySpec(true)), error), 0)
      << error;
  auto f = rt::testing::openOrDie(base, rt::OpenMode::kSingleUser);
  for (int i = 0; i < 60; ++i) {
    // Descending stores key 59 first and key 0 last, so the same slot holds different keys in the
    // two versions.
    int n = descending ? 59 - i : i;
    char key[16];
    // For n = 7 and mark A the key is 0007007A: eight characters, well inside the 16 bytes.
    std::snprintf(key, sizeof key, "%04d%03d%c", n, n, mark);
    ASSERT_EQ(f->insert(rt::testing::recordOf(key)), 0);
  }
  ASSERT_EQ(f->flush(), 0);
}

std::string recordsInKeyOrder(const std::string& base) {
  auto f = rt::testing::openOrDie(base, rt::OpenMode::kShared);
  std::string all, record;
  // A status other than 0 ends the loop, whether at the last record or on an error. A read cut
  // short thus gives a text that equals neither version.
  for (int s = f->getFirst(0, record); s == 0; s = f->getNext(0, record)) all += record + "\n";
  return all;
}

// A reader that opens the pair while it is being replaced over and over gets one version
// or the other, never the index of one with the data of the other.
TEST_F(ReplaceTest, PairOpenedDuringReplacementsIsNeverMixed) {
  makeVersion(path_ + "OLDV", 'A', false);
  makeVersion(path_ + "NEWV", 'B', true);
  const std::string versionA = recordsInKeyOrder(path_ + "OLDV");
  const std::string versionB = recordsInKeyOrder(path_ + "NEWV");
  ASSERT_NE(versionA, versionB);
  // The copying itself is not atomic, but this test's reader opens LIVE and never WORK.
  auto stage = [&](const char* from) {
    for (const char* ext : {".DAT", ".IDX"})
      fs::copy_file(path_ + from + ext, path_ + "WORK" + ext, fs::copy_options::overwrite_existing);
  };
  auto replace = [&] {
    ReplacementResult result;
    std::string error;
    return replaceLiveFiles(path_, {{"WORK", "LIVE", true}}, result, error);
  };
  // LIVE must exist before the child starts, as the parent begins reading at once.
  stage("OLDV");
  ASSERT_TRUE(replace());
  pid_t child = ::fork();
  if (child == 0) {
    for (int round = 1; round <= 400; ++round) {
      // LIVE holds OLDV at the start, so odd rounds bring NEWV and each round really changes the
      // version.
      stage(round % 2 ? "NEWV" : "OLDV");
      if (!replace()) ::_exit(1);
    }
    ::_exit(0);
  }
  int reads = 0, mixed = 0, status = 0;
  // With WNOHANG waitpid returns 0 while the child still runs, so the parent reads for as long as
  // replacements go on.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    std::string seen = recordsInKeyOrder(path_ + "LIVE");
    std::string error;
    if ((seen != versionA && seen != versionB) || rt::KeyedFile::check(path_ + "LIVE", error) != 0)
      ++mixed;
    ++reads;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Without enough reads beside the replacements, a count of 0 mixed pairs would prove nothing.
  EXPECT_GT(reads, 10);
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  std::cout << reads << " reads beside 400 replacements\n";
}

}  // namespace
}  // namespace koral
