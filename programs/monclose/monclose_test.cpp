// MONCLOSE end to end: each of its three jobs run headless against a small data
// directory, checked against files, screens and common-block values worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "programs/monclose/test_data_dir.h"
#include "records/control.h"
#include "records/job.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "records/pbtimadj.h"
#include "records/pbtrint.h"

namespace koral {
namespace {

using testing::DataDir;
namespace pbm = rec::pbmaster;

// The record is blank apart from the period, so the tests depend on no other control field. Month
// is two characters and year is four, and neither is checked here:
// TimeHistoryNotPrintedStopsTheMonthEnd passes month "13" on purpose.
std::string controlRecord(const std::string& month, const std::string& year) {
  std::string r(rec::control::length, ' ');
  rec::set(r, rec::control::periodMonth, month);
  rec::set(r, rec::control::periodYear, year);
  return r;
}

// The flag decides whether a job's retainers are looked at. The retainer tests set "Y" on the job
// whose entries must be listed and "N" on one whose open entry must stay out of the list.
std::string jobRecord(const std::string& client, const std::string& job, const std::string& flag) {
  std::string r(rec::job::length, ' ');
  rec::set(r, rec::job::jobClientNo, client);
  rec::set(r, rec::job::jobNo, job);
  rec::set(r, rec::job::retainerFlag, flag);
  return r;
}

// Both from and to are yyyymm: "199103" is cut into year "1991" and month "03". Text shorter than
// four characters would make the second substr throw. Category 100 and record type 4 are fixed, so
// within one job only the entry number tells two of these records apart.
std::string retainer(const std::string& client, const std::string& job, const std::string& entry,
                     const std::string& description, const std::string& from, const std::string& to,
                     const std::string& billed) {
  std::string r(pbm::length, ' ');
  rec::set(r, pbm::clientNo, client);
  rec::set(r, pbm::jobNo, job);
  rec::set(r, pbm::categoryCode, "100");
  rec::set(r, pbm::recordType, "4");
  rec::set(r, pbm::entryNo, entry);
  rec::set(r, pbm::retainer::description, description);
  rec::set(r, pbm::retainer::fromYear, from.substr(0, 4));
  rec::set(r, pbm::retainer::fromMonth, from.substr(4, 2));
  rec::set(r, pbm::retainer::toYear, to.substr(0, 4));
  rec::set(r, pbm::retainer::toMonth, to.substr(4, 2));
  rec::set(r, pbm::retainer::billedFlag, billed);
  return r;
}

// The period is yymm: "7901" becomes year "79" and month "01", which leaves the century for the
// close to work out. The reversal goes in through setRight, so a test that reads it back must
// expect leading blanks, as in "       50.00".
std::string journalLine(const std::string& account, const std::string& yymm,
                        const std::string& invoice, const std::string& reversal) {
  std::string r(rec::pbgljrl::length, ' ');
  rec::set(r, rec::pbgljrl::glAccount, account);
  rec::set(r, rec::pbgljrl::glYear, yymm.substr(0, 2));
  rec::set(r, rec::pbgljrl::glMonth, yymm.substr(2, 2));
  rec::set(r, rec::pbgljrl::invoiceNo, invoice);
  rec::setRight(r, rec::pbgljrl::reversalAmount, reversal);
  return r;
}

// GoogleTest builds a new fixture for each test, so each starts with its own data directory and an
// open period of 03-1991. A test that needs another period has to recreate PBCONTRL first, because
// SetUp has already put a record there.
class MoncloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.define(testing::monthEndFiles());
    // MONCLOSE is the program under test. The second list holds the programs it may chain to, and
    // every chain expected in these tests ends at one of them. Taking one out of bin makes that
    // chain fail, which AbortRoutineEscalates relies on.
    dir.programs({"MONCLOSE"}, {"KORMENU", "VORROPTS", "VORREIDX", "XMODPOST"});
    dir.insert("PBCONTRL", controlRecord("03", "1991"));
  }
  // The step picks the job: "MENU" is the checklist with its checks, "6" the rebuild hand-off and
  // "AUTO" the close. With "AUTO", options "M" asks for the mid-month run, while blank options ask
  // for a full close. The keys must answer every prompt on the path, including the "press any key"
  // screens.
  DataDir::RunResult run(const std::string& keys, const std::string& step = "MENU",
                         const std::string& options = "") {
    CommonBlock b = dir.menuBlock();
    b.chainStep = step;
    b.runOptions = options;
    return dir.run("MONCLOSE", b, keys);
  }
  DataDir dir;
};

