// One run at a time on a data directory, end to end on the sample agency with the real
// programs and chains: two billing runs started close together, a preview, a month-end
// and a load against a run that holds the directory (held at a program's start, so that
// nothing depends on timing), readers beside a commit, and a holder killed with SIGKILL.
// The one that comes second changes nothing and says who holds the directory; the data
// end as one uninterrupted run leaves them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "reliability/harness.h"
#include "reliability/menu_runs.h"

namespace koral::reliability {
namespace {

// The programs of the runs; the menu ends a chain under koral run.
const std::vector<std::string> kPrograms = {
    "KORMENU",  "VORROPTS", "INVSETUP", "VORCOPY2", "INVBUILD", "INVCLOS",
    "FORMPR",   "MONCLOSE", "MONSTART", "MONISSUE", "MONADVQT", "MONEMPTM",
    "MONACCTG", "MONACCRL", "MONLEDGR", "VORREIDX", "XMODPOST", "VORDISPL"};

const MenuRun& kBilling = kBillingRun;
const MenuRun& kPreview = kPreviewRun;
const MenuRun& kMonthEnd = kMonthEndRun;

// The files a billing commit replaces.
const std::vector<std::string> kCommitted = {"PBMASTER", "PB2GL",  "PBGLJRL",
                                             "ARCHARG",  "APXREF", "PRPOST.DAT"};

std::vector<std::string> without(std::vector<std::string> names, const std::string& name) {
  std::erase(names, name);
  return names;
}

std::string chainOf(const Outcome& o) { return reliability::chainOf(o.out); }

class OneRunAtATime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveBuiltPrograms(kPrograms)) return;
    free_ = new Workbench(kPrograms, {});
    billingHeld_ = new Workbench(without(kPrograms, "INVBUILD"), {}, {"INVBUILD"});
    commitHeld_ = new Workbench(without(kPrograms, "INVCLOS"), {}, {"INVCLOS"});
    monthEndHeld_ = new Workbench(without(kPrograms, "MONISSUE"), {}, {"MONISSUE"});
    pristine_ = free_->dir("pristine");
    Outcome made = free_->koral({"demo", "--runs", "0", pristine_});
    if (made.status != 0) setUpError_ = "koral demo: " + made.out;
    billed_ = free_->dir("billed");
    copyDirectory(pristine_, billed_);
    Outcome billing = run(*free_, billed_, kBilling);
    if (chainOf(billing) != menuChain(kBilling)) setUpError_ += "billing run: " + billing.out;
    billingReference_ = free_->dataState(billed_);
    std::string closed = free_->dir("closed");
    copyDirectory(billed_, closed);
    Outcome monthEnd = run(*free_, closed, kMonthEnd);
    if (chainOf(monthEnd) != menuChain(kMonthEnd)) setUpError_ += "month-end: " + monthEnd.out;
    monthEndReference_ = free_->dataState(closed);
  }
  static void TearDownTestSuite() {
    delete free_;
    delete billingHeld_;
    delete commitHeld_;
    delete monthEndHeld_;
  }
  void SetUp() override {
    if (!free_) GTEST_SKIP() << "programs not built";
    ASSERT_TRUE(setUpError_.empty()) << setUpError_;
  }

  static std::vector<std::string> runArgs(const MenuRun& r, const std::string& screens) {
    std::vector<std::string> args = menuRunArguments(r);
    args.insert(args.end(), {"--screen", screens});
    return args;
  }
  // Printer and screen log of a run: beside the data directory, named by `tag`.
  static std::vector<std::string> runEnv(const MenuRun& r, const std::string& dir,
                                         const std::string& tag) {
    return {std::string("KORAL_CLOCK=") + r.clock, "KORAL_PRINTER=" + dir + tag + ".printer"};
  }
  static Outcome run(const Workbench& w, const std::string& dir, const MenuRun& r,
                     const std::string& tag = "") {
    return w.run(dir, "VORROPTS", runArgs(r, dir + tag + ".screens"), runEnv(r, dir, tag));
  }
  static Started start(const Workbench& w, const std::string& dir, const MenuRun& r) {
    return w.startRun(dir, "VORROPTS", runArgs(r, dir + ".screens"), runEnv(r, dir, ""));
  }
  // A fresh copy of a prepared state.
  std::string copyOf(const std::string& state, const std::string& name) const {
    std::string dir = free_->dir(name);
    copyDirectory(state, dir);
    for (const char* tag : {".screens", ".second.screens"}) ::unlink((dir + tag).c_str());
    return dir;
  }

  // The refusal as the one who comes second sees it on standard error.
  static void expectRefused(const Outcome& o, const MenuRun& holder, const std::string& label) {
    EXPECT_EQ(o.status, 4) << label << o.out;
    std::string since = std::string(holder.clock).substr(5, 2) + "-" +
                        std::string(holder.clock).substr(8, 2) + "-24 " +
                        std::string(holder.clock).substr(11, 5);
    std::string words =
        "Another run is using these data files, so this one cannot start now. Running: " +
        std::string(holder.title) + ". Since: " + since + ". From: process ";
    EXPECT_NE(o.out.find(words), std::string::npos) << label << o.out;
    EXPECT_NE(o.out.find("Nothing has been changed. Try again when that run has ended."),
              std::string::npos)
        << label << o.out;
  }

  // Starts `holder` on dir and holds it at the start of `gate`; runs `beside` then, lets the
  // holder go on and expects it to end as it does alone (with `alone` as its data).
  static void whileHeld(const Workbench& w, const std::string& gate, const std::string& dir,
                        const MenuRun& holder, const std::function<void()>& beside,
                        const std::map<std::string, std::string>& alone) {
    w.closeGate(gate);
    Started held = start(w, dir, holder);
    ASSERT_TRUE(w.reachedGate(gate)) << holder.title << " never reached " << gate;
    beside();
    w.openGate(gate);
    Outcome done = w.finish(held);
    EXPECT_EQ(chainOf(done), menuChain(holder)) << done.out;
    EXPECT_EQ(w.dataState(dir), alone) << holder.title;
  }

  static Workbench *free_, *billingHeld_, *commitHeld_, *monthEndHeld_;
  static std::string pristine_, billed_, setUpError_;
  static std::map<std::string, std::string> billingReference_, monthEndReference_;
};

