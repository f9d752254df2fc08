// Estimates, advances and invoice formats end to end: INVBUILD run on small data
// directories, the results read back from the working copies and the invoice detail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>

#include <map>
#include <sstream>

#include "common/invoiceformat.h"
#include "programs/invbuild/invbuild_scenario.h"
#include "testing/scenario.h"

namespace koral::invbuild {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;

using Fields = std::initializer_list<std::pair<int, std::string>>;

// A master record of client 0001, job 0010 with the key fields and then the others.
std::string entry(const std::string& category, char type, const std::string& entryNo, bool estimate,
                  const std::string& status, const std::string& date, Fields body) {
  std::string r = record(185, {{0, "00010010"},
                               {8, category},
                               {11, std::string(1, type)},
                               {12, entryNo},
                               {17, estimate ? "Q" : " "},
                               {28, status},
                               {30, date}});
  for (const auto& [at, text] : body) r.replace(static_cast<size_t>(at), text.size(), text);
  return r;
}
std::string with(std::string r, Fields fields) {
  for (const auto& [at, text] : fields) r.replace(static_cast<size_t>(at), text.size(), text);
  return r;
}
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
// The invoice detail line whose bytes at `at` are `text`; empty when there is none.
std::string detailLine(const std::string& dump, size_t at, const std::string& text) {
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() >= at + text.size() && line.compare(at, text.size(), text) == 0) return line;
  return "";
}

class EstimateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"INVBUILD", "FORMPR"},
                                   std::vector<std::string>{"INVCLOS", "VORROPTS"});
    s->init();
    s->load("PBCONTRL",
            "periodMonth,periodYear,receivableAccount,estimateAccount,writeOffAccount,"
            "writeOffCode,timeCategoryLow,timeCategoryHigh,advanceCategory,entryCounter\n"
            "01,2025,1200000,1300000,6900000,690,100,199,900,00007\n");
    s->load("CLIENT", "clientNo,noChargeFlag,combinedInvoiceFlag\n0001,Y,N\n");
    job("B", "");
    s->load("BILLCAT",
            "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount\n"
            "100,Design,101,4000000\n200,Printing,201,4100000\n900,Advances,,9000000\n");
  }
  void job(const std::string& state, const std::string& format) {
    s->load("JOB",
            "jobClientNo,jobNo,jobDescription,jobBillingState,timeDetailCode,costDetailCode,"
            "invoiceFormatName\n0001,0010,Brochure," +
                state + ",H,B," + format + "\n");
  }
  void master(const std::vector<std::string>& records) {
    std::string text;
    for (const auto& r : records) text += r + "\n";
    invbuild::loadMaster(*s, text);
  }
  RunResult run(const std::string& keys, const std::string& status = "") {
    std::vector<std::string> args{"--options", "1011525013125", "--keys",
                                  keys,        "--set",         "profitPostInstalled=1"};
    if (!status.empty()) args.insert(args.end(), {"--status", status});
    return s->run("INVBUILD", args, {"KORAL_CLOCK=2025-02-03 10:11:12"});
  }
  void format(const std::string& name, const std::string& bytes) {
    ::mkdir(s->file("IFF").c_str(), 0755);
    Scenario::write(s->file("IFF/" + name + ".IFF"), bytes);
  }
  bool spillFileLeft() {
    DIR* d = ::opendir(s->dir().c_str());
    bool found = false;
    while (dirent* e = ::readdir(d)) found |= std::string(e->d_name).rfind("VMEM.", 0) == 0;
    ::closedir(d);
    return found;
  }
  std::unique_ptr<Scenario> s;
};