using Chain = std::vector<std::string>;

// The screen log keeps rows without their trailing blanks.
bool onScreen(const std::string& log, std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // The text may stand anywhere in the log, so a match proves that the row was shown but not on
  // which screen or at what position. A text of blanks alone is trimmed to nothing and would match
  // any log, so pass rows with visible characters.
  return log.find(text) != std::string::npos;
}

TEST_F(MoncloseTest, EnterAtTheChecklistReturnsToTheMenuWithNothingOpened) {
  // The PBTRINT routine creates the file anew when it is opened without its index. With both parts
  // removed beforehand, a PBTRINT.DAT found after the run would show that the file had been opened
  // before the clerk answered.
  std::remove(dir.file("PBTRINT.DAT").c_str());
  std::remove(dir.file("PBTRINT.IDX").c_str());
  auto r = run("{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "KORMENU"}));
  EXPECT_FALSE(dir.exists("PBTRINT.DAT"));
  EXPECT_EQ(r.block.nextProgram, "KORMENU");
  EXPECT_TRUE(onScreen(r.screenLog, "         Do you wish to continue with closing the month?  "));
  EXPECT_TRUE(onScreen(r.screenLog,
                       "5.  Insure that you have posted closed jobs in the Estimating Module."));
}

TEST_F(MoncloseTest, NoTimeHistoryControlStartsTheInterfaceFileAfresh) {
  // PBTRCTL.DAT is absent here, which is what makes the checks empty PBTRINT instead of opening
  // it. The leftover record is needed to tell the two apart: an empty file at the end would
  // otherwise prove nothing.
  dir.insert("PBTRINT", std::string(40, 'X'));
  auto r = run("Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "VORROPTS"}));
  EXPECT_TRUE(dir.records("PBTRINT").empty());
  EXPECT_EQ(r.block.chainStep, "1");
  EXPECT_EQ(r.block.runProgram, "MONSTART");
  EXPECT_EQ(r.block.nextProgram, "MONSTART");
  EXPECT_EQ(r.block.envCode(300), 2);
  EXPECT_EQ(r.block.envCode(301), 5);
}

// With the control file there, PBTRINT is opened; its index missing, it is created anew.
TEST_F(MoncloseTest, InterfaceFileWithoutIndexIsCreatedAnew) {
  // The control file names the last month whose time history was printed, as quoted month and
  // year. 02-1991 is the month just before the open period 03-1991, so the time history check
  // passes and the run gets as far as opening PBTRINT.
  dir.writeText("PBTRCTL.DAT", "\"02\",\"1991\"\r\n");
  std::remove(dir.file("PBTRINT.IDX").c_str());
  std::remove(dir.file("PBTRINT.DAT").c_str());
  auto r = run("Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "VORROPTS"}));
  EXPECT_EQ(r.block.runProgram, "MONSTART");
  EXPECT_TRUE(dir.exists("PBTRINT.IDX"));
  EXPECT_TRUE(dir.records("PBTRINT").empty());
}

// Records whose index was lost are not thrown away with it: the month-end stops at the
// file error and leaves the data file as it was, for koral reindex.
TEST_F(MoncloseTest, InterfaceRecordsWithoutIndexStopTheMonthEnd) {
  dir.insert("PBTRINT", std::string(40, 'X'));
  dir.writeText("PBTRCTL.DAT", "\"02\",\"1991\"\r\n");
  // The bytes are read after the insert and before the index is removed, so the comparison below
  // covers the file just as the program finds it. The index must also still be absent afterwards,
  // since a new empty one would hide the records.
  const std::string data = dir.readText("PBTRINT.DAT");
  std::remove(dir.file("PBTRINT.IDX").c_str());
  auto r = run("Y{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "KORMENU"})) << r.stderrText;
  EXPECT_TRUE(onScreen(r.screenLog, "1032")) << r.screenLog;
  EXPECT_EQ(dir.readText("PBTRINT.DAT"), data);
  EXPECT_FALSE(dir.exists("PBTRINT.IDX"));
}

TEST_F(MoncloseTest, TimeHistoryNotPrintedStopsTheMonthEnd) {
  struct Case {
    const char* month;
    const char* previous;
    // Names are padded to nine characters, as they appear in the message. Month 13 gives 13 - 1 =
    // 12, DECEMBER, as the previous month, and has no name of its own, so nine blanks stand in its
    // place. Month 01 wraps back to DECEMBER, with JANUARY as the current month.
    const char* current;
  } cases[] = {{"13", "DECEMBER ", "         "}, {"01", "DECEMBER ", "JANUARY  "}};
  dir.insert("PBTRINT", std::string(40, 'X'));
  // 02-1991 is not the month before either period tried below, so both cases stop. The file is
  // written once because a stopped run leaves it alone; only the control record changes from case
  // to case.
  dir.writeText("PBTRCTL.DAT", "\"02\",\"1991\"\r\n");
  for (const Case& c : cases) {
    dir.recreate("PBCONTRL");
    dir.insert("PBCONTRL", controlRecord(c.month, "1991"));
    auto r = run("Y{ENTER}{ENTER}");
    EXPECT_EQ(r.status, 0) << c.month << r.stderrText;
    EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "KORMENU"})) << c.month;
    EXPECT_EQ(r.block.envCode(300), 1) << c.month;
    std::string row10 =
        std::string("      The Time History Reports have not been printed for ") + c.previous + " ";
    std::string row11 = std::string("      You cannot select the End of Month option for ") +
                        c.current + " until the";
    std::string row13 =
        std::string("      Time History Reports have been printed for ") + c.previous;
    for (const std::string& row : {row10, row11, row13})
      EXPECT_TRUE(onScreen(r.screenLog, row)) << c.month << ": " << row;
    EXPECT_TRUE(onScreen(r.screenLog, "      Press any key to return to the menu. "));
  }
}

TEST_F(MoncloseTest, UnbilledRetainersAreListedOnPagesOf61Lines) {
  dir.insert("JOB", jobRecord("0100", "0001", "Y"));
  dir.insert("JOB", jobRecord("0200", "0001", "N"));
  for (int n = 1; n <= 55; ++n) {
    // The entry number is filled to five digits by hand: 7 becomes "00007" and 12 becomes "00012".
    // The two prefixes cover numbers up to 99, and the same rule builds the expected lines further
    // down.
    std::string entry = (n < 10 ? "0000" : "000") + std::to_string(n);
    dir.insert("PBMASTER", retainer("0100", "0001", entry, "Retainer " + std::to_string(n),
                                    "199103", "199103", "N"));
  }
  // Each of these three entries fails a single condition and must be missing from the list: the
  // first is already billed, the second ended in 199102, before 199103, and the third belongs to
  // job 0200, whose retainer flag is "N".
  dir.insert("PBMASTER", retainer("0100", "0001", "00060", "billed", "199103", "199103", "Y"));
  dir.insert("PBMASTER", retainer("0100", "0001", "00061", "ended", "199101", "199102", "N"));
  dir.insert("PBMASTER", retainer("0200", "0001", "00001", "not flagged", "199103", "199103", "N"));
  // The exception file may already hold a finished list. The expected text begins with these two
  // lines unchanged, so the new list has to be appended and not written over them.
  dir.writeText("PBEMX001.RPT", "EARLIER LIST\r\n$$END 02-1991\r\n");

  auto r = run("Y{ENTER}{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "VORROPTS"}));
  // Unbilled retainers do not send the clerk back to the menu as a missing time history does. The
  // chain still goes through the report options, but the program to run is MONISSUE, where a month
  // without exceptions gets MONSTART.
  EXPECT_EQ(r.block.runProgram, "MONISSUE");
  EXPECT_EQ(r.block.nextProgram, "MONISSUE");
  EXPECT_EQ(r.block.chainStep, "MENU");
  EXPECT_EQ(r.block.envCode(300), 1);
  EXPECT_EQ(r.block.envCode(301), 7);
  EXPECT_TRUE(onScreen(
      r.screenLog, "      unbilled jobs and THEN close the month.  Press any key to continue."));

  // The expected heading is six lines, blank line included, each ending in CR LF. Date and time
  // are those of the test directory's clock. The page number is joined on without padding, so this
  // helper fits pages 1 to 9.
  auto heading = [](int page) {
    return "29MAR91  14:05" + std::string(13, ' ') + "RETAINERS NOT BILLED LIST" +
           std::string(19, ' ') + "Page    " + std::to_string(page) + "\r\n" + "KO" +
           std::string(25, ' ') + "KORAL DEMONSTRATION AGENCY" + std::string(27, ' ') + "\r\n" +
           "  PB                               For 03-1991\r\n" + "\r\n" +
           " Clnt Job  Cat. Ser. #  Description\r\n" +
           " ---- ---- ---  ------  --------------------------------------------------\r\n";
  };
  std::string expected = "EARLIER LIST\r\n$$END 02-1991\r\n" + heading(1);
  for (int n = 1; n <= 55; ++n) {
    // Page one takes its heading and entries 1 to 54, so the second heading comes just before
    // entry 55. With 55 entries the list crosses the page boundary by exactly one line, which
    // would show a break that came one line early or late.
    if (n == 55) expected += heading(2);
    std::string entry = (n < 10 ? "0000" : "000") + std::to_string(n);
    std::string description = "Retainer " + std::to_string(n);
    description.resize(50, ' ');
    expected += " 0100 0001 100  " + entry + "   " + description + "\r\n";
  }
  expected += "$$END 03-1991\r\n";
  EXPECT_EQ(dir.readText("PBEMX001.RPT"), expected);
}

// At 12-2026 a retainer running from 06-1999 to 12-2030 covers the period and is listed;
// one that ended in 12-1999 is not.
TEST_F(MoncloseTest, RetainerOfLastCenturyIsListed) {
  dir.recreate("PBCONTRL");
  dir.insert("PBCONTRL", controlRecord("12", "2026"));
  dir.insert("JOB", jobRecord("0100", "0001", "Y"));
  // Full years are needed for the comparison: 199906 <= 202612 <= 203012 holds, so the entry is
  // listed. With two-digit years, 9906 would come after 2612 and the entry would be lost, while
  // the one ended in 9912 would seem to be still running.
  dir.insert("PBMASTER",
             retainer("0100", "0001", "00001", "Long retainer", "199906", "203012", "N"));
  dir.insert("PBMASTER", retainer("0100", "0001", "00002", "Ended", "199901", "199912", "N"));
  auto r = run("Y{ENTER}{ENTER}");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.block.runProgram, "MONISSUE");
  std::string list = dir.readText("PBEMX001.RPT");
  std::string description = "Long retainer";
  description.resize(50, ' ');
  EXPECT_NE(list.find(" 0100 0001 100  00001   " + description + "\r\n"), std::string::npos)
      << list;
  EXPECT_EQ(list.find("Ended"), std::string::npos) << list;
  EXPECT_NE(list.find("$$END 12-2026\r\n"), std::string::npos) << list;
}

TEST_F(MoncloseTest, LastReportStepWritesTheRebuildList) {
  auto r = run("", "6");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "VORREIDX"}));
  // The list names one file, the new master that the reports have built. The block hands VORREIDX
  // the list's name and sends it back to MONCLOSE at step "AUTO", so the close starts only after
  // the rebuild.
  EXPECT_EQ(dir.readText("MONCLOSE.001"), "PBEOMMAS\r\n");
  EXPECT_EQ(r.block.workFileName, "MONCLOSE.001");
  EXPECT_EQ(r.block.nextProgram, "MONCLOSE");
  EXPECT_EQ(r.block.chainStep, "AUTO");
}

