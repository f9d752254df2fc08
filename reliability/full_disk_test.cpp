// A full disk through a billing run and a month-end: the data directory sits on a small
// tmpfs that a filler file leaves only so much room on, at several levels between none
// and what the run needs. Each run must end through the error trap's paths (never by a
// signal) with the disk-full error naming the file, leave every live file wholly as
// before or as after it, and, once there is room again, check clean and give on a re-run
// what a re-run of the same state gives on a roomy disk. Mounting needs root (CI runs as
// root); anywhere else the test is skipped with a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "reliability/billing_runs.h"
#include "reliability/live_files.h"
#include "testing/tmpfs.h"

namespace koral::reliability {
namespace {

using Results = std::map<std::string, std::string>;

// One stage: the run itself (its outcomes, the screens going to the given file) and the
// dumps of what it produces.
struct Stage {
  const char* label;
  std::function<std::vector<Outcome>(const std::string& dir, const std::string& screens)> run;
  std::function<Results(const std::string& dir)> results;
  std::set<std::string> scratch;  // files the stage makes anew or may drop when it fails
};

// The first report of the full disk: the error trap's disk-full error ("INVBUILD: error
// 61: The disk is full. File PBGLJRLN") or the copy program's refusal (its screen rows
// joined), shortened to who said it and of which file; empty when there is none.
std::string diskFullReport(const std::string& said) {
  std::string text;
  for (char c : said)
    if ((c != '\n' && c != ' ') || (!text.empty() && text.back() != ' '))
      text += c == '\n' ? ' ' : c;
  const std::string trap = ": error 61: The disk is full. File ";
  const std::string copy = "The billing files cannot be copied: copying ";
  size_t at = text.find(trap);
  if (at != std::string::npos) {
    size_t from = text.rfind(' ', at) == std::string::npos ? 0 : text.rfind(' ', at) + 1;
    size_t end = text.find(' ', at + trap.size());
    return text.substr(from, at - from) + ", file " +
           text.substr(at + trap.size(), end - at - trap.size());
  }
  at = text.find(copy);
  if (at != std::string::npos && text.find("No space left on device", at) != std::string::npos)
    return "VORCOPY2, copying " +
           text.substr(at + copy.size(), text.find(' ', at + copy.size()) - at - copy.size());
  return "";
}

class FullDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveBuiltPrograms({"INVSETUP", "VORCOPY2", "INVBUILD", "INVCLOS", "MONCLOSE", "MONSTART",
                            "VORREIDX", "KORMENU"}))
      return;
    fs_ = std::make_unique<testing::Tmpfs>(uint64_t{24} << 20);
    if (!fs_->mounted()) {
      skip_ = "the full-disk runs need a tmpfs (" + fs_->why() + ")";
      fs_.reset();
      return;
    }
    runs_ = new BillingRuns;
    const Workbench& w = runs_->scratch();
    runs_->makeAgency(w.dir("agency"), 7);
    copyDirectory(w.dir("agency"), w.dir("billed"));
    runs_->billingRun(w.dir("billed"));
    copyDirectory(w.dir("billed"), w.dir("closed"));
    runs_->monthEnd(w.dir("closed"));
  }
  static void TearDownTestSuite() {
    delete runs_;
    runs_ = nullptr;
    fs_.reset();
  }
  void SetUp() override {
    if (!skip_.empty()) {
      std::cout << "note: " << skip_ << "; skipped\n";
      GTEST_SKIP() << skip_;
    }
    if (!runs_) GTEST_SKIP() << "programs not built";
  }

  // The most the stage takes of the disk beyond its data directory, sampled as it runs.
  uint64_t peakNeed(const Stage& stage, const std::string& before, const std::string& work) {
    copyDirectory(before, work);
    const uint64_t start = fs_->used();
    std::atomic<bool> done{false};
    uint64_t peak = start;
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, fs_->used());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    stage.run(work, runs_->scratch().dir("screens.log"));
    done = true;
    sampler.join();
    return peak - start;
  }

  // Runs the stage from `beforeName` with too little room at several levels.
  void fillAndRun(const Stage& stage, const std::string& beforeName, const std::string& afterName) {
    const Workbench& w = runs_->scratch();
    const std::string before = w.dir(beforeName), after = w.dir(afterName);
    const std::string work = fs_->path() + "/data", ref = w.dir(std::string(stage.label) + "-ref");
    const std::string screens = w.dir(std::string(stage.label) + "-screens.log");
    const LiveFiles live(w, before, after, stage.scratch);
    ASSERT_GT(live.changed(), 0) << stage.label;
    const Results roomy = stage.results(after);
    const uint64_t need = peakNeed(stage, before, work);
    std::map<std::string, Results> references;
    int failed = 0;
    for (double share : {0.0, 0.02, 0.1, 0.25, 0.45, 0.7, 0.95, 2.0}) {
      const uint64_t room = static_cast<uint64_t>(share * static_cast<double>(need)) / 4096 * 4096;
      const std::string where = std::string(stage.label) + " with " + std::to_string(room / 1024) +
                                " KiB free of " + std::to_string(need / 1024) + " KiB it takes";
      copyDirectory(before, work);
      ::unlink(screens.c_str());
      fs_->leave(room);
      std::string said;
      for (const Outcome& o : stage.run(work, screens)) {
        EXPECT_LT(o.status, 128) << where << ": ended by a signal\n" << o.out;
        said += o.out;
      }
      said += readFile(screens);
      fs_->makeRoom();
      const bool completed = stage.results(work) == roomy;
      const std::string report = diskFullReport(said);
      if (!completed) {
        ++failed;
        EXPECT_FALSE(report.empty()) << where << ": no disk-full error reported\n" << said;
      }
      runs_->startNextProgram(work);
      std::vector<std::string> half;
      const std::string mix = live.mix(work, half);
      for (const auto& f : half)
        ADD_FAILURE() << where << ": " << f
                      << " is half changed: " << w.dump(work, f).substr(0, 300);
      std::string checked;
      EXPECT_TRUE(w.check(work, &checked)) << where << ": " << checked;
      if (!half.empty()) continue;
      if (!references.count(mix)) {
        live.makeMixed(mix, ref);
        stage.run(ref, w.dir("screens.log"));
        references[mix] = stage.results(ref);
      }
      stage.run(work, w.dir("screens.log"));
      const Results again = stage.results(work);
      for (const auto& [file, text] : references[mix])
        EXPECT_EQ(again.at(file), text) << where << ": the re-run differs in " << file;
      std::cout << where << ": " << (completed ? "completed" : "stopped by " + report)
                << "; live files as after: " << live.asAfter(mix) << '\n';
    }
    EXPECT_GE(failed, 3) << stage.label << ": too few runs met a full disk";
  }

  static BillingRuns* runs_;
  static std::unique_ptr<testing::Tmpfs> fs_;
  static std::string skip_;
};

BillingRuns* FullDisk::runs_ = nullptr;
std::unique_ptr<testing::Tmpfs> FullDisk::fs_;
std::string FullDisk::skip_;

TEST_F(FullDisk, BillingRun) {
  Stage billing{"billing run",
                [](const std::string& dir, const std::string& screens) {
                  return runs_->billingRun(dir, {"--screen", screens});
                },
                [](const std::string& dir) { return runs_->billingResults(dir); },
                // Every build makes its invoice detail and billing list anew.
                {"PBINVDET", "PBBILL"}};
  fillAndRun(billing, "agency", "billed");
}

TEST_F(FullDisk, MonthEnd) {
  Stage monthEnd{"month-end",
                 [](const std::string& dir, const std::string& screens) {
                   return std::vector<Outcome>{runs_->monthEnd(dir, {"--screen", screens})};
                 },
                 [](const std::string& dir) { return runs_->monthEndResults(dir); },
                 // A month-end that stops deletes the interface file with its working files;
                 // it starts only with that file empty, and the next one makes it anew.
                 {"PBTRINT"}};
  fillAndRun(monthEnd, "billed", "closed");
}

}  // namespace
}  // namespace koral::reliability