// Time fields: hours 89, posting code 95, cost 99, amount 108; applied hours 39 and
// applied amount 45 on an estimate in the work list; income account 119.
std::string timeEstimate() {
  return entry("100", '1', "00001", true, "D", "250105",
               {{39, "  1.00"},
                {45, "   60.00"},
                {89, "4.00"},
                {108, "  100.00"},
                {164, "00990"},
                {173, "B"}});
}
std::string timeActual(const std::string& no, const std::string& date, const std::string& hours,
                       const std::string& cost, const std::string& amount) {
  return entry("100", '1', no, false, "A", date,
               {{39, "Work " + no},
                {89, hours},
                {95, "101"},
                {99, right(cost, 9)},
                {108, right(amount, 8)}});
}

// The estimate has 100.00 with 60.00 applied (40.00 left). 50.00 does not fit and stays
// "A"; 40.00 fits exactly: applied 100.00, applied hours 1.00 + 1.50 = 2.50.
TEST_F(EstimateRun, AnEntryLargerThanWhatIsLeftIsNotApplied) {
  std::string big = timeActual("00002", "250110", "2.00", "20.00", "50.00");
  std::string fits = timeActual("00003", "250120", "1.50", "15.00", "40.00");
  master({timeEstimate(), big, fits});
  RunResult r = run("x");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.fields["runStatus"], "Error");
  std::string m = s->dump("PBMASTN");
  EXPECT_NE(m.find(big), std::string::npos) << m;
  EXPECT_NE(m.find(with(fits, {{28, "D"}, {119, "4000000"}, {169, "2501A"}})), std::string::npos)
      << m;
  EXPECT_NE(m.find(with(timeEstimate(), {{39, "  2.50"}, {45, "  100.00"}})), std::string::npos)
      << m;
  EXPECT_EQ(s->dump("PBGLJRLN"),
            "1300000250100010010            40.00                        \n"
            "4000000250100010010           -40.00                        \n");
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")),
            "000100102501101       40.00    1.50P          \r\n"
            "000100102501500       15.00        P          \r\n"
            "000100102501004      -40.00        P          \r\n");
  EXPECT_EQ(s->dump("PBBILL"), "00010010A\n");
}

// Final billing: the 50.00 entry is closed "F"; the 40.00 left on the estimate is
// written off (estimate account to write-off account, code 690 then 004), status "d".
TEST_F(EstimateRun, FinalBillingClosesTheEntryAndWritesOffTheEstimate) {
  job("F", "");
  std::string big = timeActual("00002", "250110", "2.00", "20.00", "50.00");
  master({timeEstimate(), big});
  RunResult r = run("x");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  EXPECT_NE(m.find(with(big, {{28, "D"}, {119, "4000000"}, {169, "2501A"}})), std::string::npos)
      << m;
  EXPECT_NE(m.find(with(timeEstimate(), {{28, "d"}, {39, "  4.00"}, {45, "  100.00"}, {173, "D"}})),
            std::string::npos)
      << m;
  EXPECT_EQ(s->dump("PBGLJRLN"),
            "1300000250100010010            40.00                        \n"
            "6900000250100010010           -40.00                        \n");
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")),
            "000100102501101                2.00P          \r\n"
            "000100102501500       20.00        P          \r\n"
            "000100102501690       40.00        P          \r\n"
            "000100102501004      -40.00        P          \r\n");
  EXPECT_EQ(s->dump("PBBILL"), "00010010F\n");
}

// Two estimates billed now (100.00 for 2.00 h, 50.00 for 1.00 h) end as the first one
// holding 150.00 and 3.00 h, its description blanked, credited to the estimate account.
TEST_F(EstimateRun, TwoTimeEstimatesBilledTogetherEndAsOne) {
  std::string first = entry("100", '1', "00001", true, "B", "250110",
                            {{39, "Layout estimate"}, {89, "2.00"}, {108, "  100.00"}});
  std::string second = entry("100", '1', "00002", true, "B", "250115",
                             {{39, "Copy estimate"}, {89, "1.00"}, {108, "   50.00"}});
  master({first, second});
  RunResult r = run("{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  std::string merged = with(first, {{28, "D"},
                                    {39, std::string(50, ' ')},
                                    {89, "3.00"},
                                    {108, "  150.00"},
                                    {119, "1300000"},
                                    {164, "01000"},
                                    {169, "2501B"}});
  EXPECT_NE(m.find(merged), std::string::npos) << m;
  EXPECT_EQ(countOf(m, "000100101001"), 1) << m;  // one type 1 entry left in category 100
  EXPECT_EQ(countOf(m, "1Q"), 1) << m;
  std::string journal = s->dump("PBGLJRLN");
  EXPECT_NE(journal.find("130000025010001001001000     -150.00"), std::string::npos) << journal;
  std::string detail = s->dump("PBINVDET");
  EXPECT_NE(detail.find("00010010100Design  Layout estimate"), std::string::npos) << detail;
  EXPECT_NE(detail.find("00010010100Design  Copy estimate"), std::string::npos) << detail;
}