// The abort routine: the first time it chains to the menu; when that chain fails too,
// it gives up.
TEST_F(MoncloseTest, AbortRoutineEscalates) {
  // Step "6" has nowhere to go without VORREIDX, so the first run falls back to the menu. The
  // second run starts at the checklist, where the first {ENTER} asks for the menu. That program is
  // now gone too, leaving no fallback, and the run ends with status 1.
  std::remove(dir.file("bin/VORREIDX").c_str());
  auto first = run("{ENTER}", "6");
  EXPECT_EQ(first.chain, (Chain{"MONCLOSE", "KORMENU"})) << "VORREIDX missing: an error";
  EXPECT_EQ(first.block.nextProgram, "KORMENU");
  std::remove(dir.file("bin/KORMENU").c_str());
  auto second = run("{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.chain, (Chain{"MONCLOSE"}));
  EXPECT_NE(second.stderrText.find("*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***"),
            std::string::npos);
}

// Given an altClient, the adjustment moves hours to that client with job 0300 and category 200;
// without one, all three alternate fields stay blank. Cost 10.00, amount 20.00 and employee 007
// are the same in each record, so the expected interface records can be written out by hand.
std::string adjustment(const std::string& code, const std::string& client, const std::string& job,
                       const std::string& hours, const std::string& altClient = "") {
  std::string r(rec::pbtimadj::length, ' ');
  rec::set(r, rec::pbtimadj::adjustmentCode, code);
  rec::set(r, rec::pbtimadj::clientNo, client);
  rec::set(r, rec::pbtimadj::jobNo, job);
  rec::set(r, rec::pbtimadj::categoryCode, "100");
  rec::set(r, rec::pbtimadj::employeeNo, "007");
  rec::setRight(r, rec::pbtimadj::hours, hours);
  rec::setRight(r, rec::pbtimadj::cost, "10.00");
  rec::setRight(r, rec::pbtimadj::amount, "20.00");
  rec::set(r, rec::pbtimadj::billingStatus, "U");
  rec::set(r, rec::pbtimadj::altClientNo, altClient);
  rec::set(r, rec::pbtimadj::altJobNo, altClient.empty() ? "" : "0300");
  rec::set(r, rec::pbtimadj::altCategoryCode, altClient.empty() ? "" : "200");
  return r;
}

TEST_F(MoncloseTest, FullCloseCleansPassesReplacesAndAdvances) {
  // Lines up to the closed period are dropped, compared with the century added. 7901 counts as
  // 207901 and stays, 8012 counts as 198012 and goes, 9103 is the closed month itself and goes,
  // and 9104 stays. Years 79 and 80 sit on either side of the century change.
  dir.insert("PBGLJRLN", journalLine("4000000", "7901", "00001", "1.00"));
  dir.insert("PBGLJRLN", journalLine("4000000", "8012", "00002", "1.00"));
  dir.insert("PBGLJRLN", journalLine("4000000", "9103", "00003", "1.00"));
  dir.insert("PBGLJRLN", journalLine("4000000", "9104", "00004", "1.00"));
  dir.insert("PBTIMADJ", adjustment("D", "0123", "0045", "2.5"));
  dir.insert("PBTIMADJ", adjustment("A", "0124", "0045", "1.5", "0200"));
  // This adjustment has a blank client and the next one has job "0000". Neither may reach PBTRINT,
  // so of the four adjustments two are passed on, yet the adjustments file still ends up empty.
  dir.insert("PBTIMADJ", adjustment("D", "", "0045", "3"));
  dir.insert("PBTIMADJ", adjustment("D", "0125", "0000", "3"));
  dir.insert("PBEOMMAS", retainer("0900", "0001", "00001", "new master", "199103", "199103", "Y"));
  dir.insert("PBMASTER", retainer("0800", "0001", "00001", "old master", "199103", "199103", "Y"));
  // The full close refuses to run without the clearance, so it has to be obtained after the
  // control record is in place and before step "AUTO" starts.
  ASSERT_TRUE(dir.passMonthEndChecks());

  auto r = run("{ENTER}", "AUTO");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "KORMENU"}));
  EXPECT_EQ(r.block.runOptions, "");
  EXPECT_TRUE(
      onScreen(r.screenLog, "      This month has been successfully closed in Time and Billing. "));

  auto journal = dir.records("PBGLJRL");
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(rec::get(journal[0], rec::pbgljrl::invoiceNo), "00001") << "year 79 is 2079";
  EXPECT_EQ(rec::get(journal[1], rec::pbgljrl::invoiceNo), "00004");

  auto passed = dir.records("PBTRINT");
  ASSERT_EQ(passed.size(), 2u);
  namespace tri = rec::pbtrint;
  // A "D" adjustment is passed on with its signs turned: 2.5 hours, cost 10.00 and amount 20.00
  // become -2.5, -10 and -20, without trailing zeros. Employee 007 is split over the first two
  // literals, "00" ending one and "7" being the next.
  EXPECT_EQ(passed[0],
            std::string("0123004510000") + "7" + "  -2.5" + "U" + "      -10" + "     -20 " + "Y")
      << "hand-made record of the D adjustment";
  // The "A" adjustment keeps its sign and is booked to the alternate numbers, client 0200, job
  // 0300 and category 200, and not to client 0124 from which it came.
  EXPECT_EQ(rec::get(passed[1], tri::clientNo) + rec::get(passed[1], tri::jobNo) +
                rec::get(passed[1], tri::categoryCode) + rec::get(passed[1], tri::hours),
            "02000300200   1.5");
  EXPECT_TRUE(dir.records("PBTIMADJ").empty());
  // The closed period is recorded as the last one with its time history done. Next month, with
  // 04-1991 open, the check finds 03-1991 here and lets the month-end go on.
  EXPECT_EQ(dir.readText("PBTRCTL.DAT"), "\"03\",\"1991\"\r\n");

  auto control = dir.records("PBCONTRL");
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(rec::get(control[0], rec::control::periodMonth), "04");
  EXPECT_EQ(rec::get(control[0], rec::control::periodYear), "1991");

  auto master = dir.records("PBMASTER");
  ASSERT_EQ(master.size(), 1u);
  EXPECT_EQ(rec::get(master[0], pbm::clientNo), "0900");
  for (const char* gone : {"PBEOMMAS.DAT", "PBEOMJOB.DAT", "PBGLJRLN.DAT", "PB2GLNEW.DAT",
                           "PBUNAPCR.DAT", "REPLACE.JNL", "MONCHECN.001"})
    EXPECT_FALSE(dir.exists(gone)) << gone;
  EXPECT_EQ(dir.readText("MONCHECK.001"), "") << "the clearance is used up";
  EXPECT_TRUE(dir.exists("PBJOBKEY.DAT")) << "a full close leaves the job keys";
}

