// INVSETUP end to end: every refusal with its message, the starting-number question,
// the warnings and the copy list, run headless through `koral run`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "testing/scenario.h"

namespace koral::invsetup {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;

// Sets up a data directory in which a run of all jobs meets no question. Each test then changes
// just the file, option or flag that brings up the step it is about.
class InvSetupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"INVSETUP"},
                                   std::vector<std::string>{"VORCOPY2", "INVBUILD"});
    s->init();
    // No unprinted invoices, and control period 01-2025, the month of the invoice date used in
    // most runs.
    control("");
    // A number that is already set keeps the starting-number question away.
    s->load("KOPARM", "nextInvoiceNo\n1234\n");
  }
  // Replaces the control record but keeps the period, so only the unprinted-invoices text differs
  // between cases.
  void control(const std::string& lastBilling) {
    s->load("PBCONTRL", "periodMonth,periodYear,lastBillingText\n01,2025," + lastBilling + "\n");
  }
  RunResult run(const std::string& options, const std::string& keys,
                std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--options", options, "--keys", keys};
    // Extra arguments follow the options and keys, so a case can add a status, a flag or an
    // environment entry.
    args.insert(args.end(), more.begin(), more.end());
    return s->run("INVSETUP", args);
  }
  std::string copyList() { return Scenario::read(s->file("VORCOPY.001")); }
  std::unique_ptr<Scenario> s;
};