// Twelve cost estimates with a blank reference: ten of 10.00, then two of 100.00 (the
// last two go to the spill file). 80.00 fits only the eleventh, the first in list order.
TEST_F(EstimateRun, MoreThanTenEstimatesKeepTheirOrderThroughTheSpillFile) {
  std::vector<std::string> records;
  auto estimate = [](int n) {
    char no[6], date[7];
    std::snprintf(no, sizeof no, "%05d", n);
    std::snprintf(date, sizeof date, "2501%02d", n);
    return entry("200", '2', no, true, "D", date,
                 {{105, n <= 10 ? "    10.00" : "   100.00"}, {117, "2501"}, {164, "00990"}});
  };
  for (int n = 1; n <= 12; ++n) records.push_back(estimate(n));
  std::string actual = entry("200", '2', "00020", false, "A", "250120",
                             {{55, "Plates"}, {105, "    80.00"}, {114, "201"}, {117, "2501"}});
  records.push_back(actual);
  master(records);
  RunResult r = run("x");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  EXPECT_EQ(countOf(m, "000100102002"), 13) << m;
  for (int n = 1; n <= 12; ++n) {
    std::string want = n == 11 ? with(estimate(n), {{55, "    80.00"}}) : estimate(n);
    EXPECT_NE(m.find(want), std::string::npos) << "estimate " << n << "\n" << m;
  }
  EXPECT_NE(m.find(with(actual, {{28, "D"}, {121, "4100000"}, {169, "2501A"}})), std::string::npos)
      << m;
  EXPECT_FALSE(spillFileLeft());
}

// Advance fields: description 36, amount 86, billed flag 95, applied 96, account 105.
std::string advanceEntry() {
  return entry("900", '5', "00005", false, " ", "250101",
               {{36, "Advance for the brochure"}, {86, "  1000.00"}, {95, "Y"}, {96, "   200.00"}});
}

// 800.00 of advance left, charges 300.00: 300.00 is deducted and 500.00 is then applied
// on the entry; at final billing all 800.00 is deducted (job total 300.00 - 800.00).
TEST_F(EstimateRun, AdvancesLargerThanTheChargesDeductOnlyTheCharges) {
  struct Case {
    const char* label;
    const char* state;
    const char* deducted;
    const char* applied;
    const char* priorStatus;
    const char* receivable;
  };
  const Case cases[] = {
      {"normal billing", "B", "-300.00", "   500.00", " ", "0.00"},
      {"final billing", "F", "-800.00", "  1000.00", "X", "-500.00"},
  };
  for (const Case& c : cases) {
    SetUp();
    job(c.state, "");
    std::string work = entry("100", '1', "00001", false, "B", "250110",
                             {{39, "Layout"}, {89, "2.00"}, {95, "101"}, {108, "  300.00"}});
    master({work, advanceEntry()});
    RunResult r = run("{ENTER}");
    ASSERT_EQ(r.status, 0) << c.label << r.out;
    std::string m = s->dump("PBMASTN");
    std::string merged =
        with(advanceEntry(),
             {{18, "2502031011"}, {96, c.applied}, {105, "9000000"}, {173, c.priorStatus}});
    EXPECT_NE(m.find(merged), std::string::npos) << c.label << "\n" << m;
    EXPECT_EQ(countOf(m, "000100109005"), 1) << c.label;
    std::string detail = s->dump("PBINVDET");
    std::string line = detailLine(detail, 8, "900Advance Less Advance Billing");
    ASSERT_FALSE(line.empty()) << c.label << "\n" << detail;
    EXPECT_EQ(line.substr(76, 11), right(c.deducted, 11)) << c.label;
    EXPECT_EQ(line.substr(105, 2), "8Y") << c.label;
    EXPECT_EQ(line.substr(125, 1), "J") << c.label;
    std::string journal = s->dump("PBGLJRLN");
    EXPECT_NE(journal.find("120000025010001001001000" + right(c.receivable, 12)), std::string::npos)
        << c.label << "\n"
        << journal;
  }
}

