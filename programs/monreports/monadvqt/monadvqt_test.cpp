// MONADVQT end to end: fixtures loaded with koral, the report printed headless and
// compared line by line with text worked out from the report's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/monreports/report_test_kit.h"
#include "records/pbmaster.h"
#include "testing/scenario.h"

namespace koral::monadvqt {
namespace {

using testing::blanks;
using testing::padded;
using testing::printedLines;
using testing::Scenario;
namespace pb = rec::pbmaster;

// Builds billing master records and the report lines expected from them, runs the program on them
// and compares the printed text. The line helpers below write out the layout again instead of
// using the program's pictures, so a changed picture shows up as a difference. The fixture loads
// control, client and job data; a test adds its master records with loadMaster and then calls run,
// which returns the lines and leaves the exit status and chain in result. This function makes the
// common part of a record, and quote sets both marks that the report asks of a quote.
std::string header(const std::string& client, const std::string& job, const std::string& type,
                   const std::string& status, const std::string& entry, int day, bool quote) {
  return testing::record(pb::other::layout, {{pb::clientNo, client},
                                             {pb::jobNo, job},
                                             {pb::categoryCode, "100"},
                                             {pb::recordType, type},
                                             {pb::quoteFlag, quote ? "Q" : " "},
                                             {pb::billingStatus, status},
                                             {pb::summaryMark, quote ? "2" : " "},
                                             {pb::time::entryYear, entry.substr(0, 2)},
                                             {pb::time::entryMonth, entry.substr(2, 2)},
                                             {pb::time::entryDay, std::to_string(10 + day)}});
}
// Status "B" gets the record selected, while billed decides its columns: "Y" fills billed, applied
// and balance, anything else to bill. A different day tells apart two advances of one job.
std::string advance(const std::string& client, const std::string& job, const std::string& entry,
                    const std::string& amount, const std::string& billed,
                    const std::string& applied, int day = 1) {
  std::string r = header(client, job, "5", "B", entry, day, false);
  rec::setRight(r, pb::advance::amount, amount);
  rec::set(r, pb::advance::advanceBilled, billed);
  rec::setRight(r, pb::advance::appliedAmount, applied);
  return r;
}

const std::string kCompany = "ACME AGENCY";

// The expected top of a page: nine lines on page 1, of which the program counts eight because the
// leading control line is left out. Later pages have a form feed in front.
std::vector<std::string> pageHeader(int page) {
  std::string n = std::to_string(page);
  std::vector<std::string> lines;
  if (page > 1) lines.push_back("\f");
  lines.push_back("\x0f");
  // The date and time come from the fixed clock that run passes in, and change with it.
  lines.push_back("15MAR24  10:30" + blanks(37) + "ADVANCE/QUOTE BILLING STATUS" + blanks(42) +
                  "Page " + blanks(4 - static_cast<int>(n.size())) + n);
  lines.push_back("PB" + blanks(57) + kCompany + blanks(60));
  // Fits only the period loaded in SetUp, so a test with another period has to leave the heading
  // out.
  lines.push_back(blanks(58) + "Thru 03-2024");
  lines.push_back("");
  lines.push_back(blanks(96) + "For those that have been billed ");
  lines.push_back(blanks(67) + "Date      Amount         --------------------------------------");
  lines.push_back(" Clnt  Job" + blanks(46) +
                  "Type    Established  to bill        Amount        "
                  "Applied       Balance   ");
  lines.push_back(" ---- ---- " + std::string(44, '-') +
                  " ------- -----------  ----------     ----------    ----------    ----------");
  return lines;
}

// Thirteen-wide amounts as "#########,.##" prints them.
std::string amt(const std::string& text) {
  return blanks(13 - static_cast<int>(text.size())) + text;
}

std::string clientLine(const std::string& no, const std::string& name) {
  return " " + no + blanks(6) + padded(name, 44);
}
// An empty date is padded to eight blanks, which is what the report prints for a job without an
// opening date.
std::string jobLine(const std::string& job, const std::string& desc, const std::string& type,
                    const std::string& date, const std::string& toBill, const std::string& billed,
                    const std::string& applied, const std::string& balance) {
  return blanks(6) + job + " " + padded(desc, 44) + " " + padded(type, 7) + "  " + padded(date, 8) +
         " " + amt(toBill) + "  " + amt(billed) + " " + amt(applied) + " " + amt(balance);
}
std::string totalsLine(const std::string& label, const std::string& toBill,
                       const std::string& billed, const std::string& applied,
                       const std::string& balance) {
  return blanks(58) + padded(label, 15) + " " + amt(toBill) + "  " + amt(billed) + " " +
         amt(applied) + " " + amt(balance);
}
const std::string kSingle = blanks(77) + "----------     ----------    ----------    ----------";
const std::string kDouble = blanks(77) + "==========     ==========    ==========    ==========";

// Google Test makes a new object of this class for each test, so no scenario is carried from one
// test to another.
class MonadvqtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"MONADVQT"},
                                   std::vector<std::string>{"MONEMPTM", "VORDISPL"});
    s->init();
    // With period 03-2024, entries up to 2403 count and those of 2404 do not.
    s->load("PBCONTRL", "periodMonth,periodYear\n03,2024\n");
    s->load("CLIENT", "clientNo,clientName\n0100,ACME CORP\n0200,BETA\n0300,GAMMA\n");
    // Job 0002 has no opening date, to show the blank date column, and client 0300 has no job at
    // all.
    s->load("JOB",
            "jobClientNo,jobNo,jobDescription,openedYear,openedMonth,openedDay\n"
            "0100,0001,WEBSITE,24,01,15\n0100,0002,BROCHURE,,,\n0200,0001,LOGO,23,11,02\n");
  }
  // Puts one raw record on each line. The load replaces what was there, so a test can call this
  // again inside a loop.
  void loadMaster(const std::vector<std::string>& records) {
    std::string raw;
    for (const auto& r : records) raw += r + "\n";
    std::string path = s->file("master.txt");
    Scenario::write(path, raw);
    std::string out;
    // ASSERT_EQ returns from the function it stands in, which is why this one must return void.
    ASSERT_EQ(s->shell(s->koral() + " load " + testing::shellQuoted(s->dir()) +
                           " PBMASTER --raw --replace " + testing::shellQuoted(path),
                       &out),
              0)
        << out;
  }
  // Passes options as the run options and returns the printed lines, read from the printer file or
  // from target when one is given.
  std::vector<std::string> run(const std::string& options, const std::string& target = "",
                               const std::string& keys = "") {
    // Removes the output of an earlier run in the same test, which could otherwise be read as the
    // output of this one.
    std::string printer = s->file("printer.txt");
    ::unlink(printer.c_str());
    result = s->run("MONADVQT",
                    {"--step", "1", "--options", options, "--env-text",
                     "130=" + padded(kCompany, 30), "--keys", keys},
                    {"KORAL_CLOCK=2024-03-15 10:30:00", "KORAL_PRINTER=" + printer});
    return printedLines(Scenario::read(target.empty() ? printer : s->file(target)));
  }
  std::unique_ptr<Scenario> s;
  testing::RunResult result;
};

