// koral demo end to end on the sample agency: the invoices, the total billed and the
// journal of the billing run, the period moved on by the month-end, and the files
// left consistent, against figures worked out by hand from the sample's entries.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "records/archarg.h"
#include "records/control.h"
#include "records/layout.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "testing/pdf_text.h"
#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

namespace r = koral::rec;

// The invoices of the billing run of 03-29-24 (bill-through 03-29-24), first number
// 1000, worked out from the entries of the sample agency:
//
// invoice client/job   billed                                                 amount
// 01000  0001/0101   487.50 + 150.00 + 212.40 (held, later, cost-only and       849.90
//                    next-period entries not billed)
//        0001/0102   120.00 (heading 200 as 210) + 225.00; 75.00 closed "C"    345.00
//                    combined invoice of client 0001                          1194.90
// 01001  0002/0201   300.00 + 1000.00; tax A 5% of 1000.00 = 50.00; tax C     1360.50
//                    1% of (1000.00 + 1000.00 x 5%) = 10.50
// 01002  0003/0301   retainer 750.00                                           750.00
// 01003  0003/0302   375.00                                                    375.00
// 01004  0004/0401   1800.00 + second amount 180.00                           1980.00
// 01005  0004/0402   1000.00 + second amount 100.00                           1100.00
// 01006  0005/0501   200.00 + tax B 2% = 4.00; no-charge 1.50 hours, no amount 204.00
//        0006/0601   no-charge and zero entries closed: no invoice
// 01007  0007/0701   200.00; 500.00 applied to the 800.00 estimate             200.00
// 01008  0007/0702   time estimate 600.00                                      600.00
// 01009  0007/0703   100.00; 150.00 applied, 250.00 of the estimate written off 100.00
// 01010  0008/0801   advance 500.00 due: only the advance is billed            500.00
// 01011  0008/0802   450.00 less the advance of 300.00 billed in February      150.00
//        0009/0901   speculative job ("S"): closed entry listed, no invoice
// 01012  0009/0902   summary invoice 270.00 + 130.00                           400.00
//                                                                  13 invoices 8914.40
const std::map<std::string, std::pair<std::string, long long>> kInvoices = {
    {"01000", {"0001", 119490}}, {"01001", {"0002", 136050}}, {"01002", {"0003", 75000}},
    {"01003", {"0003", 37500}},  {"01004", {"0004", 198000}}, {"01005", {"0004", 110000}},
    {"01006", {"0005", 20400}},  {"01007", {"0007", 20000}},  {"01008", {"0007", 60000}},
    {"01009", {"0007", 10000}},  {"01010", {"0008", 50000}},  {"01011", {"0008", 15000}},
    {"01012", {"0009", 40000}}};
constexpr long long kTotalBilled = 891440;

