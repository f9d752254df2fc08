// The commit cut off at random points: after the next program's start-up completes it,
// every live file holds either the old or the new contents, all of them alike, and no
// live file is ever missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/replace.h"
#include "programs/invclos/invclos.h"

namespace koral::invclos {
namespace {

// Pairs of live name and working name. A keyed row stands for two files and a plain row for one,
// so the six rows give 11 pairs.
std::vector<std::pair<std::string, std::string>> liveAndWorkingFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const Replacement& row : commitRows()) {
    if (row.keyedPair) {
      for (const char* ext : {".DAT", ".IDX"})
        files.emplace_back(row.destination + ext, row.source + ext);
    } else {
      files.emplace_back(row.destination, row.source);
    }
  }
  return files;
}

// A file that cannot be opened gives a text that matches neither the old nor the new contents, so
// the caller's comparison fails on it.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommitTest, CutOffAnywhereEndsAllOldOrAllNew) {
  char templ[] = "/tmp/koral-commit-XXXXXX";
  std::string dir = std::string(::mkdtemp(templ)) + "/";
  // The fixed seed repeats the same series of delays, up to 40 milliseconds each; where in the
  // commit a kill lands still depends on the machine.
  std::mt19937 random(20250307);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 150; ++round) {
    // Files left by the round before would blur the result, so each round starts from a full set
    // of old and working files.
    std::system(("rm -f " + dir + "*").c_str());
    for (const auto& [live, working] : liveAndWorkingFiles()) {
      std::ofstream(dir + live) << "old " << live;
      std::ofstream(dir + working) << "new " << live;
    }
    // The commit runs in a process of its own, so that SIGKILL stops it without destructors or
    // other clean-up, as a power cut would.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplacementResult result;
      std::string error;
      bool ok = replaceLiveFiles(dir, commitRows(), result, error);
      ::_exit(ok ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(random() % 40000));
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone before the recovery touches the same files.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string error;
    ASSERT_TRUE(completeInterruptedReplacement(dir, error)) << error;
    int oldCount = 0, newCount = 0;
    for (const auto& [live, working] : liveAndWorkingFiles()) {
      std::string text = readText(dir + live);
      if (text == "old " + live)
        ++oldCount;
      else if (text == "new " + live)
        ++newCount;
      else
        ADD_FAILURE() << "round " << round << ": " << live << " holds " << text;
    }
    int total = static_cast<int>(liveAndWorkingFiles().size());
    // With 11 files, 5 old and 6 new would be a half-done commit; only 11 of one kind passes.
    EXPECT_TRUE(oldCount == total || newCount == total)
        << "round " << round << ": " << oldCount << " old, " << newCount << " new";
    if (oldCount == total) ++sawOld;
    if (newCount == total) ++sawNew;
  }
  std::system(("rm -rf " + dir).c_str());
  // If no round reached the new contents, every kill came too early and the test would prove
  // little.
  EXPECT_GT(sawNew, 0);
}

TEST(CommitTest, RowWithoutWorkingFilesIsSkipped) {
  char templ[] = "/tmp/koral-commit-XXXXXX";
  std::string dir = std::string(::mkdtemp(templ)) + "/";
  for (const auto& [live, working] : liveAndWorkingFiles()) {
    std::ofstream(dir + live) << "old " << live;
    // PB2GL gets neither working file, while ARCHARG gets its .DAT but not its .IDX. Both rows
    // must be skipped whole.
    if (live.rfind("PB2GL.", 0) != 0 && live != "ARCHARG.IDX")
      std::ofstream(dir + working) << "new " << live;
  }
  ReplacementResult result;
  std::string error;
  ASSERT_TRUE(replaceLiveFiles(dir, commitRows(), result, error)) << error;
  for (const auto& [live, working] : liveAndWorkingFiles()) {
    // ARCHARG.DAT must stay old although its working file exists, since a new .DAT beside an old
    // .IDX would not match.
    bool kept = live.rfind("PB2GL.", 0) == 0 || live.rfind("ARCHARG.", 0) == 0;
    EXPECT_EQ(readText(dir + live), (kept ? "old " : "new ") + live) << live;
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace koral::invclos