// Without the time module neither interface file is looked at: a record left in
// PBTRINT stops nothing, and with no profit posting either a full close goes on to the
// other module's posting. Without G/L and receivables only their own working files stay.
TEST_F(MoncloseTest, WithoutTheTimeModuleTheInterfaceFilesAreLeftAlone) {
  dir.insert("PBTRINT", std::string(40, 'X'));
  CommonBlock b = dir.menuBlock();
  b.chainStep = "MENU";
  b.timeInstalled = 0;
  // Besides testing the checks, this run writes the clearance that the close below needs. Nothing
  // else in the test obtains it, so the two runs must stay in this order and for the same period.
  auto menu = dir.run("MONCLOSE", b, "Y{ENTER}");
  EXPECT_EQ(menu.status, 0) << menu.stderrText;
  EXPECT_EQ(menu.chain, (Chain{"MONCLOSE", "VORROPTS"}));
  EXPECT_EQ(menu.block.runProgram, "MONSTART");
  EXPECT_EQ(dir.records("PBTRINT").size(), 1u) << "no PBTRCTL.DAT, yet PBTRINT is not re-created";

  dir.insert("PBTIMADJ", adjustment("D", "0123", "0045", "2.5"));
  dir.insert("PBEOMMAS", retainer("0900", "0001", "00001", "new master", "199103", "199103", "Y"));
  b.chainStep = "AUTO";
  b.profitPostInstalled = 0;
  b.glInstalled = b.arInstalled = 0;
  auto close = dir.run("MONCLOSE", b, "{ENTER}");
  EXPECT_EQ(close.status, 0) << close.stderrText;
  EXPECT_EQ(close.chain, (Chain{"MONCLOSE", "XMODPOST"}));
  EXPECT_EQ(dir.records("PBTRINT"), (std::vector<std::string>{std::string(40, 'X')}));
  EXPECT_EQ(dir.records("PBTIMADJ").size(), 1u) << "the adjustments wait for the time module";
  EXPECT_EQ(rec::get(dir.records("PBMASTER")[0], pbm::clientNo), "0900");
  EXPECT_EQ(rec::get(dir.records("PBCONTRL")[0], rec::control::periodMonth), "04");
  for (const char* kept : {"PB2GLNEW.DAT", "PBUNAPCR.DAT"}) EXPECT_TRUE(dir.exists(kept)) << kept;
  EXPECT_FALSE(dir.exists("PBGLJRLN.DAT"));
}