// Every advance billed ("Y") and no entry "B": the job is skipped (the run finds no job to
// bill) unless it is in final billing, where it is billed and the master changes.
TEST_F(EstimateRun, AllAdvancesBilledAndNothingToBillSkipsTheJob) {
  struct Case {
    const char* label;
    const char* state;
    bool skipped;
  };
  const Case cases[] = {{"normal billing", "B", true}, {"final billing", "F", false}};
  for (const Case& c : cases) {
    SetUp();
    job(c.state, "");
    std::string open = timeActual("00002", "250110", "2.00", "50.00", "120.00");
    master({open, advanceEntry()});
    s->clearScreens();
    RunResult r = run("{ENTER}{ENTER}");
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    std::string screens = s->screens();
    EXPECT_EQ(screens.find("There are no jobs to bill for the options given.") != std::string::npos,
              c.skipped)
        << c.label << "\n"
        << screens;
    EXPECT_EQ(screens.find("the master file has changed.") != std::string::npos, !c.skipped)
        << c.label << "\n"
        << screens;
    std::string live = s->dump("PBMASTER");
    EXPECT_NE(live.find(advanceEntry()), std::string::npos) << c.label << "\n" << live;
    EXPECT_NE(live.find(open), std::string::npos) << c.label << "\n" << live;
  }
}

// Cost estimates billed now merge by reference: AAA 100.00 and AAA 25.00 end as one entry
// of 125.00, BBB 40.00 stays apart.
TEST_F(EstimateRun, CostEstimatesBilledTogetherMergeByReference) {
  auto estimate = [](const char* no, const char* ref, const char* amount) {
    return entry("200", '2', no, true, "B", "250110",
                 {{36, ref}, {105, amount}, {114, "201"}, {117, "2501"}});
  };
  master({estimate("00001", "AAA  ", "   100.00"), estimate("00002", "BBB  ", "    40.00"),
          estimate("00003", "AAA  ", "    25.00")});
  RunResult r = run("{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  std::map<std::string, std::vector<std::string>> amounts;  // reference -> amounts
  std::istringstream lines(m);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("000100102002", 0) == 0 && line.size() >= 114)
      amounts[line.substr(36, 5)].push_back(line.substr(105, 9));
  std::map<std::string, std::vector<std::string>> expected{{"AAA  ", {"   125.00"}},
                                                           {"BBB  ", {"    40.00"}}};
  EXPECT_EQ(amounts, expected) << m;
  EXPECT_EQ(countOf(m, "Q          D 250110"), 2) << m;
}