TEST_F(MonadvqtTest, AdvancesAndQuotesByClientAndJob) {
  // Billed, so 500.00 goes to billed, 200.00 to applied and the difference of 300.00 to balance.
  std::string billedQuote = header("0100", "0001", "2", "D", "2401", 1, true);
  rec::setRight(billedQuote, pb::cost::amount, "500.00");
  rec::setRight(billedQuote, pb::cost::appliedAmount, "200.00");
  // Established a month after the period: its 700.00 must not appear in a line or a total.
  std::string lateQuote = header("0100", "0001", "2", "B", "2404", 2, true);
  rec::setRight(lateQuote, pb::cost::amount, "700.00");
  std::string timeQuote = header("0100", "0002", "1", "B", "2403", 1, true);
  rec::setRight(timeQuote, pb::time::amount, "120.00");
  // The two purchase amounts must come out as one figure of 150.00.
  std::string purchaseQuote = header("0200", "0001", "3", "B", "2402", 1, true);
  rec::setRight(purchaseQuote, pb::purchase::amount, "100.00");
  rec::setRight(purchaseQuote, pb::purchase::amount2, "50.00");
  // Without the quote flag this record is selected but gives its job no line, so client 0300 must
  // be missing from the report altogether.
  std::string actual = header("0300", "0001", "1", "B", "2403", 1, false);
  rec::setRight(actual, pb::time::amount, "80.00");
  // The two advances of job 0001 share one line: 250.00 to bill from the second, and 1,000.00,
  // 400.00 and 600.00 from the first.
  loadMaster({billedQuote, lateQuote, advance("0100", "0001", "2402", "1000.00", "Y", "400.00"),
              advance("0100", "0001", "2403", "250.00", "N", "", 2), timeQuote, purchaseQuote,
              actual});
  std::vector<std::string> lines = run("E");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.chain, "MONADVQT MONEMPTM");
  EXPECT_EQ(result.fields["chainStep"], "2");

  // Client 0100 has 370.00 to bill, from the advance of 250.00 and the time quote of 120.00. The
  // advance totals are the grand totals less the quotes, so 520.00 less 270.00 must give 250.00
  // again.
  std::vector<std::string> expected = pageHeader(1);
  for (const std::string& l : std::vector<std::string>{
           clientLine("0100", "ACME CORP"),
           jobLine("0001", "WEBSITE", "Advance", "01-15-24", "250.00", "1,000.00", "400.00",
                   "600.00"),
           jobLine("0001", "WEBSITE", "Quote", "01-15-24", "0.00", "500.00", "200.00", "300.00"),
           jobLine("0002", "BROCHURE", "Quote", "", "120.00", "0.00", "0.00", "0.00"), kSingle,
           totalsLine("Client totals", "370.00", "1,500.00", "600.00", "900.00"),
           clientLine("0200", "BETA"),
           jobLine("0001", "LOGO", "Quote", "11-02-23", "150.00", "0.00", "0.00", "0.00"), kSingle,
           totalsLine("Client totals", "150.00", "0.00", "0.00", "0.00"), "", "",
           totalsLine("Quote totals", "270.00", "500.00", "200.00", "300.00"),
           totalsLine("Advance totals", "250.00", "1,000.00", "400.00", "600.00"), kDouble,
           totalsLine("Grand totals", "520.00", "1,500.00", "600.00", "900.00"), kDouble, "\x12\f"})
    expected.push_back(l);
  // An ASSERT, so that the loop below does not index past the end of a shorter report.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// Header 8 lines, the client line and 50 job lines: the 51st job line would leave fewer