Workbench *OneRunAtATime::free_ = nullptr, *OneRunAtATime::billingHeld_ = nullptr,
          *OneRunAtATime::commitHeld_ = nullptr, *OneRunAtATime::monthEndHeld_ = nullptr;
std::string OneRunAtATime::pristine_, OneRunAtATime::billed_, OneRunAtATime::setUpError_;
std::map<std::string, std::string> OneRunAtATime::billingReference_,
    OneRunAtATime::monthEndReference_;

// Started 0 to 40 ms apart, the two runs race for the lock: exactly one bills, the other
// is refused at once, and the data are those of one uninterrupted run.
TEST_F(OneRunAtATime, TwoBillingRunsStartedTogetherBillOnce) {
  for (int apart : {0, 10, 20, 30, 40}) {
    const std::string label = std::to_string(apart) + " ms apart: ";
    std::string dir = copyOf(pristine_, "twice-" + std::to_string(apart));
    Started first = start(*free_, dir, kBilling);
    std::this_thread::sleep_for(std::chrono::milliseconds(apart));
    Started second = start(*free_, dir, kBilling);
    Outcome a = free_->finish(first), b = free_->finish(second);
    const Outcome& ran = a.status == 0 ? a : b;
    const Outcome& refused = a.status == 0 ? b : a;
    EXPECT_EQ(chainOf(ran), menuChain(kBilling)) << label << ran.out;
    expectRefused(refused, kBilling, label);
    EXPECT_EQ(chainOf(refused), "VORROPTS") << label;
    EXPECT_EQ(free_->dataState(dir), billingReference_) << label;
    std::string checked;
    EXPECT_TRUE(free_->check(dir, &checked)) << label << checked;
  }
}

// A preview asked for while a billing run holds the directory is refused on its options
// screen's way: the screen says who holds it, nothing changes, and the billing run ends
// as it would alone.
TEST_F(OneRunAtATime, PreviewDuringABillingRunIsRefused) {
  std::string dir = copyOf(pristine_, "preview");
  whileHeld(
      *billingHeld_, "INVBUILD", dir, kBilling,
      [&] {
        auto during = billingHeld_->dataState(dir);
        Outcome preview = run(*billingHeld_, dir, kPreview, ".second");
        expectRefused(preview, kBilling, "preview: ");
        EXPECT_EQ(chainOf(preview), "VORROPTS");
        EXPECT_EQ(billingHeld_->dataState(dir), during);
        std::string shown = readFile(dir + ".second.screens");
        for (const char* line :
             {"Another run is using these data files, so this one cannot start now.",
              "   Running:  Bill Clients and Print Invoices", "   Since:    03-29-24 17:00",
              "   From:     process ",
              "Nothing has been changed.  Try again when that run has ended.",
              "Press any key to return to the menu."})
          EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
      },
      billingReference_);
}