// The screen log drops the blanks at the ends of rows.
std::string onScreen(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Place 1 chooses all jobs ("1") or approved jobs only ("2" here), and places 2 to 7 are the
// invoice date. The cutoff and profit dates are missing and follow the invoice date, so neither
// date check has anything to say.
const char kAllJobs[] = "1011525";
const char kApprovedOnly[] = "2011525";
// A refused run must match this chain exactly. An accepted one is only compared at its start,
// because the chain can go on after the copy program.
const std::string kMenu = "INVSETUP KORMENU";
const std::string kGoesOn = "INVSETUP VORCOPY2";

// An error inside a file routine is reported and the program goes on after the call: a
// damaged approved-jobs index is reported, counts as no approved jobs, and the run of
// all jobs goes on to the copy.
TEST_F(InvSetupRun, FileErrorIsReportedAndTheProgramGoesOn) {
  { std::ofstream(s->file("PBOKJOBS.IDX"), std::ios::binary | std::ios::trunc) << "not an index"; }
  RunResult r = run(kAllJobs, "{ENTER}");
  EXPECT_EQ(r.status, 0) << r.out;
  // rfind with position 0 looks at the start of the text only, so this asks whether the chain
  // begins with the expected programs.
  EXPECT_EQ(r.chain.rfind(kGoesOn, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("PBOKJOBS"), std::string::npos) << r.out;
  EXPECT_EQ(r.fields["nextProgram"], "INVBUILD");
}

// The plain run: no keys are supplied because no step should ask anything. The options must come
// through unchanged, unlike after a refusal that blanks them, and the list has all nine lines with
// CR LF ends.
TEST_F(InvSetupRun, GoesOnToTheCopyWithTheCopyList) {
  RunResult r = run(kAllJobs, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain.rfind(kGoesOn, 0), 0u) << r.out;
  EXPECT_EQ(r.fields["nextProgram"], "INVBUILD");
  EXPECT_EQ(r.fields["runProgram"], "INVSETUP");
  EXPECT_EQ(r.fields["runTitle"], "Bill Clients and Print Invoices");
  EXPECT_EQ(r.fields["runOptions"], kAllJobs);
  EXPECT_EQ(copyList(),
            "\"ARCHARG.DAT\",\"ARCHNEW.DAT\",256\r\n\"ARCHARG.IDX\",\"ARCHNEW.IDX\",256\r\n"
            "\"PRPOST.DAT\",\"PRPOSTN.DAT\",48\r\n\"PB2GL.DAT\",\"PB2GLNEW.DAT\",48\r\n"
            "\"PB2GL.IDX\",\"PB2GLNEW.IDX\",256\r\n\"PBGLJRL.DAT\",\"PBGLJRLN.DAT\",96\r\n"
            "\"PBGLJRL.IDX\",\"PBGLJRLN.IDX\",256\r\n\"PBMASTER.DAT\",\"PBMASTN.DAT\",160\r\n"
            "\"PBMASTER.IDX\",\"PBMASTN.IDX\",256\r\n");
}

// Switches the flags off in different combinations. The journal and master lines stay in every
// case, and each remaining flag adds its own lines in front of them.
TEST_F(InvSetupRun, CopyListFollowsTheInstallationFlags) {
  const std::string journalAndMaster =
      "\"PBGLJRL.DAT\",\"PBGLJRLN.DAT\",96\r\n\"PBGLJRL.IDX\",\"PBGLJRLN.IDX\",256\r\n"
      "\"PBMASTER.DAT\",\"PBMASTN.DAT\",160\r\n\"PBMASTER.IDX\",\"PBMASTN.IDX\",256\r\n";
  struct Case {
    const char* label;
    std::vector<std::string> sets;
    std::string expected;
  };
  const Case cases[] = {
      {"none", {"arInstalled=0", "profitPostInstalled=0", "glInstalled=0"}, journalAndMaster},
      {"ar only",
       {"profitPostInstalled=0", "glInstalled=0"},
       "\"ARCHARG.DAT\",\"ARCHNEW.DAT\",256\r\n\"ARCHARG.IDX\",\"ARCHNEW.IDX\",256\r\n" +
           journalAndMaster},
      {"profit only",
       {"arInstalled=0", "glInstalled=0"},
       "\"PRPOST.DAT\",\"PRPOSTN.DAT\",48\r\n" + journalAndMaster},
      {"gl only",
       {"arInstalled=0", "profitPostInstalled=0"},
       "\"PB2GL.DAT\",\"PB2GLNEW.DAT\",48\r\n\"PB2GL.IDX\",\"PB2GLNEW.IDX\",256\r\n" +
           journalAndMaster},
  };
  for (const Case& c : cases) {
    std::vector<std::string> more;
    // Each setting needs its own --set before it, so "ar only" becomes four arguments.
    for (const auto& set : c.sets) more.insert(more.end(), {"--set", set});
    RunResult r = run(kAllJobs, "", more);
    EXPECT_EQ(r.chain.rfind(kGoesOn, 0), 0u) << c.label << r.out;
    EXPECT_EQ(copyList(), c.expected) << c.label;
  }
}

// Each case must end in the menu with status 0, show its message and leave no copy list behind.
// The last column tells the two ways out apart: refusals over the control record or the period
// blank the options, while the approved-jobs refusal hands them back as they were.
TEST_F(InvSetupRun, Refusals) {
  struct Case {
    const char* label;
    std::string lastBilling;
    const char* options;
    const char* keys;
    std::vector<std::string> more;
    const char* shown;
    const char* runOptions;  // what goes back to the menu
  };
  // In the first case the cutoff 031525 is period 24303 against 24301 in the control record, a
  // difference of 2 where 1 is the most allowed. The Esc cases for unprinted invoices stop at the
  // first, second and third question in turn, and extra Enters after an Esc show that the Esc was
  // the key that counted.
  const Case cases[] = {
      {"bill-through two periods on",
       "",
       "1011525031525",
       "{ENTER}",
       {},
       "The bill thru date is greater than the current period plus one month.",
       " "},
      {"unprinted, Esc",
       "INV 1001-1005",
       kAllJobs,
       "{ESC}",
       {},
       "Invoice selected INV 1001-1005  has not ",
       " "},
      {"unprinted, then Esc",
       "INV 1001-1005",
       kAllJobs,
       "{ENTER}{ESC}",
       {},
       "If you continue you can not reprint the UNPRINTED INVOICES !",
       " "},
      {"unprinted, danger Esc",
       "INV 1001-1005",
       kAllJobs,
       "{ENTER}{ENTER}{ESC}",
       {},
       "* * * D A N G E R * * *",
       " "},
      // A key pressed while the program is busy outlasts the discard before the question.
      {"unprinted, Esc pressed while busy",
       "INV 1001-1005",
       kAllJobs,
       "!{ESC}{ENTER}{ENTER}{ENTER}",
       {},
       "Invoice selected INV 1001-1005  has not ",
       " "},
      // The second question discards nothing: an Esc typed ahead of it is its answer.
      {"unprinted, Esc typed ahead of the second question",
       "INV 1001-1005",
       kAllJobs,
       "{ENTER}~{ESC}{ENTER}{ENTER}",
       {},
       "If you continue you can not reprint the UNPRINTED INVOICES !",
       " "},
      {"unprinted preview, any key",
       "INV 1001-1005",
       kAllJobs,
       "x",
       {"--status", "5"},
       "Press Esc for the menu.",
       " "},
      {"unprinted Esc, then bill-through two periods on",
       "INV 1001-1005",
       "1011525031525",
       "{ESC}{ENTER}",
       {},
       "The bill thru date is greater than the current period plus one month.",
       " "},
      {"approved only, none approved",
       "",
       kApprovedOnly,
       "{ENTER}",
       {},
       " Warning: You just selected the option to bill 'APPROVED' jobs but no jobs",
       kApprovedOnly},
  };
  for (const Case& c : cases) {
    control(c.lastBilling);
    // Starts the screen log afresh, so that a message found below comes from this case and not
    // from an earlier one.
    s->clearScreens();
    RunResult r = run(c.options, c.keys, c.more);
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(r.chain, kMenu) << c.label << r.out;
    EXPECT_EQ(r.fields["runOptions"], c.runOptions) << c.label;
    EXPECT_NE(s->screens().find(onScreen(c.shown)), std::string::npos) << c.label << s->screens();
    // The list is written only after all checks have passed, so its presence would mean that a
    // refused run had gone too far.
    EXPECT_FALSE(Scenario::exists(s->file("VORCOPY.001"))) << c.label;
  }
}

// The counterpart of the refusals: warnings that are answered with Enter, or limits that are just
// kept, let the run reach the copy program.
TEST_F(InvSetupRun, AcceptedAfterWarnings) {
  struct Case {
    const char* label;
    std::string lastBilling;
    const char* options;
    const char* keys;
  };
  // Cutoff 021525 is period 24302, one more than the control period, and passes without a message.
  // The unprinted-invoices cases need exactly three Enters, one for each question.
  const Case cases[] = {
      {"bill-through next period", "", "1011525021525", ""},
      {"unprinted, three times Enter", "INV 1001", kAllJobs, "{ENTER}{ENTER}{ENTER}"},
      // The first question discards waiting keys before it waits: the Esc typed ahead goes.
      {"unprinted, Esc typed ahead of the first question", "INV 1001", kAllJobs,
       "~{ESC}{ENTER}{ENTER}{ENTER}"},
  };
  for (const Case& c : cases) {
    control(c.lastBilling);
    RunResult r = run(c.options, c.keys);
    EXPECT_EQ(r.chain.rfind(kGoesOn, 0), 0u) << c.label << r.out;
  }
}

// The bill-through period against the control period across the century: the year 00
// follows 1999, so 01-00 is the next period after 12-1999 and 05-00 too far; 12-99 lies
// before 01-2000. Within a century the result is the one of two-digit years.
TEST_F(InvSetupRun, BillThroughComparedAcrossTheCentury) {
  struct Case {
    const char* label;
    const char* month;
    const char* year;     // control period
    const char* options;  // invoice date and bill-through date
    bool accepted;
  };
  // In months, 12-1999 is 24000, 01-2000 is 24001 and 05-2000 is 24005, so the differences are 1,
  // 5 and, for 12-99 against 01-2000, -1. From 12-2026 (24324), 01-27 is 1 on and 03-27 is 3 on.
  const Case cases[] = {
      {"01-00 after 12-1999", "12", "1999", "1010500010500", true},
      {"05-00 after 12-1999", "12", "1999", "1050500050500", false},
      {"12-99 before 01-2000", "01", "2000", "1121599121599", true},
      {"01-27 after 12-2026", "12", "2026", "1011527011527", true},
      {"03-27 after 12-2026", "12", "2026", "1031527031527", false},
  };
  for (const Case& c : cases) {
    s->load("PBCONTRL", std::string("periodMonth,periodYear\n") + c.month + "," + c.year + "\n");
    ::unlink(s->file("VORCOPY.001").c_str());
    // A refused run waits for a key before it returns to the menu; an accepted one asks nothing.
    RunResult r = run(c.options, c.accepted ? "" : "{ENTER}");
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(r.chain.rfind(c.accepted ? kGoesOn : kMenu, 0), 0u) << c.label << r.out;
    // The list of the previous case was removed before the run, so finding one here proves that
    // this run wrote it.
    EXPECT_EQ(Scenario::exists(s->file("VORCOPY.001")), c.accepted) << c.label;
  }
}

// One approved job is enough to raise the question when all jobs are chosen. Esc ends in the menu
// and Enter goes on, while the run for approved jobs only has no conflict and needs no key.
TEST_F(InvSetupRun, ApprovedJobsWithAllJobs) {
  s->load("PBOKJOBS", "clientNo,jobNo\n0001,0001\n");
  RunResult esc = run(kAllJobs, "{ESC}");
  EXPECT_EQ(esc.chain, kMenu) << esc.out;
  EXPECT_NE(s->screens().find(
                onScreen("          selected the option to bill 'ALL' jobs .  Press <Enter> to  ")),
            std::string::npos);
  RunResult enter = run(kAllJobs, "{ENTER}");
  EXPECT_EQ(enter.chain.rfind(kGoesOn, 0), 0u) << enter.out;
  RunResult approved = run(kApprovedOnly, "");
  EXPECT_EQ(approved.chain.rfind(kGoesOn, 0), 0u) << approved.out;
}

// Looks at both results of the question: how often it was put and what KOPARM holds afterwards.
TEST_F(InvSetupRun, StartingInvoiceNumber) {
  struct Case {
    const char* label;
    const char* stored;
    const char* keys;
    const char* after;
    int prompts;
  };
  // Storing the default leaves "1000 ", which still counts as unset. The refused answers 0 and 000
  // each bring the question back, so 77 is the third try. It is stored as "77   ", filled up to
  // the five places of the field.
  const Case cases[] = {
      {"1000 always asks", "1000 ", "{ENTER}", "1000 ", 1},
      {"too long asks again, empty stores 1000", "1000 ", "123456{ENTER}{ENTER}", "1000 ", 2},
      {"zero asks again", "     ", "0{ENTER}000{ENTER}77{ENTER}", "77   ", 3},
      {"set number not asked", "1234 ", "", "1234 ", 0},
  };
  for (const Case& c : cases) {
    // The value is put in quotes so that its blanks are part of the field.
    s->load("KOPARM", std::string("nextInvoiceNo\n\"") + c.stored + "\"\n");
    s->clearScreens();
    RunResult r = run(kAllJobs, c.keys);
    EXPECT_EQ(r.chain.rfind(kGoesOn, 0), 0u) << c.label << r.out;
    // The invoice number takes five places of the dumped record, after the first nine.
    EXPECT_EQ(s->dump("KOPARM").substr(9, 5), c.after) << c.label;
    std::string screens = s->screens();
    int prompts = 0;
    // Counts the question in the screen log; each search starts one place after the last find, so
    // the same one is not counted twice.
    for (size_t at = screens.find("Starting invoice number?"); at != std::string::npos;
         at = screens.find("Starting invoice number?", at + 1))
      ++prompts;
    EXPECT_EQ(prompts, c.prompts) << c.label;
  }
}

TEST_F(InvSetupRun, ProfitReportingWarning) {
  // Invoice and cutoff dates are 011525 and the profit date is 121524. December 2024 against
  // January 2025 compares "202412" with "202501", so the warning is due.
  const char options[] = "1011525011525121524";
  s->clearScreens();
  RunResult esc = run(options, "{ESC}", {"--env", "106=1"});
  EXPECT_EQ(esc.chain, kMenu) << esc.out;
  EXPECT_NE(s->screens().find("Warning: Profit Reporting date is prior to the cutoff date "
                              "01-15-25"),
            std::string::npos)
      << s->screens();
  s->clearScreens();
  // The same run with entry 106 as 0 shows the cutoff date as 15-01-25 instead of 01-15-25, and
  // Enter lets it go on.
  RunResult dayFirst = run(options, "{ENTER}", {"--env", "106=0"});
  EXPECT_EQ(dayFirst.chain.rfind(kGoesOn, 0), 0u) << dayFirst.out;
  EXPECT_NE(s->screens().find("cutoff date 15-01-25"), std::string::npos);
  // With profit posting not installed the dates are not compared at all, so the same options pass
  // without a key.
  RunResult off = run(options, "", {"--set", "profitPostInstalled=0"});
  EXPECT_EQ(off.chain.rfind(kGoesOn, 0), 0u) << off.out;
  // A missing profit date takes the cutoff date; equal months are not "before", so there is no
  // warning.
  RunResult blankProfit = run("1011525011525", "");
  EXPECT_EQ(blankProfit.chain.rfind(kGoesOn, 0), 0u) << blankProfit.out;
}

}  // namespace
}  // namespace koral::invsetup