// than two lines, so it starts page 2, without the client line.
TEST_F(MonadvqtTest, NewPageInsideAClientKeepsTheClientLineOff) {
  std::vector<std::string> records;
  // Jobs 5001 to 5051 are not in the job file, so these lines also cover the text for a missing
  // job.
  for (int j = 1; j <= 51; ++j)
    records.push_back(advance("0200", std::to_string(5000 + j), "2403", "1.00", "N", ""));
  loadMaster(records);
  // The "S" run leaves its report in a file of the scenario and chains to VORDISPL, so the lines
  // are read from there and not from the printer file.
  std::vector<std::string> lines = run("S", "REPORT.001");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.chain, "MONADVQT VORDISPL");
  auto advanceLine = [](int j) {
    return jobLine(std::to_string(5000 + j), "*** Not in Job file ***", "Advance", "", "1.00",
                   "0.00", "0.00", "0.00");
  };
  std::vector<std::string> expected = pageHeader(1);
  expected.push_back(clientLine("0200", "BETA"));
  for (int j = 1; j <= 50; ++j) expected.push_back(advanceLine(j));
  for (const auto& l : pageHeader(2)) expected.push_back(l);
  // Follows the headings of page 2 directly; a client line in between would fail the comparison.
  expected.push_back(advanceLine(51));
  expected.push_back(kSingle);
  // 51 advances of 1.00, so the total runs across both pages.
  expected.push_back(totalsLine("Client totals", "51.00", "0.00", "0.00", "0.00"));
  // The expected lines stop at the client totals, so the report may be longer and its final totals
  // are not compared.
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// A print command that fails is error 25 wherever it is found (at a line once it has
// stopped reading, or in its exit status at the end), reported once, and the run goes
// back to the menu (the job's clean-up raises nothing more).
TEST_F(MonadvqtTest, FailedPrintCommandIsOnePrinterFaultAndBackToTheMenu) {
  struct Case {
    const char* label;
    const char* command;
    int jobs;  // 600 job lines are more than a pipe holds
  };
  // Both commands exit with 3, the status looked for in the message below.
  const Case cases[] = {
      {"stops reading after the first line", "|head -n 1 >/dev/null; exit 3", 600},
      {"reads everything, then fails", "|cat >/dev/null; exit 3", 1}};
  for (const Case& c : cases) {
    std::vector<std::string> records;
    for (int j = 1; j <= c.jobs; ++j)
      records.push_back(advance("0200", std::to_string(5000 + j), "2403", "1.00", "N", ""));
    loadMaster(records);
    // Calls the scenario directly instead of the fixture's run, because the printer here is a
    // command and leaves no file to read back.
    testing::RunResult r =
        s->run("MONADVQT", {"--step", "1", "--options", "E", "--keys", "{ENTER}{ENTER}{ENTER}"},
               {"KORAL_CLOCK=2024-03-15 10:30:00", std::string("KORAL_PRINTER=") + c.command});
    EXPECT_EQ(r.chain, "MONADVQT KORMENU") << c.label << r.out;
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    size_t first = r.out.find("error 25:");
    EXPECT_NE(first, std::string::npos) << c.label << r.out;
    // Searches on from just after the first message, so a second one fails the test. If there was
    // no first one, npos plus 1 wraps round to 0 and the whole text is searched.
    EXPECT_EQ(r.out.find("error 25:", first + 1), std::string::npos) << c.label << r.out;
    EXPECT_NE(r.out.find("the print command failed (status 3)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("CANNOT RECOVER"), std::string::npos) << c.label << r.out;
  }
}

// Period 01-2000: the advance of 12-99 is established before it and counted; the one of
// 02-00 after it is not.
TEST_F(MonadvqtTest, EstablishedPeriodComparedAcrossTheCentury) {
  s->load("PBCONTRL", "periodMonth,periodYear\n01,2000\n");
  // Widened, the periods are 199912 and 200002 against 200001. Compared by two-digit years, 99
  // would come after 00 and the first advance would be lost.
  loadMaster({advance("0100", "0001", "9912", "300.00", "Y", "100.00"),
              advance("0100", "0001", "0002", "40.00", "N", "", 2)});
  std::vector<std::string> lines = run("E");
  EXPECT_EQ(result.status, 0) << result.out;
  // Skips the nine heading lines, whose period differs from the one pageHeader writes. The min
  // keeps the iterator inside a report that is too short.
  std::vector<std::string> body(lines.begin() + std::min<size_t>(lines.size(), 9), lines.end());
  std::vector<std::string> expected = {
      clientLine("0100", "ACME CORP"),
      jobLine("0001", "WEBSITE", "Advance", "01-15-24", "0.00", "300.00", "100.00", "200.00"),
      kSingle, totalsLine("Client totals", "0.00", "300.00", "100.00", "200.00")};
  ASSERT_GE(body.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(body[i], expected[i]) << "line " << i;
}

TEST_F(MonadvqtTest, NoSelectedRecordPrintsNoRecords) {
  // Status "A" is not selected, nor is an advance established after the period, one
  // whose year and month are blank, nor an entry of a type without a period.
  loadMaster({header("0300", "0001", "1", "A", "2403", 1, false),
              advance("0100", "0001", "2404", "10.00", "N", ""),
              advance("0100", "0001", "    ", "20.00", "N", "", 2),
              header("0200", "0001", "6", "B", "2401", 3, false)});
  std::vector<std::string> lines = run("E");
  std::vector<std::string> expected = pageHeader(1);
  // The headings are printed before the first record is read, so they stand above the message even
  // when nothing is selected.
  expected.push_back("");
  expected.push_back("***** THERE ARE NO RECORDS TO PRINT *****");
  expected.push_back("\x12\f");
  EXPECT_EQ(lines, expected);
}

// Esc at the first record ends the pass before that record is processed. In the month-end
// "N" starts a new pass that prints the whole report; on its own there is no question,
// the pass ends as cancelled and the run returns to the menu.
TEST_F(MonadvqtTest, EscEndsThePass) {
  const std::vector<std::string> empty = {"", "***** THERE ARE NO RECORDS TO PRINT *****"};
  // The complete report for the single advance loaded in the loop, with quote totals of zero and
  // advance totals equal to the grand totals.
  std::vector<std::string> full = pageHeader(1);
  for (const std::string& l : std::vector<std::string>{
           clientLine("0100", "ACME CORP"),
           jobLine("0001", "WEBSITE", "Advance", "01-15-24", "250.00", "0.00", "0.00", "0.00"),
           kSingle, totalsLine("Client totals", "250.00", "0.00", "0.00", "0.00"), "", "",
           totalsLine("Quote totals", "0.00", "0.00", "0.00", "0.00"),
           totalsLine("Advance totals", "250.00", "0.00", "0.00", "0.00"), kDouble,
           totalsLine("Grand totals", "250.00", "0.00", "0.00", "0.00"), kDouble, "\x12\f"})
    full.push_back(l);
  // The month-end case expects two reports in one output, the empty one that Esc ended and then
  // the full one. The second starts at page 1 again, without a form feed of its own at the top.
  std::vector<std::string> monthEnd = pageHeader(1), onOwn = pageHeader(1);
  monthEnd.insert(monthEnd.end(), empty.begin(), empty.end());
  monthEnd.push_back("\x12\f");
  monthEnd.insert(monthEnd.end(), full.begin(), full.end());
  onOwn.insert(onOwn.end(), empty.begin(), empty.end());
  // Expected just for the run on its own: answering "N" in the month-end does not cancel anything,
  // so no such line appears there.
  onOwn.push_back("*****  PRINTING TERMINATED BY THE OPERATOR *****");
  onOwn.push_back("\x12\f");
  struct Case {
    const char* label;
    std::string options, keys, chain;
    std::vector<std::string> lines;
  } cases[] = {
      {"month-end, N", "E", "!{ESC}N{ENTER}", "MONADVQT MONEMPTM", monthEnd},
      {"on its own", "P", "!{ESC}", "MONADVQT KORMENU", onOwn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Loaded anew for each case, so both runs start from the same single advance.
    loadMaster({advance("0100", "0001", "2403", "250.00", "N", "")});
    std::vector<std::string> lines = run(c.options, "", c.keys);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.chain, c.chain);
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace koral::monadvqt
