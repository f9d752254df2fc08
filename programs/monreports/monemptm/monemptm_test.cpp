// MONEMPTM end to end: fixtures loaded with koral, the sort file written in the narrow
// form, the report printed headless and compared line by line with text worked out from
// the report's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/monreports/report_test_kit.h"
#include "programs/monreports/sortfile.h"
#include "records/pbmaster.h"
#include "testing/scenario.h"

namespace koral::monemptm {
namespace {

using testing::blanks;
using testing::join;
using testing::padded;
using testing::printedLines;
using testing::RunResult;
using testing::Scenario;
namespace pb = rec::pbmaster;
namespace tm = rec::pbmaster::time;

// Runs the report program end to end and checks its printed lines, exit status, next program and
// sort file. A test describes time entries, loadMaster turns them into master records and a sort
// file in the same order, and run starts the program, returns the printer lines and leaves the
// rest in result. Helpers build the expected headings, and the tests add job lines and totals
// worked out by hand. Where MONSTART must do the sorting, makeSortFile runs between writing the
// master and the report. The key length is 3 + 4 + 4 characters and is passed to the program as
// sortKeyLength.
constexpr int kKeyLength = 11;  // employee, client, job

// The tests fill this by position, so a new field in the middle would shift their rows. The fields
// post and entry hold year and month as four digits, 2403 for March 2024, and post is four blanks
// on entries not yet billed.
struct Time {
  std::string employee, client, job, status, prior, post, entry, hours, amount;
  // These defaults let ordinary rows stop after the amount. Category 100 lies outside the 900 to
  // 949 range that SetUp puts in PBCONTRL.
  std::string flag174 = " ", quote = " ", category = "100";
};

// The day is a separate argument because entry carries just year and month. Both entry and post
// must have four characters, since they are cut in two here; four blanks in post give a blank year
// and a blank month.
std::string timeRecord(const Time& t, int day) {
  std::string dd = (day < 10 ? "0" : "") + std::to_string(day);
  return testing::record(tm::layout, {{pb::clientNo, t.client},
                                      {pb::jobNo, t.job},
                                      {pb::categoryCode, t.category},
                                      {pb::recordType, "1"},
                                      {pb::quoteFlag, t.quote},
                                      {pb::billingStatus, t.status},
                                      {tm::entryYear, t.entry.substr(0, 2)},
                                      {tm::entryMonth, t.entry.substr(2, 2)},
                                      {tm::entryDay, dd},
                                      {tm::employeeNo, t.employee},
                                      {tm::hours, t.hours},
                                      {tm::amount, t.amount},
                                      {pb::postYear, t.post.substr(0, 2)},
                                      {pb::postMonth, t.post.substr(2)},
                                      {pb::priorStatus, t.prior},
                                      {pb::filler174, t.flag174}});
}

// This is how the report prints the clock that run pins through KORAL_CLOCK, so the two must
// change together.
const std::string kDate = "15MAR24  10:30";
// The blanks around the name in pageHeading are counted for its 11 characters: 2 + 57 + 11 + 60
// makes a line of 130. A name of another length needs other counts.
const std::string kCompany = "ACME AGENCY";

// Gives five lines for page 1 and six for later pages, which start with a form feed. The period is
// fixed at 03-2024, so a test with another period can't use this heading.
std::vector<std::string> pageHeading(int page) {
  std::string number = std::to_string(page);
  std::vector<std::string> lines;
  if (page > 1) lines.push_back("\f");
  lines.push_back("\x0f");
  // The page number is right-aligned in four places, so page 2 has three blanks before its digit.
  lines.push_back(kDate + blanks(37) + "EMPLOYEE TIME BILLING STATUS" + blanks(42) + "Page " +
                  blanks(4 - static_cast<int>(number.size())) + number);
  lines.push_back("PB" + blanks(57) + kCompany + blanks(60));
  lines.push_back(blanks(58) + "Thru 03-2024");
  lines.push_back("");
  return lines;
}

// Kept apart from the employee line because the grand total page prints these five lines without
// an employee above them.
std::vector<std::string> columnHeadings() {
  return {"",
          blanks(44) +
              ".------ Billed This Month -----.------ Yet To Be Billed ------.------ "
              "Cancelled ------",
          "   Job       Client             Job         |Charge            N/C   Total |Charge    "
          "        N/C   Total |Charge           Total ",
          "  Number      Name             Title        |Hours   Amount   Hours  Hours |Hours   "
          "Amount   Hours  Hours |Hours   Amount   Hours ",
          "--------- ------------- --------------------|------ --------- ------ ------|------ "
          "--------- ------ ------|------ --------- ------"};
}

std::vector<std::string> employeeHeading(const std::string& name) {
  std::vector<std::string> lines{"Employee: " + padded(name, 37)};
  for (auto& l : columnHeadings()) lines.push_back(l);
  return lines;
}

// The 45 blanks span the job, client and title columns with their separators: 9 + 1 + 13 + 1 + 20
// + 1. The totals lines reach the same position with 27 characters of text and 18 blanks.
const std::string kUnderline = blanks(45) +
                               "------ --------- ------ ------ ------ --------- ------ ------ "
                               "------ --------- ------";
// Holds four columns of widths 6, 9, 6 and 6 with one blank between them, so it can be given to
// join as a single piece.
const std::string kZeroColumn = "  0.00      0.00   0.00   0.00";  // hours, amount, n/c, total
// The cancelled group has no N/C column, hence three values instead of four.
const std::string kZeroCancelled = "  0.00      0.00   0.00";

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

class MonemptmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(
        std::vector<std::string>{"MONEMPTM", "MONSTART"},
        std::vector<std::string>{"MONISSUE", "MONACCTG", "MONACCRL", "MONLEDGR", "MONCLOSE"});
    s->init();
    // March 2024 is the period against which the entries' 2402, 2403 and 2404 are judged.
    s->load("PBCONTRL",
            "periodMonth,periodYear,costOnlyCategoryLow,costOnlyCategoryHigh\n03,2024,900,949\n");
    s->load("EMPLOYEE", "employeeNo,employeeName\n001,ALICE ADAMS\n002,BOB BROWN\n");
    // The first name is longer than the 13 characters printed, so it shows the cut. Client 0300 is
    // left out on purpose, for the entry whose client can't be found.
    s->load("CLIENT", "clientNo,clientName\n0100,ACME CORPORATION LTD\n0200,BETA\n");
    // Job 0002 has billing state S, which moves its hours to N/C. The first title is longer than
    // the 20 characters printed.
    s->load("JOB",
            "jobClientNo,jobNo,jobTitle,jobBillingState\n0100,0001,WEBSITE REDESIGN PHASE TWO,"
            "\n0100,0002,BROCHURE,S\n0200,0001,LOGO,\n");
  }