std::vector<std::string> rawRecords(const std::string& dir, const std::string& file) {
  Result d = koral({"dump", dir, file, "--raw"});
  EXPECT_EQ(d.status, 0) << d.err;
  std::vector<std::string> lines;
  std::istringstream in(d.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Demo : public ::testing::Test {
 protected:
  ScratchDir scratch;
  std::string dir = scratch.file("agency");
};

TEST_F(Demo, BillingRunMakesTheInvoicesWorkedOutByHand) {
  Result demo = koral({"demo", dir, "--runs", "2"});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  std::map<std::string, std::pair<std::string, long long>> made;
  long long total = 0;
  for (const auto& rec : rawRecords(dir, "ARCHARG")) {
    long long amount = cents(r::get(rec, r::archarg::chargeAmount));
    made[r::get(rec, r::archarg::invoiceNo)] = {r::get(rec, r::archarg::clientNo), amount};
    total += amount;
  }
  EXPECT_EQ(made, kInvoices) << demo.out;
  EXPECT_EQ(total, kTotalBilled);
  EXPECT_NE(demo.out.find("invoices made: 13 (01000-01012), total billed 8914.40"),
            std::string::npos)
      << demo.out;
  // Per client, job and invoice the journal nets to zero; the receivable debits of an
  // invoice come to its amount.
  std::map<std::string, long long> balance, receivable;
  for (const auto& rec : rawRecords(dir, "PBGLJRL")) {
    long long amount = cents(r::get(rec, r::pbgljrl::glAmount));
    std::string invoice = r::get(rec, r::pbgljrl::invoiceNo);
    balance[r::get(rec, r::pbgljrl::clientNo) + "/" + r::get(rec, r::pbgljrl::jobNo) + "/" +
            invoice] += amount;
    if (r::get(rec, r::pbgljrl::glAccount) == "1200000" && kInvoices.count(invoice))
      receivable[invoice] += amount;
  }
  for (const auto& [key, sum] : balance) EXPECT_EQ(sum, 0) << "journal of " << key;
  for (const auto& [number, invoice] : kInvoices)
    EXPECT_EQ(receivable[number], invoice.second) << "receivable of " << number;
  // The estimates applied to hold the applied amounts where billing blanked their
  // description: 500.00 of the 800.00 one, all 400.00 of the one used up at final billing.
  std::map<std::string, std::string> applied;
  for (const auto& rec : rawRecords(dir, "PBMASTER"))
    if (r::get(rec, r::pbmaster::quoteFlag) == "Q" && r::get(rec, r::pbmaster::recordType) == "2")
      applied[r::get(rec, r::pbmaster::entryNo)] = r::get(rec, r::pbmaster::cost::description);
  const std::map<std::string, std::string> expected = {
      {"   24", "   500.00" + std::string(41, ' ')}, {"   28", "   400.00" + std::string(41, ' ')}};
  EXPECT_EQ(applied, expected);
  EXPECT_EQ(koral({"check", dir}).status, 0);
}

// The printed invoices of the preview and of the billing run, read as a client reads
// them: each starts with the agency's heading, keeps within 80 columns and ends with an
// invoice total that is its receivable charge; 01004 offers its 2% discount of 36.00
// until 04-08-24; 01001's job total shows the charges before its two taxes, 1300.00.
TEST_F(Demo, PrintedInvoicesStateWhatTheClientOwes) {
  Result demo = koral({"demo", dir, "--runs", "2"});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  for (const char* file : {"PRINT-1-PREVIEW.TXT", "PRINT-2-BILLING.TXT"}) {
    std::string text = readFile(dir + "/" + file);
    std::map<std::string, long long> totals;
    std::string invoice, previous;
    bool inInvoices = false, discount = false, jobTotal = false;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (!l.empty() && l[0] == '\f') l.erase(0, 1);
      if (l.find("I N V O I C E") != std::string::npos) {
        inInvoices = true;
        EXPECT_EQ(previous, std::string(30, ' ') + "Koral Sample Agency") << file;
      }
      previous = l;
      if (!inInvoices) continue;
      EXPECT_LE(l.size(), 80u) << file << ": " << l;
      if (l.find("Invoice no.   ") != std::string::npos) invoice = l.substr(l.size() - 5);
      if (l.rfind(std::string(9, ' ') + "Invoice total", 0) == 0)
        totals[invoice] = cents(l.substr(22));
      if (invoice == "01004" &&
          l == "04-08-24 Less 2% if paid within 10 days" + std::string(15, ' ') + "36.00")
        discount = true;
      if (invoice == "01001" && l == std::string(9, ' ') + "Job total" + std::string(25, ' ') +
                                         "4.00" + std::string(5, ' ') + "1300.00" +
                                         std::string(4, ' ') + "4.00" + std::string(5, ' ') +
                                         "1360.50")
        jobTotal = true;
    }
    std::map<std::string, long long> expected;
    for (const auto& [number, charge] : kInvoices) expected[number] = charge.second;
    EXPECT_EQ(totals, expected) << file;
    EXPECT_TRUE(discount) << file;
    EXPECT_TRUE(jobTotal) << file;
  }
}

TEST_F(Demo, MonthEndClosesMarchAndEveryRunEnds) {
  Result demo = koral({"demo", dir});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  auto control = rawRecords(dir, "PBCONTRL");
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(r::get(control[0], r::control::periodMonth) + "-" +
                r::get(control[0], r::control::periodYear),
            "04-2024");
  for (const char* line :
       {"[3] month-end: chain VORROPTS MONCLOSE VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM "
        "MONACCTG MONACCRL MONLEDGR MONCLOSE VORREIDX MONCLOSE KORMENU - ended",
        "period 03-2024 -> 04-2024", "[4] mid-month: ", "period 04-2024 -> 04-2024",
        "month-end: GENERAL LEDGER JOURNAL - PRINT-3-MONTH-END.TXT",
        "mid-month: ACCRUALS BY JOB - PRINT-4-MID-MONTH.TXT",
        "billing run: BILLING EXCEPTION REPORT - PRINT-2-BILLING.TXT"})
    EXPECT_NE(demo.out.find(line), std::string::npos) << line << "\n" << demo.out;
  EXPECT_EQ(demo.out.find("FAILED"), std::string::npos) << demo.out;
  Result check = koral({"check", dir});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(Demo, MissingProgramStopsTheDemonstrationCleanly) {
  ScratchDir bin;
  const char* built = std::getenv("KORAL_BIN");
  ASSERT_NE(built, nullptr);
  std::string command = "cp -p '" + std::string(built) + "'/* '" + bin.path() + "' && rm '" +
                        bin.path() + "/MONADVQT'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string cmd = "KORAL_BIN='" + bin.path() + "' '" + bin.path() + "/koral' demo '" + dir +
                    "' > '" + scratch.file("out") + "' 2>&1";
  int raw = std::system(cmd.c_str());
  std::string out = readFile(scratch.file("out"));
  EXPECT_EQ(WEXITSTATUS(raw), 1) << out;
  EXPECT_NE(out.find("[3] month-end: FAILED: missing program MONADVQT"), std::string::npos) << out;
  EXPECT_EQ(out.find("[4]"), std::string::npos) << out;
}

TEST_F(Demo, InvoicesAndReportsAlsoAsPdfAndWhereTheyAre) {
  koral::testing::requirePdfTools();
  Result demo = koral({"demo", dir});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  for (const char* line :
       {"invoices as PDF: PREVIEW-01000.pdf to PREVIEW-01012.pdf (13 files)",
        "invoices as PDF: INVOICE-01000.pdf to INVOICE-01012.pdf (13 files)",
        "billing run: 13 invoices - PRINT-2-BILLING.TXT line 65, PRINT-2-BILLING.pdf page 2"})
    EXPECT_NE(demo.out.find(line), std::string::npos) << line << "\n" << demo.out;
  // Each invoice's PDF carries its own number (below the agency's heading and the title);
  // the journal is on the page the demo names.
  for (const auto& [number, invoice] : kInvoices) {
    auto lines = koral::testing::pdfLayoutWords(dir + "/INVOICE-" + number + ".pdf", 1);
    ASSERT_GE(lines.size(), 3u) << number;
    EXPECT_NE(lines[2].find("Invoice no. " + number), std::string::npos) << number;
  }
  std::string marker = "month-end: GENERAL LEDGER JOURNAL - PRINT-3-MONTH-END.TXT line ";
  size_t at = demo.out.find(marker);
  ASSERT_NE(at, std::string::npos) << demo.out;
  size_t page = demo.out.find("PRINT-3-MONTH-END.pdf page ", at);
  ASSERT_NE(page, std::string::npos) << demo.out;
  int number = std::atoi(demo.out.c_str() + page + 27);
  auto pages = koral::testing::pdfPages(dir + "/PRINT-3-MONTH-END.pdf", 72.0 * 7 / 120);
  ASSERT_GE(static_cast<int>(pages.size()), number);
  EXPECT_NE(pages[static_cast<size_t>(number - 1)][0].find("GENERAL LEDGER JOURNAL"),
            std::string::npos);
}

}  // namespace
}  // namespace koral::tool::test