TEST_F(MoncloseTest, MidMonthZeroesAccrualReversalsAndKeepsThePeriod) {
  const std::string accrual(5, '\xff');
  // Five 0xFF bytes in the invoice number mark an accrual. Only the first line is both an accrual
  // and dated up to 9103, so only its reversal becomes 0.00. The second has a real invoice number
  // and the third lies after the period. Mid-month removes no line, hence three records.
  dir.insert("PBGLJRLN", journalLine("4000000", "9102", accrual, "100.00"));
  dir.insert("PBGLJRLN", journalLine("4000001", "9103", "00007", "50.00"));
  dir.insert("PBGLJRLN", journalLine("4000002", "9104", accrual, "75.00"));
  dir.insert("PBEOMMAS", retainer("0900", "0001", "00001", "new master", "199103", "199103", "Y"));

  // No clearance is obtained first: the "M" run leaves the period open and goes ahead without one.
  auto r = run("{ENTER}", "AUTO", "M");
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "KORMENU"}));
  EXPECT_TRUE(onScreen(
      r.screenLog, "   Mid month accruals have been successfully completed in Time and Billing. "));
  auto journal = dir.records("PBGLJRL");
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(rec::get(journal[0], rec::pbgljrl::reversalAmount), "        0.00");
  EXPECT_EQ(rec::get(journal[1], rec::pbgljrl::reversalAmount), "       50.00");
  EXPECT_EQ(rec::get(journal[2], rec::pbgljrl::reversalAmount), "       75.00");
  EXPECT_EQ(rec::get(dir.records("PBCONTRL")[0], rec::control::periodMonth), "03");
  EXPECT_TRUE(dir.exists("PBEOMMAS.DAT")) << "the master stays a working file";
  EXPECT_TRUE(dir.records("PBMASTER").empty());
  EXPECT_FALSE(dir.exists("PBJOBKEY.DAT"));
  EXPECT_FALSE(dir.exists("PBTRCTL.DAT"));
}