  // Loads the entries in the order given (record n = entry n) and, unless MONSTART is to
  // make it, writes the sort file listing them in that same order.
  void loadMaster(const std::vector<Time>& entries, bool writeSortFile = true) {
    std::string raw;
    std::vector<sortfile::Entry> list;
    for (size_t i = 0; i < entries.size(); ++i) {
      // Days run from 1 to 28 and then start again, which keeps them valid in any month; the 29th
      // entry gets day 1.
      raw += timeRecord(entries[i], static_cast<int>(i % 28) + 1) + "\n";
      const Time& t = entries[i];
      // Record numbers start at 1. The key is joined without separators, so employee, client and
      // job must have their full widths of 3, 4 and 4. Nothing is sorted here: the caller lists
      // the entries in key order.
      list.push_back({static_cast<uint32_t>(i + 1), t.employee + t.client + t.job});
    }
    std::string path = s->file("master.txt");
    Scenario::write(path, raw);
    std::string out;
    // A failed ASSERT leaves this helper but not the test that called it. Because of --replace, a
    // test can load a new master more than once.
    ASSERT_EQ(s->shell(s->koral() + " load " + testing::shellQuoted(s->dir()) +
                           " PBMASTER --raw --replace " + testing::shellQuoted(path),
                       &out),
              0)
        << out;
    if (!writeSortFile) return;
    ASSERT_TRUE(sortfile::write(s->file("SORTKEY.001"), list, kKeyLength, entries.size()));
  }