// Billing during a month-end, and a month-end during billing: the second is refused (the
// month-end at MONCLOSE's checklist), the first ends as it would alone.
TEST_F(OneRunAtATime, BillingAndMonthEndExcludeEachOther) {
  std::string dir = copyOf(billed_, "billing-during-month-end");
  whileHeld(
      *monthEndHeld_, "MONISSUE", dir, kMonthEnd,
      [&] {
        Outcome billing = run(*monthEndHeld_, dir, kBilling, ".second");
        expectRefused(billing, kMonthEnd, "billing during the month-end: ");
        EXPECT_EQ(chainOf(billing), "VORROPTS");
      },
      monthEndReference_);

  dir = copyOf(pristine_, "month-end-during-billing");
  whileHeld(
      *billingHeld_, "INVBUILD", dir, kBilling,
      [&] {
        Outcome month = run(*billingHeld_, dir, kMonthEnd, ".second");
        expectRefused(month, kBilling, "month-end during billing: ");
        EXPECT_EQ(chainOf(month), "VORROPTS MONCLOSE");
      },
      billingReference_);
}

// A load into the billing master between the copy and the commit would be lost by the
// commit: it is refused, and done again after the run it is kept.
TEST_F(OneRunAtATime, LoadDuringTheBuildIsRefusedAndLosesNothing) {
  std::string dir = copyOf(pristine_, "load");
  std::string master = free_->dump(dir, "PBMASTER");
  std::string entry = master.substr(master.find(':') + 1, 185);
  entry.replace(12, 5, "99999");  // a new entry number of the first job
  writeFile(dir + ".entry", entry + "\n");
  whileHeld(
      *billingHeld_, "INVBUILD", dir, kBilling,
      [&] {
        Outcome load = billingHeld_->koral({"load", dir, "PBMASTER", "--raw", dir + ".entry"});
        EXPECT_EQ(load.status, 4) << load.out;
        EXPECT_NE(load.out.find("koral: " + dir +
                                ": Another run is using these data files, so this one cannot start "
                                "now. Running: Bill Clients and Print Invoices."),
                  std::string::npos)
            << load.out;
        EXPECT_EQ(load.out.find("loaded"), std::string::npos) << load.out;
        EXPECT_EQ(free_->dump(dir, "PBMASTER"), master);
      },
      billingReference_);

  Outcome again = free_->koral({"load", dir, "PBMASTER", "--raw", dir + ".entry"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(free_->dump(dir, "PBMASTER").find(entry), std::string::npos);
}

// Readers do not wait for a run: dumps, checks and the accounting report on its own run
// beside a billing run through its commit, and each file they see is wholly as before or
// wholly as after the commit.
TEST_F(OneRunAtATime, ReadersBesideACommitSeeWholeFiles) {
  auto report = [&](const std::string& dir, const std::string& printer) {
    ::unlink(printer.c_str());
    Outcome o = free_->run(dir, "MONACCTG", {"--options", "P", "--keys", ""},
                           {"KORAL_CLOCK=2024-03-29 17:30:00", "KORAL_PRINTER=" + printer});
    return std::to_string(o.status) + " " + readFile(printer);
  };
  const std::string reportBefore = report(copyOf(pristine_, "report-before"), free_->dir("r1"));
  const std::string reportAfter = report(copyOf(billed_, "report-after"), free_->dir("r2"));
  ASSERT_NE(reportBefore, reportAfter);
  std::map<std::string, std::string> before;
  for (const auto& f : kCommitted) before[f] = free_->dump(pristine_, f);

  std::string dir = copyOf(pristine_, "readers");
  commitHeld_->closeGate("INVCLOS");
  Started billing = start(*commitHeld_, dir, kBilling);
  ASSERT_TRUE(commitHeld_->reachedGate("INVCLOS"));
  int rounds = 0, afterCommit = 0;
  bool gateOpen = false;
  while (Workbench::running(billing) || rounds < 3) {
    if (rounds == 3) {
      commitHeld_->openGate("INVCLOS");  // the commit comes while the readers go on
      gateOpen = true;
    }
    bool sawNew = false;
    for (const auto& f : kCommitted) {
      std::string seen = free_->dump(dir, f);
      bool old = seen == before[f], now = seen == billingReference_[f];
      EXPECT_TRUE(old || now) << f << " in round " << rounds << ":\n" << seen;
      sawNew = sawNew || (now && !old);
      if (f.find('.') == std::string::npos) {
        Outcome checked = free_->koral({"check", dir, f});
        EXPECT_EQ(checked.status, 0) << f << " in round " << rounds << ": " << checked.out;
      }
    }
    std::string printed = report(dir, free_->dir("r3"));
    EXPECT_TRUE(printed == reportBefore || printed == reportAfter) << "round " << rounds << ":\n"
                                                                   << printed;
    afterCommit += sawNew;
    ++rounds;
  }
  ASSERT_TRUE(gateOpen);
  Outcome done = commitHeld_->finish(billing);
  EXPECT_EQ(chainOf(done), menuChain(kBilling)) << done.out;
  EXPECT_EQ(free_->dataState(dir), billingReference_);
  std::cout << rounds << " rounds of readers beside the billing run, " << afterCommit
            << " after its commit\n";
}

// Many replacements of one file (koral load --replace, one version, then the other) with
// readers beside them: every dump is one version or the other, every check is clean.
TEST_F(OneRunAtATime, ReadersBesideRepeatedReplacementsSeeOneVersion) {
  std::string dir = copyOf(pristine_, "replacements");
  std::string versionA = "clientNo,clientName\n", versionB = versionA;
  for (int i = 1; i <= 200; ++i) {
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%04d,A %04d\n", i, i);
    std::snprintf(b, sizeof b, "%04d,B %04d\n", 201 - i, 201 - i);
    versionA += a;
    versionB += b;  // the same keys stored in the opposite order
  }
  writeFile(dir + ".A", versionA);
  writeFile(dir + ".B", versionB);
  auto load = [&](const char* version) {
    return free_->koral({"load", dir, "CLIENT", "--replace", dir + version}).status;
  };
  ASSERT_EQ(load(".B"), 0);
  const std::string dumpB = free_->dump(dir, "CLIENT");
  ASSERT_EQ(load(".A"), 0);
  const std::string dumpA = free_->dump(dir, "CLIENT");
  pid_t loader = ::fork();
  if (loader == 0) {
    for (int i = 0; i < 30; ++i)
      if (load(i % 2 ? ".A" : ".B") != 0) ::_exit(1);
    ::_exit(0);
  }
  int reads = 0, mixed = 0, unclean = 0, status = 0;
  while (::waitpid(loader, &status, WNOHANG) == 0) {
    std::string seen = free_->dump(dir, "CLIENT");
    mixed += seen != dumpA && seen != dumpB;
    unclean += free_->koral({"check", dir, "CLIENT"}).status != 0;
    ++reads;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a load failed";
  EXPECT_EQ(mixed, 0) << "of " << reads << " dumps";
  EXPECT_EQ(unclean, 0) << "of " << reads << " checks";
  std::cout << reads << " dumps and checks beside 30 replacements of CLIENT\n";
}

// A holder killed with SIGKILL (a power cut, a closed terminal) leaves nothing to clear:
// the next run starts at once and bills as an uninterrupted run.
TEST_F(OneRunAtATime, HolderKilledLetsTheNextRunStartAtOnce) {
  std::string dir = copyOf(pristine_, "killed");
  billingHeld_->closeGate("INVBUILD");
  Started billing = start(*billingHeld_, dir, kBilling);
  ASSERT_TRUE(billingHeld_->reachedGate("INVBUILD"));
  Outcome refused = free_->koral({"reindex", dir, "PBMASTER"});
  expectRefused(refused, kBilling, "reindex: ");
  Outcome killed = billingHeld_->finish(billing, true);
  EXPECT_TRUE(killed.killed);
  Outcome next = run(*free_, dir, kBilling);
  EXPECT_EQ(chainOf(next), menuChain(kBilling)) << next.out;
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(free_->dataState(dir), billingReference_);
}

}  // namespace
}  // namespace koral::reliability