// A full close goes ahead only in the chain that passed the checklist and the
// restriction checks for the period it closes; any other chain is told so and changes
// nothing: live files, period and working files stay as they were.
TEST(MoncloseClearance, FullCloseOnlyInTheChainThatPassedTheChecksForThePeriod) {
  struct Case {
    const char* label;
    // The setup steps are lambdas without captures, so they convert to plain function pointers.
    // They return nothing because the ASSERT macros can only be used in a function returning void.
    void (*before)(DataDir&);
    bool closes;
  } cases[] = {
      {"checked in this chain", [](DataDir& d) { ASSERT_TRUE(d.passMonthEndChecks()); }, true},
      {"never checked", [](DataDir&) {}, false},
      {"checked in an earlier chain",
       [](DataDir& d) {
         ASSERT_TRUE(d.passMonthEndChecks());
         d.newChain();
       },
       false},
      {"checked for the period before",
       [](DataDir& d) {
         // The clearance is earned while 02-1991 is open, and then the period is set to 03-1991.
         // The chain is still the same one, so only the period named in the clearance can cause
         // the refusal.
         d.recreate("PBCONTRL");
         d.insert("PBCONTRL", controlRecord("02", "1991"));
         ASSERT_TRUE(d.passMonthEndChecks());
         d.recreate("PBCONTRL");
         d.insert("PBCONTRL", controlRecord("03", "1991"));
       },
       false},
      {"clearance used up by a close of this chain",
       [](DataDir& d) {
         ASSERT_TRUE(d.passMonthEndChecks());
         CommonBlock b = d.menuBlock();
         b.chainStep = "AUTO";
         ASSERT_EQ(d.run("MONCLOSE", b, "{ENTER}").status, 0);
         d.recreate("PBCONTRL");
         d.insert("PBCONTRL", controlRecord("03", "1991"));
         // The first close took these working files away and moved the period on. Both are put
         // back so that the second close finds everything it needs except a clearance, which
         // leaves that as the only reason to refuse.
         for (const char* working : {"PBEOMMAS", "PBEOMJOB", "PBGLJRLN"}) d.recreate(working);
         d.insert("PBEOMMAS",
                  retainer("0900", "0001", "00001", "new master", "199103", "199103", "Y"));
         d.insert("PBGLJRLN", journalLine("4000000", "9103", "00003", "1.00"));
       },
       false},
  };
  for (const Case& c : cases) {
    DataDir dir;
    dir.define(testing::monthEndFiles());
    dir.programs({"MONCLOSE"}, {"KORMENU", "VORROPTS", "XMODPOST"});
    dir.insert("PBCONTRL", controlRecord("03", "1991"));
    dir.insert("PBMASTER",
               retainer("0800", "0001", "00001", "old master", "199103", "199103", "Y"));
    dir.insert("PBEOMMAS",
               retainer("0900", "0001", "00001", "new master", "199103", "199103", "Y"));
    dir.insert("PBGLJRLN", journalLine("4000000", "9103", "00003", "1.00"));
    c.before(dir);
    // The snapshot is taken after the case's own setup and just before the close, so changes made
    // by the setup do not count. It holds the full bytes of every data file.
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.dataFileNames()) files[name] = dir.readText(name);
    CommonBlock b = dir.menuBlock();
    b.chainStep = "AUTO";
    b.setEnvCode(160, 2);
    auto r = dir.run("MONCLOSE", b, "{ENTER}");
    // A refusal also ends with status 0 and goes to the menu, so the status cannot tell it from a
    // completed close. The screen rows, the line on stderr and the unchanged files do that.
    ASSERT_EQ(r.status, 0) << c.label << r.stderrText;
    EXPECT_EQ(r.chain, (Chain{"MONCLOSE", "KORMENU"})) << c.label;
    if (c.closes) {
      EXPECT_EQ(rec::get(dir.records("PBCONTRL")[0], rec::control::periodMonth), "04") << c.label;
      EXPECT_EQ(rec::get(dir.records("PBMASTER")[0], pbm::clientNo), "0900") << c.label;
      continue;
    }
    std::map<std::string, std::string> after;
    for (const std::string& name : dir.dataFileNames()) after[name] = dir.readText(name);
    // Equal counts, together with every earlier name still being present, prove that the set of
    // files is the same. In the loop, count comes first so that looking up a missing name does not
    // add it to the map.
    EXPECT_EQ(after.size(), files.size()) << c.label << ": no file made or removed";
    for (const auto& [name, bytes] : files)
      EXPECT_TRUE(after.count(name) && after[name] == bytes) << c.label << ": " << name;
    EXPECT_EQ(r.block.envCode(160), 0) << c.label << ": the combined month-end ends";
    EXPECT_EQ(r.block.runOptions, "") << c.label;
    for (const char* row :
         {"      The month cannot be closed in this run: it did not pass the month-end",
          "      checklist and restriction checks for 03-1991.",
          "      Nothing has been changed.  To close the month, choose Production Billing",
          "      End of Month on the menu.", "      Press any key to return to the menu."})
      EXPECT_TRUE(onScreen(r.screenLog, row)) << c.label << ": " << row << "\n" << r.screenLog;
    EXPECT_NE(r.stderrText.find("03-1991 not closed"), std::string::npos) << c.label;
  }
}

}  // namespace
}  // namespace koral