  std::vector<std::string> run(const std::string& keys = "") {
    // The old printer file is removed first, so that the lines returned come from this run alone.
    std::string printer = s->file("printer.txt");
    ::unlink(printer.c_str());
    // The key length is set by hand because the report may run here without MONSTART before it.
    // Step 2 is the report's own place in the sequence; the tests expect chainStep 3 afterwards.
    result = s->run("MONEMPTM",
                    {"--step", "2", "--options", "ENNYYY", "--set",
                     "sortKeyLength=" + std::to_string(kKeyLength), "--env-text",
                     "130=" + padded(kCompany, 30), "--keys", keys},
                    {"KORAL_CLOCK=2024-03-15 10:30:00", "KORAL_PRINTER=" + printer});
    return printedLines(Scenario::read(printer));
  }

  std::unique_ptr<Scenario> s;
  // Holds the outcome of the latest run and is overwritten by the next one.
  testing::RunResult result;
};

// Status D is placed by its posting month: 2403 is billed this month, 2404 is still to be billed,
// and 2402 is left out. Prior status C moves it to cancelled and N to the N/C hours. Hours under
// N/C count in the total, but their amount is not printed.
TEST_F(MonemptmTest, ColumnsByStatusAndPeriod) {
  loadMaster({
      {"   ", "0100", "0001", "B", " ", "    ", "2403", "9.00", "900.00"},      // blank employee
      {"001", "0100", "0001", "D", "B", "2403", "2402", "2.00", "200.00"},      // billed now
      {"001", "0100", "0001", "D", "B", "2402", "2402", "5.00", "500.00"},      // billed before
      {"001", "0100", "0001", "D", "B", "2404", "2403", "1.50", "150.00"},      // billed later
      {"001", "0100", "0001", "D", "C", "2403", "2403", "1.00", "80.00"},       // prior C
      {"001", "0100", "0001", "D", "C", "2403", "2403", "7.00", "70.00", "1"},  // left out
      {"001", "0100", "0001", "C", " ", "    ", "2401", "6.00", "60.00", "1"},  // left out
      {"001", "0100", "0001", "C", " ", "    ", "2403", "0.50", "40.00", "1"},  // cancelled
      {"001", "0100", "0001", "B", " ", "    ", "2404", "8.00", "80.00"},       // after the period
      {"001", "0100", "0001", "B", " ", "    ", "2403", "4.00", "40.00", " ", "Q"},  // estimate
      {"001", "0100", "0001", "B", " ", "    ", "2403", "3.00", "90.00", " ", " ", "920"},
      {"001", "0100", "0002", "B", " ", "    ", "2403", "4.00", "400.00"},  // job state S
      {"002", "0200", "0001", "N", " ", "    ", "2403", "1.25", "50.00"},
      {"002", "0200", "0001", "B", " ", "    ", "2403", "2.75", "275.00"},
      {"002", "0200", "0001", "D", "N", "2403", "2403", "1.00", "100.00"},  // prior N
      {"002", "0300", "0009", "B", " ", "    ", "2403", "0.25", "25.00"},   // no client, no job
  });
  std::vector<std::string> lines = run();
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.chain, "MONEMPTM MONACCTG");
  EXPECT_EQ(result.fields["chainStep"], "3");
  EXPECT_EQ(result.fields["sortFileName"], "");
  EXPECT_FALSE(Scenario::exists(s->file("SORTKEY.001")));

  std::vector<std::string> expected = pageHeading(1);
  append(expected, employeeHeading("ALICE ADAMS"));
  // Yet to be billed is 1.50 from the entry posted in 2404, plus 3.00 under N/C because category
  // 920 lies within 900 to 949; the total is 4.50 and the 90.00 is dropped. Cancelled adds 1.00 +
  // 0.50 hours and 80.00 + 40.00. The estimate and the entry made in 2404 add nothing.
  expected.push_back(
      join({"0100-0001", "ACME CORPORAT", "WEBSITE REDESIGN PHA", "  2.00", "   200.00", "  0.00",
            "  2.00", "  1.50", "   150.00", "  3.00", "  4.50", "  1.50", "   120.00", "  1.50"}));
  // Job state S puts the 4.00 hours under N/C, and the 400.00 appears nowhere.
  expected.push_back(join({"0100-0002", "ACME CORPORAT", padded("BROCHURE", 20), kZeroColumn,
                           "  0.00", "     0.00", "  4.00", "  4.00", kZeroCancelled}));
  expected.push_back(kUnderline);
  // Sums the two job lines: N/C is 3.00 + 4.00 = 7.00, and with 1.50 chargeable hours the total is
  // 8.50.
  expected.push_back("** Totals For Employee  001" + blanks(18) +
                     join({"  2.00", "   200.00", "  0.00", "  2.00", "  1.50", "   150.00",
                           "  7.00", "  8.50", "  1.50", "   120.00", "  1.50"}));
  append(expected, pageHeading(2));
  append(expected, employeeHeading("BOB BROWN"));
  // Prior status N gives 1.00 billed N/C hour without its 100.00. Status N gives 1.25 N/C hours
  // without their 50.00, which with 2.75 chargeable hours makes 4.00.
  expected.push_back(
      join({"0200-0001", padded("BETA", 13), padded("LOGO", 20), "  0.00", "     0.00", "  1.00",
            "  1.00", "  2.75", "   275.00", "  1.25", "  4.00", kZeroCancelled}));
  // An entry whose client and job aren't on file is still printed and counted; the messages are
  // cut to 13 and 20 characters like real names.
  expected.push_back(join({"0300-0009", "*** Not in fi", "*** Not in Job file ", kZeroColumn,
                           "  0.25", "    25.00", "  0.00", "  0.25", kZeroCancelled}));
  expected.push_back(kUnderline);
  expected.push_back("** Totals For Employee  002" + blanks(18) +
                     join({"  0.00", "     0.00", "  1.00", "  1.00", "  3.00", "   300.00",
                           "  1.25", "  4.25", kZeroCancelled}));
  // The grand total gets a page of its own.
  append(expected, pageHeading(3));
  append(expected, columnHeadings());
  expected.push_back("");
  // Grand totals are spread over two lines. This one has the chargeable and N/C hours, for example
  // 1.50 + 3.00 = 4.50 and 7.00 + 1.25 = 8.25; for cancelled it has the hours and their total.
  expected.push_back("***   Grand Total" + blanks(28) + "  2.00" + blanks(10) + "   1.00" +
                     blanks(7) + "   4.50" + blanks(10) + "   8.25" + blanks(7) + "   1.50" +
                     blanks(10) + "   1.50");
  // The second line has the amounts and total hours, such as 150.00 + 300.00 = 450.00 and 4.50 +
  // 8.25 = 12.75.
  expected.push_back("***  All Employees" + blanks(34) + "   200.00" + blanks(7) + "   3.00" +
                     blanks(8) + "   450.00" + blanks(7) + "  12.75" + blanks(8) + "   120.00");
  expected.push_back("\x12\f");
  // The sizes must agree before the loop, which indexes both lists and would otherwise run past
  // the shorter one.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// Period 01-2000: an entry of 12-99 billed in 01-00 is billed this month, one of 11-99
