// Garbage in record fields through the billing build and the month-end: for several
// seeds a data directory holds the sample agency with junk in its numeric, date, code
// and text fields; the print preview, the billing run, the month-end close and a
// mid-month run go through the real programs and their chains as from the menu. No run
// may end by a signal, outlast its time limit or leave a sanitizer report, and the
// indexes match their data afterwards. KORAL_GARBAGE_SEEDS sets the number of seeds
// (CI: 3), KORAL_GARBAGE_SEED the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "reliability/garbage_agency.h"
#include "reliability/harness.h"
#include "reliability/menu_runs.h"
#include "tools/koral/agency/sample.h"

namespace koral::reliability {
namespace {

namespace fs = std::filesystem;

constexpr double kTimeLimit = 60;  // seconds per run; a run that outlasts it hangs
const char kPad[] = "{ENTER}{ENTER}Y{ENTER}N{ENTER}{ENTER}{ENTER}{ENTER}Y{ENTER}{ENTER}";

const MenuRun kRuns[] = {kPreviewRun, kBillingRun, kMonthEndRun, kMidMonthRun};

const std::vector<std::string> kPrograms = {
    "VORROPTS", "INVSETUP", "VORCOPY2", "INVBUILD", "INVCLOS",  "FORMPR",
    "MONSTART", "MONISSUE", "MONADVQT", "MONEMPTM", "MONACCTG", "MONACCRL",
    "MONLEDGR", "MONCLOSE", "VORREIDX", "XMODPOST", "VORDISPL"};

int envNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The sanitizer reports of a run: the address sanitizer's log files written so far, and
// what the undefined-behaviour checks print on standard error beside the address checks.
std::string sanitizerReports(const std::string& dir, const std::string& out) {
  std::string all;
  for (const auto& e : fs::directory_iterator(dir))
    all += e.path().filename().string() + ":\n" + readFile(e.path().string()) + "\n";
  for (const char* mark : {"runtime error:", "Sanitizer"})
    if (out.find(mark) != std::string::npos) all += out;
  return all;
}

TEST(GarbageFields, BillingAndMonthEndSurviveGarbage) {
  if (!haveBuiltPrograms(kPrograms)) GTEST_SKIP() << "programs not built";
  Workbench bench(kPrograms, {"KORMENU"});
  const std::string reports = bench.dir("sanitizer");
  fs::create_directory(reports);
  const std::vector<std::string> sanitizers = {
      "ASAN_OPTIONS=log_path=" + reports + "/asan:halt_on_error=1",
      "UBSAN_OPTIONS=log_path=" + reports + "/ubsan:halt_on_error=1:print_stacktrace=1"};
  const int seeds = envNumber("KORAL_GARBAGE_SEEDS", 3);
  const int first = envNumber("KORAL_GARBAGE_SEED", 1);
  const double shares[] = {0.15, 0.4, 0.8};
  std::set<std::string> reached;
  int runs = 0;
  for (int seed = first; seed < first + seeds; ++seed) {
    const double share = shares[seed % 3];
    const std::string dir = bench.dir("seed" + std::to_string(seed));
    Outcome init = bench.koral({"init", dir}, sanitizers);
    ASSERT_EQ(init.status, 0) << init.out;
    std::string error;
    ASSERT_TRUE(agency::writeAgency(dir, garbageAgency(seed, share), error)) << error;
    for (const MenuRun& r : kRuns) {
      std::vector<std::string> env = sanitizers;
      env.push_back(std::string("KORAL_CLOCK=") + r.clock);
      env.push_back("KORAL_PRINTER=" + bench.dir("printer.txt"));
      Outcome o = bench.run(dir, "VORROPTS", menuRunArguments(r, kPad), env, kTimeLimit);
      ++runs;
      std::string chain = chainOf(o.out);
      std::istringstream names(chain);
      for (std::string n; names >> n;) reached.insert(n);
      std::string where = "seed " + std::to_string(seed) + " " + r.label + " (chain " + chain + ")";
      EXPECT_FALSE(o.killed) << where << ": still running after " << kTimeLimit << " s";
      EXPECT_LT(o.status, 128) << where << ": ended by signal " << o.status - 128 << "\n" << o.out;
      std::string found = sanitizerReports(reports, o.out);
      EXPECT_TRUE(found.empty()) << where << ": sanitizer report\n" << found << o.out;
      if (!found.empty()) return;
      if (std::getenv("KORAL_GARBAGE_VERBOSE"))
        std::cout << where << " status " << o.status << "\n";
    }
    std::string checked;
    EXPECT_TRUE(bench.check(dir, &checked)) << "seed " << seed << ": " << checked;
  }
  std::string all;
  for (const auto& n : reached) all += " " + n;
  std::cout << runs << " menu runs over " << seeds << " seeds; programs reached:" << all << "\n";
}

}  // namespace
}  // namespace koral::reliability
