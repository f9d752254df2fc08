// INVCLOS end to end: the exception report worked out from its layout (headings,
// pictures, 60-line pages, footnote), Esc and paper-out while printing, the commit by
// run status and the chains.
#include <gtest/gtest.h>

#include "testing/scenario.h"

namespace koral::invclos {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;

// Fills with blanks or cuts to exactly n characters: "ab" at 4 gives "ab" and two blanks, "abcdef"
// gives "abcd".
std::string pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }
std::string line(const std::string& s) { return s + "\r\n"; }

// Page n's top: compressed print, heading lines for 07MAR25 14:05, three empty lines,
// column titles and dashes (8 lines).
std::string pageTop(int n) {
  std::string page = std::to_string(n);
  // The form feed opens each page but the first, and it is printed as a line of its own, with a
  // line end.
  std::string top = n > 1 ? line("\x0c") : "";
  top += line("\x0f");
  // The parts add up to 127 columns, the width the program asks for: 14 + 37 + 24 + 43 + 9. The
  // page number is set right in four places.
  top += line("07MAR25  14:05" + std::string(37, ' ') + "BILLING EXCEPTION REPORT" +
              std::string(43, ' ') + "Page " + std::string(4 - page.size(), ' ') + page);
  top += line("PB" + std::string(125, ' ')) + line("") + line("") + line("");
  top += line(pad("Client", 38) + pad("Job", 56) + pad("Condition", 32));
  top += line("---- " + std::string(32, '-') + " ---- " + std::string(50, '-') + " " +
              std::string(36, '-'));
  return top;
}
// The columns are 4, 32, 4, 50 and 36 wide with one blank between them, 130 in all, as in the
// program's body picture.
std::string body(const std::string& client, const std::string& name, const std::string& job,
                 const std::string& title, const std::string& reason) {
  return line(pad(client, 4) + " " + pad(name, 32) + " " + pad(job, 4) + " " + pad(title, 50) +
              " " + pad(reason, 36));
}
// Single blanks from the lines used up to line 59, then the footnote.
std::string pageEnd(int linesUsed) {
  // The line count includes the 8 lines of the page top. pageEnd(9) gives 51 blank lines before
  // the footnote, pageEnd(60) none.
  std::string end;
  for (int i = linesUsed; i <= 59; ++i) end += line(" ");
  return end + line(
                   "* No invoices required = one or more billing records were billed that will "
                   "not produce an invoice. Other charge may produce one.");
}
// The code for normal print goes out without a line end, so the form feed follows on the same
// line.
const std::string kReportEnd = "\x12\x0c\r\n";

class InvClosRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"INVCLOS", "VORCOPY2"},
                                   std::vector<std::string>{"VORROPTS", "INVBUILD"});
    s->init();
    // An empty billing list, so that a test which loads no records still has the file to open.
    s->create("PBBILL");
    // Only client 0001 and its job 0001 exist; other numbers in a test's billing list bring out
    // the "Not in file" texts.
    s->load("CLIENT", "clientNo,clientName\n0001,ACME LTD\n");
    s->load("JOB", "jobClientNo,jobNo,jobTitle\n0001,0001,Spring campaign\n");
  }
  // Runs the program at step 1 with a fixed clock and a printer file that is removed beforehand,
  // so that printed() returns the output of this run alone. The 30 blanks fill positions 130 to
  // 159, which the program puts into its heading, and so leave the second heading line empty after
  // "PB".
  RunResult run(const std::string& status, const std::string& keys = "",
                std::vector<std::string> env = {}) {
    env.push_back("KORAL_CLOCK=2025-03-07 14:05:09");
    env.push_back("KORAL_PRINTER=" + printer());
    ::unlink(printer().c_str());
    return s->run("INVCLOS",
                  {"--step", "1", "--status", status, "--keys", keys, "--env-text",
                   "130=" + std::string(30, ' ')},
                  env);
  }
  std::string printer() { return s->file("../lpt.prn"); }
  std::string printed() { return Scenario::read(printer()); }
  std::unique_ptr<Scenario> s;
};