// is yet to be billed, one of 02-00 is after the period; the years 99 come before 00.
TEST_F(MonemptmTest, PeriodsComparedAcrossTheCentury) {
  // Replaces the March 2024 period from SetUp before the report reads it.
  s->load("PBCONTRL",
          "periodMonth,periodYear,costOnlyCategoryLow,costOnlyCategoryHigh\n01,2000,900,949\n");
  // Compared as plain digits, 9912 would come after 0001 and the first two entries would seem to
  // lie beyond the period.
  loadMaster({
      {"001", "0100", "0001", "D", "B", "0001", "9912", "2.00", "200.00"},
      {"001", "0100", "0001", "B", " ", "    ", "9911", "1.00", "100.00"},
      {"001", "0100", "0001", "B", " ", "    ", "0002", "8.00", "800.00"},
  });
  std::vector<std::string> lines = run();
  EXPECT_EQ(result.status, 0) << result.out;
  std::string job =
      join({"0100-0001", "ACME CORPORAT", "WEBSITE REDESIGN PHA", "  2.00", "   200.00", "  0.00",
            "  2.00", "  1.00", "   100.00", "  0.00", "  1.00", kZeroCancelled});
  std::string printed;
  for (const auto& l : lines) printed += l + "\n";
  // Looks for two single lines rather than the whole report, because pageHeading has another
  // period built in. The joined text is there for the failure message.
  EXPECT_NE(std::find(lines.begin(), lines.end(), job), lines.end()) << printed;
  EXPECT_NE(std::find(lines.begin(), lines.end(), blanks(58) + "Thru 01-2000"), lines.end());
}

