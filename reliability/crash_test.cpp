// Crash at any point: each program of the billing run and the month-end close is killed
// (SIGKILL) at seeded moments spread over its uninterrupted run, the next program is started
// on the same data, and then every live file must be wholly as before or wholly as after
// the run, the indexes must match their data, and a billing re-run from INVSETUP must give
// what it gives on the uninterrupted state. KORAL_CRASH_POINTS sets the kill points per
// program (default 25), KORAL_CRASH_SEED the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <random>
#include <set>

#include "reliability/billing_runs.h"
#include "reliability/live_files.h"

namespace koral::reliability {
namespace {

int envNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct CrashCase {
  std::string label;
  Step step;
  std::set<std::string> scratch;  // besides the shared scratch files
  bool changesLiveFiles = true;
};

class CrashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveBuiltPrograms(
            {"INVSETUP", "VORCOPY2", "INVBUILD", "INVCLOS", "MONSTART", "MONCLOSE", "KORMENU"}))
      return;
    runs_ = new BillingRuns;
    try {
      prepareStates();
    } catch (const std::exception& e) {
      setUpError_ = e.what();  // reported by every test, never taken for a skip
    }
  }
  static void prepareStates() {
    const Workbench& w = runs_->scratch();
    uint32_t seed = static_cast<uint32_t>(envNumber("KORAL_CRASH_SEED", 12));
    // Each state is a data directory: the agency, then one program after another.
    runs_->makeAgency(w.dir("agency"), seed);
    copyDirectory(w.dir("agency"), w.dir("set-up"));
    setUpFields_ = runs_->runToEnd(w.dir("set-up"), runs_->invsetup());
    copyDirectory(w.dir("set-up"), w.dir("copied"));
    copyFields_ = runs_->runToEnd(w.dir("copied"), runs_->vorcopy(setUpFields_));
    copyDirectory(w.dir("copied"), w.dir("built"));
    runs_->runToEnd(w.dir("built"), runs_->invbuild(copyFields_));
    copyDirectory(w.dir("built"), w.dir("committed"));
    runs_->runToEnd(w.dir("committed"), runs_->invclos());
    copyDirectory(w.dir("committed"), w.dir("month-end"));
    runs_->runToEnd(w.dir("month-end"), runs_->monthEndChecks());
    runs_->runToEnd(w.dir("month-end"), runs_->monstart());
  }
  static void TearDownTestSuite() {
    delete runs_;
    runs_ = nullptr;
  }
  void SetUp() override {
    if (!runs_) GTEST_SKIP() << "programs not built";
    if (!setUpError_.empty()) FAIL() << "the runs before the crash failed: " << setUpError_;
  }

  const std::map<std::string, std::string>& reference(const std::string& key,
                                                      const std::string& dir) {
    auto it = references_.find(key);
    if (it == references_.end()) it = references_.emplace(key, runs_->rerunBilling(dir)).first;
    return it->second;
  }

  // Kills the case's program at `points` seeded moments, each on a fresh copy of `before`.
  void crash(const CrashCase& c, const std::string& beforeName) {
    const Workbench& w = runs_->scratch();
    const std::string before = w.dir(beforeName);
    const std::string after = w.dir(c.label + "-after");
    copyDirectory(before, after);
    double duration = 0;
    for (int i = 0; i < 2; ++i) {
      copyDirectory(before, after);
      Outcome o = runs_->runStep(after, c.step);
      ASSERT_EQ(o.status, 0) << o.out;
      duration = std::max(duration, o.seconds);
    }
    const LiveFiles live(w, before, after, c.scratch);
    if (c.changesLiveFiles) {
      EXPECT_GT(live.changed(), 0) << c.label << ": the run changes no live file";
    }

    std::mt19937 random(static_cast<uint32_t>(envNumber("KORAL_CRASH_SEED", 12)) +
                        static_cast<uint32_t>(std::hash<std::string>()(c.label)));
    std::uniform_real_distribution<double> moment(0.0, 1.05);
    const int points = envNumber("KORAL_CRASH_POINTS", 25);
    const std::string work = w.dir(c.label + "-killed");
    const std::string ref = w.dir(c.label + "-reference");
    int killed = 0, survived = 0;
    std::map<std::string, int> mixes;
    for (int point = 0; point < points; ++point) {
      double at = moment(random) * duration;
      copyDirectory(before, work);
      Outcome o = runs_->runStep(work, c.step, at);
      killed += o.killed;
      std::string where =
          c.label + " killed at " + std::to_string(at) + "s of " + std::to_string(duration) + "s";
      Outcome next = runs_->startNextProgram(work);
      ASSERT_TRUE(next.status == 0 || next.status == 3)
          << where << ": the next program did not start\n"
          << next.out;
      std::vector<std::string> half;
      const std::string mix = live.mix(work, half);
      for (const auto& f : half) ADD_FAILURE() << where << ": " << f << " is half changed";
      const bool whole = half.empty();
      // Opening a file rebuilds an index that the kill left behind its data.
      for (const auto& f : keyedFiles(work))
        if (std::find(live.names().begin(), live.names().end(), f) == live.names().end())
          w.dump(work, f);
      std::string checked;
      EXPECT_TRUE(w.check(work, &checked)) << where << ": " << checked;
      if (!whole) continue;
      ++mixes[mix];
      if (!references_.count(c.label + mix)) live.makeMixed(mix, ref);
      const auto& expected = reference(c.label + mix, ref);
      auto again = runs_->rerunBilling(work);
      bool same = true;
      for (const auto& [file, text] : expected) {
        EXPECT_EQ(again[file], text) << where << ": re-run differs in " << file;
        same = same && again[file] == text;
      }
      survived += same && !::testing::Test::HasFailure();
    }
    std::string mixText;
    for (const auto& [m, n] : mixes)
      mixText += " " + (m.empty() ? "-" : m) + "x" + std::to_string(n);
    std::cout << c.label << ": " << points << " kill points (" << killed << " killed mid-run), "
              << survived << " survived; states seen:" << mixText << "; uninterrupted run "
              << duration << "s\n";
    EXPECT_EQ(survived, points);
  }

  static BillingRuns* runs_;
  static std::vector<std::string> setUpFields_, copyFields_;
  static std::string setUpError_;
  std::map<std::string, std::map<std::string, std::string>> references_;
};

BillingRuns* CrashTest::runs_ = nullptr;
std::vector<std::string> CrashTest::setUpFields_, CrashTest::copyFields_;
std::string CrashTest::setUpError_;

// The copy writes working files only.
TEST_F(CrashTest, Vorcopy2) {
  crash({"VORCOPY2", runs_->vorcopy(setUpFields_), {}, false}, "set-up");
}

// The build's invoice detail and billing list are made anew by every build.
TEST_F(CrashTest, InvbuildOnWorkingCopies) {
  crash({"INVBUILD", runs_->invbuild(copyFields_), {"PBINVDET", "PBBILL"}}, "copied");
}

TEST_F(CrashTest, InvclosCommit) { crash({"INVCLOS", runs_->invclos(), {}}, "built"); }

TEST_F(CrashTest, MoncloseAuto) { crash({"MONCLOSE", runs_->monclose(), {}}, "month-end"); }

}  // namespace
}  // namespace koral::reliability