// Takes each reason code once, with X as a code the program does not know: it gets the same text
// as O. Job 0001 of client 0002 shows that the job is looked up by client and job number together.
// The 9 lines after the 8 of the page top make 17 used lines.
TEST_F(InvClosRun, EveryReasonOnePage) {
  s->load("PBBILL",
          "clientNo,jobNo,reasonCode\n0001,0001,F\n0001,0002,N\n0001,0003,S\n0001,0004,C\n"
          "0001,0005,A\n0001,0006,O\n0001,0007,V\n0001,0008,X\n0002,0001,F\n");
  RunResult r = run("0");
  EXPECT_EQ(r.chain, "INVCLOS VORROPTS") << r.out;
  EXPECT_EQ(r.fields["nextProgram"], "FORMPR");
  EXPECT_EQ(r.fields["env300"], "3");
  EXPECT_EQ(r.fields["env301"], "1");
  EXPECT_EQ(r.fields["runTitle"], "Print the Billing Execption Report");
  const char* nf = "*** Not in Job file ***";
  std::string expected =
      pageTop(1) +
      body("0001", "ACME LTD", "0001", "Spring campaign", "Final billing.  No invoice required.") +
      body("0001", "ACME LTD", "0002", nf, "Non billing. No invoice required.*") +
      body("0001", "ACME LTD", "0003", nf, "Finish services. No invoice.*") +
      body("0001", "ACME LTD", "0004", nf, "Cancel billing. No invoice.*") +
      body("0001", "ACME LTD", "0005", nf, "Apply to a quote. No invoice") +
      body("0001", "ACME LTD", "0006", nf, "Other reasons no invoice printed") +
      body("0001", "ACME LTD", "0007", nf, "Speculative job. No invoice printed.") +
      body("0001", "ACME LTD", "0008", nf, "Other reasons no invoice printed") +
      body("0002", "*** Not in file ***", "0001", nf, "Final billing.  No invoice required.") +
      pageEnd(17) + kReportEnd;
  EXPECT_EQ(printed(), expected);
}

// The page top takes 8 lines, so 52 records fill the page to exactly 60. The 53rd no longer fits:
// the first page ends with its footnote and no blank lines, and the second has used 8 + 1 = 9
// lines.
TEST_F(InvClosRun, SecondPageAfterFiftyTwoLines) {
  std::string csv = "clientNo,jobNo,reasonCode\n";
  char job[8];
  for (int n = 1; n <= 53; ++n) {
    std::snprintf(job, sizeof job, "%04d", n);
    csv += std::string("0003,") + job + ",F\n";
  }
  s->load("PBBILL", csv);
  run("0");
  std::string expected = pageTop(1);
  for (int n = 1; n <= 53; ++n) {
    std::snprintf(job, sizeof job, "%04d", n);
    // The page changes before the line that does not fit, not after the last one that does, so
    // exactly 52 records would leave no empty second page.
    if (n == 53) expected += pageEnd(60) + pageTop(2);
    expected += body("0003", "*** Not in file ***", job, "*** Not in Job file ***",
                     "Final billing.  No invoice required.");
  }
  expected += pageEnd(9) + kReportEnd;
  EXPECT_EQ(printed(), expected);
}

// The three ways a report ends without a body line. In each case the closing message follows the
// page top directly, with no blank lines and no footnote.
TEST_F(InvClosRun, EmptyListsAndEsc) {
  struct Case {
    const char* label;
    const char* status;
    const char* keys;
    bool withRecords;
    std::string last;
    const char* chain;
  };
  // After "Error" the second message continues the line of the first. Esc is noticed before the
  // first record is printed, so its line is missing although the list holds one; the run then goes
  // on to VORROPTS, as stopping the report is not leaving the program.
  const Case cases[] = {
      {"empty", "0", "", false, " There are no exceptions to print ", "INVCLOS VORROPTS"},
      {"empty after Error", "Error", "", false,
       " There are no exceptions to print and there are no jobs to bill for the options given.",
       "INVCLOS KORMENU"},
      {"Esc", "0", "!{ESC}", true, "*****  PRINTING TERMINATED BY THE OPERATOR *****",
       "INVCLOS VORROPTS"},
  };
  for (const Case& c : cases) {
    // With the heading row alone the billing list is empty, which also clears away the records of
    // an earlier case.
    s->load("PBBILL",
            std::string("clientNo,jobNo,reasonCode\n") + (c.withRecords ? "0001,0001,F\n" : ""));
    RunResult r = run(c.status, c.keys);
    EXPECT_EQ(r.chain, c.chain) << c.label << r.out;
    EXPECT_EQ(printed(), pageTop(1) + line(c.last) + kReportEnd) << c.label;
  }
}

TEST_F(InvClosRun, PaperOutRepeatsTheLineOrLeaves) {
  s->load("PBBILL", "clientNo,jobNo,reasonCode\n0001,0001,F\n");
  std::string full =
      pageTop(1) +
      body("0001", "ACME LTD", "0001", "Spring campaign", "Final billing.  No invoice required.") +
      pageEnd(9) + kReportEnd;
  // Enter repeats the print statement that failed and carries on from there, so the output equals
  // an undisturbed report, with no line lost or doubled.
  RunResult enter = run("0", "{ENTER}", {"KORAL_PRINTER_FAULT=27@3"});
  EXPECT_EQ(enter.chain, "INVCLOS VORROPTS") << enter.out;
  EXPECT_EQ(printed(), full);
  // Esc at the printer message leaves the run for the menu, unlike Esc during printing, which only
  // ends the report.
  RunResult esc = run("0", "{ESC}", {"KORAL_PRINTER_FAULT=27@3"});
  EXPECT_EQ(esc.chain, "INVCLOS KORMENU") << esc.out;
  EXPECT_EQ(esc.fields["nextProgram"], "KORMENU");
}