// A cost estimate of 200.00 closed ("C") is marked "D" like a billed one, so the next run
// takes it into the work list: its description is blanked as billing blanks it, and the
// 100.00 applied to it in that run reads from blank applied bytes. With "150 prints" left
// there, 150.00 would read as applied already and nothing would fit.
TEST_F(EstimateRun, ClosedEstimateIsBlankedSoAmountsCanBeAppliedToIt) {
  s->load("JOB",
          "jobClientNo,jobNo,jobDescription,jobBillingState,costDetailCode,closeOutFlag\n"
          "0001,0010,Brochure,B,B,B\n");
  std::string estimate =
      entry("200", '2', "00001", true, "C", "250105",
            {{55, "150 prints estimate"}, {105, right("200.00", 9)}, {114, "201"}, {117, "2501"}});
  master({estimate});
  RunResult r = run("x");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string closed =
      with(estimate, {{28, "D"}, {55, std::string(50, ' ')}, {121, "4100000"}, {169, "2501C"}});
  std::string m = s->dump("PBMASTN");
  EXPECT_NE(m.find(closed), std::string::npos) << m;

  for (const char* ext : {".DAT", ".IDX"})
    Scenario::write(s->file(std::string("PBMASTER") + ext),
                    Scenario::read(s->file(std::string("PBMASTN") + ext)));
  std::string actual =
      entry("200", '2', "00002", false, "A", "250110",
            {{55, "Prints"}, {105, right("100.00", 9)}, {114, "201"}, {117, "2501"}});
  master({actual});
  r = run("x");
  ASSERT_EQ(r.status, 0) << r.out;
  m = s->dump("PBMASTN");
  EXPECT_NE(m.find(with(actual, {{28, "D"}, {121, "4100000"}, {169, "2501A"}})), std::string::npos)
      << m;
  EXPECT_NE(m.find(with(closed, {{55, right("100.00", 9)}})), std::string::npos) << m;
}

// Formats: only the check value is damaged (message, a key waited for; "$" names are
// quiet); a name with "../" is never opened even though the file it names is damaged.
TEST_F(EstimateRun, DamagedRefusedAndQuietFormats) {
  struct Case {
    const char* label;
    const char* jobFormat;
    const char* fileName;
    bool message;
  };
  const Case cases[] = {
      {"only the check value", "ONLYSUM", "IFF/ONLYSUM.IFF", true},
      {"quiet name", "$QUIET", "IFF/$QUIET.IFF", false},
      {"path in the name", "../EVIL", "EVIL.IFF", false},
  };
  for (const Case& c : cases) {
    SetUp();
    job("B", c.jobFormat);
    ::mkdir(s->file("IFF").c_str(), 0755);
    Scenario::write(s->file(c.fileName), invoiceFormatCheck(""));
    master({entry("100", '1', "00001", false, "B", "250110",
                  {{39, "Layout"}, {89, "1.00"}, {108, "  100.00"}})});
    // One key for the closing message; the warning needs one more.
    RunResult r = run("{ENTER}");
    std::string screens = s->screens();
    std::string bad = std::string("Bad ") + (c.fileName + 4) +
                      " file! CALL! Invoices still printed. Press a key.";
    EXPECT_EQ(screens.find(bad) != std::string::npos, c.message) << c.label << screens;
    EXPECT_EQ(r.status, c.message ? 3 : 0) << c.label << r.out;
    if (!c.message) continue;
    SetUp();
    job("B", c.jobFormat);
    ::mkdir(s->file("IFF").c_str(), 0755);
    Scenario::write(s->file(c.fileName), invoiceFormatCheck(""));
    master({entry("100", '1', "00001", false, "B", "250110",
                  {{39, "Layout"}, {89, "1.00"}, {108, "  100.00"}})});
    r = run("x{ENTER}");
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    // Defaults: sorted by code, fixed print code 7.
    std::string line = detailLine(s->dump("PBINVDET"), 19, "Layout");
    EXPECT_EQ(line.substr(105, 1), "7") << c.label;
    EXPECT_EQ(line.substr(132, 7), "    100") << c.label;
  }
}