TEST_F(MonemptmTest, MissingSortFilePrintsNoRecords) {
  // Neither a master nor a sort file has been loaded. The program must still end normally, with
  // one page heading and the message but no column headings or totals.
  std::vector<std::string> lines = run();
  EXPECT_EQ(result.status, 0) << result.out;
  std::vector<std::string> expected = pageHeading(1);
  append(expected, {"", "***** THERE ARE NO RECORDS TO PRINT *****", "\x12\f"});
  EXPECT_EQ(lines, expected);
}

// 48 jobs of one employee: 47 fill the first page after the two headings, the 48th and
// the employee's totals go on the second page under the repeated heading, and the next
// employee starts page 3.
TEST_F(MonemptmTest, PageHoldsFortySevenJobLines) {
  std::vector<Time> entries;
  for (int j = 1; j <= 48; ++j) {
    // Starting at 1001 keeps the numbers four digits wide and in ascending order, so the keys keep
    // their length. None of these jobs is on file, which explains the title expected below.
    std::string job = std::to_string(1000 + j);
    entries.push_back({"001", "0200", job, "B", " ", "    ", "2403", "1.00", "10.00"});
  }
  entries.push_back({"002", "0200", "0001", "B", " ", "    ", "2403", "1.00", "10.00"});
  loadMaster(entries);
  std::vector<std::string> lines = run();
  EXPECT_EQ(result.status, 0) << result.out;

  auto jobLine = [](const std::string& client, const std::string& job, const std::string& title) {
    return join({client + "-" + job, padded("BETA", 13), padded(title, 20), kZeroColumn, "  1.00",
                 "    10.00", "  0.00", "  1.00", kZeroCancelled});
  };
  std::vector<std::string> expected = pageHeading(1);
  append(expected, employeeHeading("ALICE ADAMS"));
  for (int j = 1; j <= 47; ++j)
    expected.push_back(jobLine("0200", std::to_string(1000 + j), "*** Not in Job file "));
  append(expected, pageHeading(2));
  append(expected, employeeHeading("ALICE ADAMS"));
  expected.push_back(jobLine("0200", "1048", "*** Not in Job file "));
  expected.push_back(kUnderline);
  // The totals cover both pages: 48 entries of 1.00 hour and 10.00 each give 48.00 and 480.00.
  expected.push_back(
      "** Totals For Employee  001" + blanks(18) +
      join({kZeroColumn, " 48.00", "   480.00", "  0.00", " 48.00", kZeroCancelled}));
  append(expected, pageHeading(3));
  append(expected, employeeHeading("BOB BROWN"));
  expected.push_back(jobLine("0200", "0001", "LOGO"));
  // At least this many lines are needed, not exactly as many, because the grand total page that
  // follows is not compared here.
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  // Page 1: 5 heading lines (the line count 7) + 6 employee heading lines + 47 job lines.
  EXPECT_EQ(lines[5 + 6 + 47], "\f");
}