// A print command that fails has ended its job wherever the failure shows (at a line, or
// only in its exit status at the end): the printer message each time, Enter prints the
// whole report again as a new job, Esc returns to the menu; never the error report.
TEST_F(InvClosRun, FailedPrintCommandPrintsTheReportAgainOrLeaves) {
  s->load("PBBILL", "clientNo,jobNo,reasonCode\n0001,0001,F\n");
  std::string full =
      pageTop(1) +
      body("0001", "ACME LTD", "0001", "Spring campaign", "Final billing.  No invoice required.") +
      pageEnd(9) + kReportEnd;
  struct Case {
    const char* label;
    std::string command;
    std::string printed;  // what reached the command's output over both jobs
  };
  const std::string out = s->file("../jobs.txt");
  // In the first case cat takes the whole report and the failure shows only when the job is
  // closed, so Enter yields a second full copy. In the second, head keeps just the
  // compressed-print line of each job. In the third nothing is read at all.
  const Case cases[] = {
      {"reads everything, then fails", "|cat >> '" + out + "'; exit 3", full + full},
      {"fails after the first line", "|head -n 1 >> '" + out + "'; exit 3",
       line("\x0f") + line("\x0f")},
      {"fails at once", "|exit 3", ""},
  };
  for (const Case& c : cases) {
    ::unlink(out.c_str());
    // Screens of an earlier case would otherwise be counted among the printer messages below.
    s->clearScreens();
    // The run() helper always prints to a file, so the program is started directly here with a
    // command as its printer. Enter answers the first failure and starts the second job; Esc
    // answers the second failure and leaves.
    RunResult r = s->run("INVCLOS",
                         {"--step", "1", "--status", "0", "--keys", "{ENTER}{ESC}", "--env-text",
                          "130=" + std::string(30, ' ')},
                         {"KORAL_CLOCK=2025-03-07 14:05:09", "KORAL_PRINTER=" + c.command});
    EXPECT_EQ(r.chain, "INVCLOS KORMENU") << c.label << r.out;
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(Scenario::read(out), c.printed) << c.label;
    std::string screens = s->screens();
    // One message for each of the two jobs; a third would mean that a failure was reported twice.
    size_t shown = 0;
    for (size_t at = screens.find("Printer not ready"); at != std::string::npos;
         at = screens.find("Printer not ready", at + 1))
      ++shown;
    EXPECT_EQ(shown, 2u) << c.label << screens;
    EXPECT_EQ(screens.find("has occurred"), std::string::npos) << c.label << screens;
  }
}

// Only PBMASTER has working files here, so the commit passes over its other rows. The two runs
// differ just in the case of the status: "ERROR" must leave everything alone, "Error" must commit.
TEST_F(InvClosRun, CommitByRunStatus) {
  s->load("PBMASTER", std::string(160, ' ').replace(0, 8, "00010001") + "\n", true, true);
  Scenario::write(
      s->file("VORCOPY.001"),
      "\"PBMASTER.DAT\",\"PBMASTN.DAT\",160\r\n\"PBMASTER.IDX\",\"PBMASTN.IDX\",256\r\n");
  ASSERT_EQ(s->run("VORCOPY2", {"--step", "1", "--set", "nextProgram=INVBUILD"}).chain,
            "VORCOPY2 INVBUILD");
  // The working copy gets a different record, since equal contents would not show whether the
  // commit took place.
  s->load("PBMASTN", std::string(160, ' ').replace(0, 8, "00020002") + "\n", true, true);
  std::string before = s->dump("PBMASTER"), after = s->dump("PBMASTN");
  run("ERROR");
  // The live file is unchanged and the working copy still there, which the second run needs for
  // its commit.
  EXPECT_EQ(s->dump("PBMASTER"), before);
  EXPECT_TRUE(Scenario::exists(s->file("PBMASTN.DAT")));
  RunResult r = run("Error");
  EXPECT_EQ(r.chain, "INVCLOS KORMENU") << r.out;
  EXPECT_EQ(s->dump("PBMASTER"), after);
  // The commit uses up the working files, so that a later run does not find them and commit them
  // again.
  EXPECT_FALSE(Scenario::exists(s->file("PBMASTN.DAT")));
  EXPECT_FALSE(Scenario::exists(s->file("PBMASTN.IDX")));
  EXPECT_EQ(s->check(), 0);
}

// No clock or printer is set, as step 5 chains on before the report. The hand-over fields are
// filled in before that, so nextProgram is FORMPR here too.
TEST_F(InvClosRun, StepFiveChainsAtOnce) {
  RunResult r = s->run("INVCLOS", {"--step", "5", "--status", "0"});
  EXPECT_EQ(r.chain, "INVCLOS VORROPTS") << r.out;
  EXPECT_EQ(r.fields["chainStep"], "1");
  EXPECT_EQ(r.fields["nextProgram"], "FORMPR");
}

}  // namespace
}  // namespace koral::invclos