// Item 168 holds "D" run-length encoded (CHR$(252) "D" count 1); section 1 names category
// 100. Lines sort by date across categories; print codes follow the sections.
TEST_F(EstimateRun, FormatSortsByDateAndGivesPrintCodes) {
  std::vector<std::string> items(228);
  items[175] = "\"100\"";  // item 176: section 1, first single category
  std::string file = encodeInvoiceFormat(items);
  // Item 168 re-encoded by hand: n = 3, bytes 252 'D' 1, each XOR 3.
  std::string bytes;
  size_t at = 0;
  for (int i = 1; i <= 228; ++i) {
    size_t n = static_cast<unsigned char>(file[at]);
    if (i == 168)
      bytes += std::string{'\x03', static_cast<char>(252 ^ 3), static_cast<char>('D' ^ 3),
                           static_cast<char>(1 ^ 3)};
    else
      bytes += file.substr(at, n + 1);
    at += n + 1;
  }
  format("BYDATE", bytes + invoiceFormatCheck(bytes));
  job("B", "BYDATE");
  master({entry("100", '1', "00001", false, "B", "250120",
                {{39, "Layout"}, {89, "1.00"}, {108, "  100.00"}}),
          entry("200", '2', "00002", false, "B", "250110",
                {{55, "Plates"}, {105, "    40.00"}, {117, "2501"}})});
  RunResult r = run("{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string detail = s->dump("PBINVDET");
  std::string layout = detailLine(detail, 19, "Layout");
  std::string plates = detailLine(detail, 19, "Plates");
  ASSERT_FALSE(layout.empty()) << detail;
  ASSERT_FALSE(plates.empty()) << detail;
  EXPECT_EQ(layout.substr(132, 7), " 250120");
  EXPECT_EQ(plates.substr(132, 7), " 250110");
  EXPECT_EQ(layout.substr(105, 1), "1");
  EXPECT_EQ(plates.substr(105, 1), "\xFE");
  std::string total = detailLine(detail, 125, "J");
  ASSERT_FALSE(total.empty()) << detail;
  EXPECT_EQ(total.substr(105, 1), "0");
  EXPECT_EQ(total.substr(132, 7), " 250115");  // job-level lines: the invoice date
}

// Two jobs of a client with combined invoices, billed by a real run and printed: one
// invoice 01000 holding both jobs' lines; then the same as a preview.
TEST_F(EstimateRun, CombinedInvoicePrintedAfterTheRunAndAsAPreview) {
  for (bool preview : {false, true}) {
    SetUp();
    s->load("CLIENT", "clientNo,clientName,noChargeFlag,combinedInvoiceFlag\n0001,ACME,Y,Y\n");
    s->load("JOB",
            "jobClientNo,jobNo,jobDescription,jobBillingState,timeDetailCode\n"
            "0001,0010,BROCHURE,B,H\n0001,0020,POSTER,B,H\n");
    std::string second = entry("100", '1', "00002", false, "B", "250112",
                               {{39, "Copy"}, {89, "0.50"}, {108, "   50.00"}});
    second.replace(4, 4, "0020");
    master({entry("100", '1', "00001", false, "B", "250110",
                  {{39, "Layout"}, {89, "1.00"}, {108, "  100.00"}}),
            second});
    RunResult r = run("{ENTER}", preview ? "5" : "");
    ASSERT_EQ(r.status, 0) << r.out;
    r = s->run("FORMPR", {"--keys", preview ? "" : "Y{ENTER}"},
               {"KORAL_PRINTER=" + s->file("PRINTED"), "KORAL_CLOCK=2025-02-03 10:11:12"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string page = Scenario::read(s->file("PRINTED"));
    EXPECT_EQ(countOf(page, "Invoice no.   01000\r\n"), 1) << page;
    EXPECT_EQ(countOf(page, "*** PREVIEW ***"), preview ? 1 : 0) << page;
    for (const std::string& line : std::vector<std::string>{
             "Job 0001-0010  BROCHURE",
             "01-10-25 Layout" + std::string(28, ' ') + "1.00" + std::string(6, ' ') + "100.00",
             "Job 0001-0020  POSTER",
             "01-12-25 Copy" + std::string(30, ' ') + "0.50" + std::string(7, ' ') + "50.00"})
      EXPECT_NE(page.find(line + "\r\n"), std::string::npos) << line << "\n" << page;
  }
}

}  // namespace
}  // namespace koral::invbuild