// Three entries of two employees, the report they give, and MONSTART making the sort file
// from PBMASTER.DAT for MONEMPTM to read the master in its order.
class ThreeEntryReport : public MonemptmTest {
 protected:
  // The master must be in place before this is called, and run must come after it. MONSTART's
  // outcome stays in a local variable, so result still belongs to the report.
  void makeSortFile() {
    RunResult start = s->run("MONSTART", {"--step", "1", "--options", "ENNYYY"});
    ASSERT_EQ(start.status, 0) << start.out;
    EXPECT_EQ(start.chain, "MONSTART MONISSUE");
    EXPECT_EQ(start.fields["sortFileName"], "SORTKEY.001");
  }
  // The text is the same whatever order the master was loaded in, because the report follows the
  // sort file.
  static std::vector<std::string> expectedReport() {
    std::vector<std::string> expected = pageHeading(1);
    append(expected, employeeHeading("ALICE ADAMS"));
    // The 0.50 hours were entered in 2402 but posted in 2403, so they count as billed this month;
    // the open entry gives the 1.00 still to be billed.
    expected.push_back(
        join({"0100-0001", "ACME CORPORAT", "WEBSITE REDESIGN PHA", "  0.50", "    40.00", "  0.00",
              "  0.50", "  1.00", "   100.00", "  0.00", "  1.00", kZeroCancelled}));
    expected.push_back(kUnderline);
    expected.push_back("** Totals For Employee  001" + blanks(18) +
                       join({"  0.50", "    40.00", "  0.00", "  0.50", "  1.00", "   100.00",
                             "  0.00", "  1.00", kZeroCancelled}));
    append(expected, pageHeading(2));
    append(expected, employeeHeading("BOB BROWN"));
    expected.push_back(join({"0200-0001", padded("BETA", 13), padded("LOGO", 20), kZeroColumn,
                             "  2.00", "   200.00", "  0.00", "  2.00", kZeroCancelled}));
    expected.push_back(kUnderline);
    expected.push_back(
        "** Totals For Employee  002" + blanks(18) +
        join({kZeroColumn, "  2.00", "   200.00", "  0.00", "  2.00", kZeroCancelled}));
    append(expected, pageHeading(3));
    append(expected, columnHeadings());
    expected.push_back("");
    // The two employees' open hours add up to 1.00 + 2.00 = 3.00.
    expected.push_back("***   Grand Total" + blanks(28) + "  0.50" + blanks(10) + "   0.00" +
                       blanks(7) + "   3.00" + blanks(10) + "   0.00" + blanks(7) + "   0.00" +
                       blanks(10) + "   0.00");
    expected.push_back("***  All Employees" + blanks(34) + "    40.00" + blanks(7) + "   0.50" +
                       blanks(8) + "   300.00" + blanks(7) + "   3.00" + blanks(8) + "     0.00");
    expected.push_back("\x12\f");
    return expected;
  }
  // A repeated pass starts again at page 1, so the whole report is expected once per pass. The
  // sort file has to last through the passes and be gone at the end.
  void expectReport(const std::string& keys = "", int passes = 1) {
    std::vector<std::string> lines = run(keys);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.chain, "MONEMPTM MONACCTG");
    EXPECT_FALSE(Scenario::exists(s->file("SORTKEY.001")));
    std::vector<std::string> expected;
    for (int i = 0; i < passes; ++i) append(expected, expectedReport());
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  }
  const Time bob{"002", "0200", "0001", "B", " ", "    ", "2403", "2.00", "200.00"};
  const Time aliceOpen{"001", "0100", "0001", "B", " ", "    ", "2403", "1.00", "100.00"};
  const Time aliceBilled{"001", "0100", "0001", "D", "B", "2403", "2402", "0.50", "40.00"};
};

// MONSTART lists employee 001 (records given after 002's) first.
TEST_F(ThreeEntryReport, MonstartNarrowSortFile) {
  // The records are numbered 1 for Bob and 2 and 3 for Alice; false leaves the sort file to
  // MONSTART.
  loadMaster({bob, aliceOpen, aliceBilled}, false);
  makeSortFile();
  std::string bytes = Scenario::read(s->file("SORTKEY.001"));
  // An entry is a 2-byte record number followed by the 11-character key, and this form has no
  // header.
  ASSERT_EQ(bytes.size(), 3u * 13);
  // The number is stored low byte first. The explicit length 2 keeps the zero byte, at which the
  // string would otherwise end.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x02\x00", 2));  // record 2: 001 first
  expectReport();
}

// A master of 70,000 records written straight to PBMASTER.DAT (free slots but three):
// the entries at 65,537 and 69,999 are past what a 16-bit record number can address.
TEST_F(ThreeEntryReport, MonstartWideSortFileBeyond65535Records) {
  const size_t count = 70000;
  std::string bytes(count * pb::length, '\0');
  // Record numbers start at 1, so record 3 begins at offset 2 * pb::length. The new text must be
  // exactly pb::length long, or the records after it would shift.
  auto put = [&](size_t number, const Time& t) {
    bytes.replace((number - 1) * pb::length, pb::length, timeRecord(t, 1));
  };
  put(3, bob);
  put(65537, aliceOpen);
  put(69999, aliceBilled);
  Scenario::write(s->file("PBMASTER.DAT"), bytes);
  std::string out;
  // The master was written without koral's load, so its index has to be rebuilt before the
  // programs use it.
  ASSERT_EQ(s->shell(s->koral() + " reindex " + testing::shellQuoted(s->dir()) + " PBMASTER", &out),
            0)
      << out;
  makeSortFile();
  std::string sort = Scenario::read(s->file("SORTKEY.001"));
  ASSERT_EQ(sort.size(), 4u * 15);  // the header and three entries of 4 + 11 bytes
  // The first entry follows a 15-byte header. Low byte first, 01 00 01 00 is 1 + 65,536 = 65,537;
  // cut to 16 bits it would become record 1.
  EXPECT_EQ(sort.substr(15, 4), std::string("\x01\x00\x01\x00", 4));  // 65,537
  expectReport();
}

// Esc at the first record, answered "N": that pass runs to its end and the whole report
// is printed once more. F10 suspends until F10 again and changes nothing printed.
TEST_F(ThreeEntryReport, EscAnsweredNPrintsAgainAndF10Suspends) {
  struct Case {
    const char* label;
    std::string keys;
    int passes;
    std::string screenText;
  } cases[] = {
      {"Esc, N", "!{ESC}N{ENTER}", 2,
       "Escaping from this report will abort End of Month, Are you sure ?"},
      {"F10 twice", "!{F10}{F10}", 1, "Press <F10> to continue printing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous case ended with the sort file deleted, so master and sort file are made anew.
    loadMaster({aliceOpen, aliceBilled, bob});
    // Clears the earlier screens, so that the text found below was shown in this case.
    s->clearScreens();
    expectReport(c.keys, c.passes);
    EXPECT_EQ(result.fields["chainStep"], "3");
    EXPECT_NE(s->screens().find(c.screenText), std::string::npos);
  }
}

// Esc answered "Y" at the first record: nothing is added, the terminated line follows the
// no-records line, and the cancelled month-end goes back to the menu.
TEST_F(ThreeEntryReport, EscAnsweredYCancelsTheMonthEnd) {
  loadMaster({aliceOpen, aliceBilled, bob});
  std::vector<std::string> lines = run("!{ESC}Y{ENTER}");
  EXPECT_EQ(result.status, 0) << result.out;
  // The chain goes to the menu instead of MONACCTG, although chainStep has still moved on to 3.
  EXPECT_EQ(result.chain, "MONEMPTM KORMENU");
  EXPECT_EQ(result.fields["chainStep"], "3");
  // One pass is expected, as answering Y does not ask for another. It stops before the first entry
  // is counted, so there are no headings for employees and no totals.
  std::vector<std::string> expected = pageHeading(1);
  append(expected, {"", "***** THERE ARE NO RECORDS TO PRINT *****",
                    "*****  PRINTING TERMINATED BY THE OPERATOR *****", "\x12\f"});
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace koral::monemptm
