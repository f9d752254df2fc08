// FORMPR end to end: a combined invoice (two jobs, one invoice number) printed, found
// wrong ("N"), printed again and confirmed ("Y"); a preview run; the invoice total from
// the receivable charges of the run and none without them; the second-amount layout.
// The expected pages are laid out by hand from the columns of invoice_text.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "common/invoiceformat.h"
#include "testing/pdf_text.h"
#include "testing/scenario.h"

namespace koral::formpr {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

const char kDetailHeader[] =
    "clientNo,jobNo,lineCategory,lineCategoryName,lineDescription,lineHours,lineAmount,"
    "lineToDateHours,lineToDateAmount,lineCode,lineAdvanceMark,lineClass,lineYear,lineMonth,"
    "lineDay,lineType,invoiceNo,previewMark,sortKey\n";

// In record order; ART sorts before COPYWRIT by its sort key.
std::string detail(const std::string& preview) {
  const std::string p = "," + preview + ",";
  return std::string(kDetailHeader) +
         "0001,0001,410,COPYWRIT,Headline copy for the spring press advertisements,2.50,250.00,,,"
         "7,N,T,24,03,15,T,01000" +
         p +
         "410\n"
         "0001,0001,410,COPYWRIT,,2.50,250.00,4.00,400.00,7,N,T,,,,H,01000" +
         p +
         "410\n"
         "0001,0001,300,ART,,,150.00,,150.00,7,N,M,,,,H,01000" +
         p +
         "300\n"
         "0001,0001,997,,STATE SALES TAX,,12.50,,20.00,9,N,,,,,X,01000" +
         p +
         "997\n"
         "0001,0001,,,,2.50,250.00,4.00,400.00,0,N,J,,,,J,01000" +
         p +
         "\n"
         "0001,0002,520,PRINTING,Carton proofs,,80.00,,,7,N,P,24,03,20,T,01000" +
         p +
         "520\n"
         "0001,0002,520,PRINTING,,,80.00,,80.00,7,N,P,,,,H,01000" +
         p +
         "520\n"
         "0001,0002,,,,,80.00,,80.00,0,N,J,,,,J,01000" +
         p +
         "\n"
         "0001,0002,,DISCOUNT,2% 10 days,,1.60,,,9,N,,24,04,10,D,01000" +
         p + "\n";
}

// The receivable charges of invoice 01000: job 0001/0001 is billed to client 0002
// (250.00 + 150.00 + tax 12.50), job 0001/0002 to its own client (80.00, discount 1.60
// until 04-10-24).
const char kCharges[] =
    "chargeType,clientNo,invoiceNo,invoiceYear,invoiceMonth,invoiceDay,chargeAmount,"
    "discountAmount,discountYear,discountMonth,discountDay\n"
    "C,0002,01000,24,03,31,412.50,,,,\n"
    "C,0001,01000,24,03,31,80.00,1.60,24,04,10\n";

// The heading of page 1 of invoice 01000 to ACME HOLDINGS, columns without a second amount.
std::vector<std::string> headingLines(bool preview) {
  return {
      preview ? sp(32) + "*** PREVIEW ***" : "",
      sp(27) + "KORAL DEMONSTRATION AGENCY",
      sp(33) + "I N V O I C E",
      "",
      "ACME HOLDINGS" + sp(37) + "Invoice no.   01000",
      "1 MAIN STREET" + sp(37) + "Invoice date  03-31-24",
      "LONDON" + sp(44) + "Page          1",
      "",  // the third address line, blank
      "",
      sp(60) + "----- To date -----",
      "Date     Description                      Hours      Amount   Hours      Amount",
      "",
  };
}

// The two jobs, their totals; then, with the run's charges, the invoice total of both
// (412.50 + 80.00) and the discount, else the discount line as the billing wrote it.
std::vector<std::string> expectedPage(bool preview, bool withTotal = true) {
  std::vector<std::string> page = headingLines(preview);
  std::vector<std::string> jobs = {
      "Job 0001-0001  SPRING CAMPAIGN",
      "",
      sp(9) + "ART total" + sp(35) + "150.00" + sp(14) + "150.00",
      "03-15-24 Headline copy for the spring" + sp(6) + "2.50" + sp(6) + "250.00",
      sp(9) + "press advertisements",
      sp(9) + "COPYWRIT total" + sp(20) + "2.50" + sp(6) + "250.00" + sp(4) + "4.00" + sp(6) +
          "400.00",
      "",
      sp(9) + "STATE SALES TAX" + sp(30) + "12.50" + sp(15) + "20.00",
      sp(40) + "------- -----------",
      sp(9) + "Job total" + sp(25) + "2.50" + sp(6) + "250.00" + sp(4) + "4.00" + sp(6) + "400.00",
      "",
      "Job 0001-0002  PACKAGING",
      "",
      "03-20-24 Carton proofs" + sp(32) + "80.00",
      sp(9) + "PRINTING total" + sp(31) + "80.00" + sp(15) + "80.00",
      "",
      sp(40) + "------- -----------",
      sp(9) + "Job total" + sp(36) + "80.00" + sp(15) + "80.00",
      "",
  };
  page.insert(page.end(), jobs.begin(), jobs.end());
  if (withTotal) {
    page.push_back(sp(48) + "-----------");
    page.push_back(sp(9) + "Invoice total" + sp(31) + "492.50");
  }
  page.push_back("04-10-24 2% 10 days" + sp(36) + "1.60");
  return page;
}

std::string printed(const std::vector<std::string>& page) {
  std::string text;
  for (const std::string& line : page) text += line + "\r\n";
  return text;
}

class FormprRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"FORMPR"}, std::vector<std::string>{});
    s->init();
    s->load("CLIENT",
            "clientNo,clientName,addressLine1,addressLine2,addressLine3\n"
            "0001,ACME FOODS,12 HARBOUR ROAD,PORTSMOUTH,HAMPSHIRE\n"
            "0002,ACME HOLDINGS,1 MAIN STREET,LONDON,\n");
    s->load("JOB",
            "jobClientNo,jobNo,jobDescription,billToClientNo\n"
            "0001,0001,SPRING CAMPAIGN,0002\n"
            "0001,0002,PACKAGING,0000\n");
    s->load("PBCONTRL",
            "lastBillingText,lastInvoiceYear,lastInvoiceMonth,lastInvoiceDay\n"
            "Invoice 01000,24,03,31\n");
    // The detail file is made by the billing build; here empty, from its definition.
    Scenario::write(s->file("PBINVDET.DAT"), "");
    ASSERT_EQ(s->shell(s->koral() + " reindex " + s->dir() + " PBINVDET"), 0);
  }
  RunResult run(const std::string& keys, const std::vector<std::string>& env = {},
                const std::string& printer = "PRINTED") {
    std::vector<std::string> settings = env;
    settings.push_back("KORAL_PRINTER=" + s->file(printer));
    return s->run("FORMPR", {"--keys", keys}, settings);
  }
  std::unique_ptr<Scenario> s;
};

TEST_F(FormprRun, CombinedInvoicePrintedAgainAfterNThenConfirmed) {
  s->load("PBINVDET", detail("N"));
  s->load("ARCHARG", kCharges);
  RunResult r = run("N{ENTER}Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "FORMPR KORMENU") << r.out;
  std::string once = printed(expectedPage(false));
  EXPECT_EQ(Scenario::read(s->file("PRINTED")), once + once);
  EXPECT_NE(s->screens().find("Did the invoices print correctly?"), std::string::npos);
  EXPECT_EQ(s->dump("PBCONTRL").find("Invoice 01000"), std::string::npos);
  EXPECT_NE(s->dump("PBCONTRL").find("240331"), std::string::npos);
}

// A preview's charges are in the archive's working copy, which nothing committed.
TEST_F(FormprRun, PreviewIsMarkedAndAsksNothing) {
  s->load("PBINVDET", detail("Y"));
  s->load("ARCHNEW", kCharges);
  RunResult r = run("");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "FORMPR KORMENU") << r.out;
  EXPECT_EQ(Scenario::read(s->file("PRINTED")), printed(expectedPage(true)));
  EXPECT_NE(s->dump("PBCONTRL").find("Invoice 01000"), std::string::npos);
}

// No invoice total where the run's receivable charge is not known: a charge of the same
// number from another run (another invoice date), one of the two bill-to clients'
// charges missing, or no archive installed. The discount line then ends the invoice.
TEST_F(FormprRun, NoInvoiceTotalWithoutTheRunsCharges) {
  struct Case {
    const char* label;
    std::string charges;
    std::vector<std::string> more;
  } cases[] = {
      {"charge of another run",
       "chargeType,clientNo,invoiceNo,invoiceYear,invoiceMonth,invoiceDay,chargeAmount\n"
       "C,0002,01000,23,03,31,412.50\nC,0001,01000,24,03,31,80.00\n",
       {}},
      {"one bill-to client's charge missing",
       "chargeType,clientNo,invoiceNo,invoiceYear,invoiceMonth,invoiceDay,chargeAmount\n"
       "C,0001,01000,24,03,31,80.00\n",
       {}},
      {"archive not installed", kCharges, {"--set", "arInstalled=0"}},
  };
  s->load("PBINVDET", detail("N"));
  for (const Case& c : cases) {
    s->load("ARCHARG", c.charges);
    ::unlink(s->file("PRINTED").c_str());
    std::vector<std::string> args = {"--keys", "Y{ENTER}"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    RunResult r = s->run("FORMPR", args, {"KORAL_PRINTER=" + s->file("PRINTED")});
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(Scenario::read(s->file("PRINTED")), printed(expectedPage(false, false))) << c.label;
  }
}

TEST_F(FormprRun, NothingToPrint) {
  RunResult r = run("");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "FORMPR KORMENU") << r.out;
  EXPECT_FALSE(Scenario::exists(s->file("PRINTED")));
}

// The menu's Reprint Invoices: the last billing run's invoices again, with the same
// question; what it says instead when there is nothing it may print.
TEST_F(FormprRun, ReprintFromTheMenu) {
  struct Case {
    const char* label;
    const char* preview;  // the detail file's preview mark; empty: no invoices; null: no file
    const char* note;     // the control record's unprinted-invoices note
    bool workingCopy;     // the run's billing master copy still there (never made live)
    const char* keys;
    int printedTimes;
    std::vector<std::string> shown;
    bool noteCleared;
  } cases[] = {
      {"unprinted, printed again after N",
       "N",
       "Invoice 01000",
       false,
       "N{ENTER}Y{ENTER}",
       2,
       {"Did the invoices print correctly?"},
       true},
      {"printed already, once more",
       "N",
       "",
       false,
       "Y{ENTER}Y{ENTER}",
       1,
       {"      Invoice 01000 of the last billing run", "      have already been printed.",
        "      Print them again?  (Y/N) N"},
       true},
      {"printed already, Enter keeps No",
       "N",
       "",
       false,
       "{ENTER}",
       0,
       {"      have already been printed."},
       true},
      {"no invoices",
       "",
       "Invoice 01000",
       false,
       "x",
       0,
       {"      There are no invoices to reprint.", "      The last billing run made none.",
        "      Press any key to return to the menu."},
       false},
      {"a preview's invoices",
       "Y",
       "",
       false,
       "x",
       0,
       {"      There are no invoices to reprint: the last run was a print preview,",
        "      and the invoices of the billing run before it are no longer kept."},
       true},
      {"the run never made live",
       "N",
       "Invoice 01000",
       true,
       "x",
       0,
       {"      There are no invoices to reprint: the last billing run did not finish,",
        "      so its invoices were never billed.  Bill the clients again."},
       false},
      {"never billed",
       nullptr,
       "",
       false,
       "x",
       0,
       {"      There are no invoices to reprint.", "      No billing run has made any yet."},
       true},
  };
  s->load("ARCHARG", kCharges);  // a reprint shows the invoice total of the live archive
  for (const Case& c : cases) {
    s->load("PBCONTRL",
            std::string("lastBillingText,lastInvoiceYear,lastInvoiceMonth,lastInvoiceDay\n") +
                c.note + ",24,03,31\n");
    if (c.preview)
      s->load("PBINVDET", *c.preview ? detail(c.preview) : std::string(kDetailHeader));
    else
      for (const char* part : {"PBINVDET.DAT", "PBINVDET.IDX"}) std::remove(s->file(part).c_str());
    std::remove(s->file("PRINTED").c_str());
    std::remove(s->file("PBMASTN.DAT").c_str());
    if (c.workingCopy) Scenario::write(s->file("PBMASTN.DAT"), "");
    s->clearScreens();
    RunResult r = s->run("FORMPR", {"--set", "runProgram=FORMPR", "--keys", c.keys},
                         {"KORAL_PRINTER=" + s->file("PRINTED")});
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(r.chain, "FORMPR KORMENU") << c.label;
    std::string once = printed(expectedPage(false)), expected;
    for (int i = 0; i < c.printedTimes; ++i) expected += once;
    EXPECT_EQ(Scenario::exists(s->file("PRINTED")) ? Scenario::read(s->file("PRINTED")) : "",
              expected)
        << c.label;
    for (const std::string& text : c.shown)
      EXPECT_NE(s->screens().find(text), std::string::npos) << c.label << ": " << text << "\n"
                                                            << s->screens();
    bool noteThere = s->dump("PBCONTRL").find("Invoice 01000") != std::string::npos;
    EXPECT_EQ(noteThere, !c.noteCleared && *c.note) << c.label;
  }
}

// A job whose format asks for the second-amount column: the text narrows to 20 columns,
// the purchase line and its subtotal show the second amount at columns 70-80, and the
// column is titled by the control record's text of second amounts over two rows.
TEST_F(FormprRun, SecondAmountColumnOfTheFormat) {
  s->load("PBCONTRL",
          "lastInvoiceYear,lastInvoiceMonth,lastInvoiceDay,secondAmountText\n"
          "24,03,31,Media commission\n");
  s->load("ARCHARG",
          "chargeType,clientNo,invoiceNo,invoiceYear,invoiceMonth,invoiceDay,chargeAmount\n"
          "C,0001,01000,24,03,31,110.00\n");
  std::vector<std::string> items(228, "");
  items[140] = "-1";
  ::mkdir(s->file("IFF").c_str(), 0755);
  Scenario::write(s->file("IFF/WIDE.IFF"), encodeInvoiceFormat(items));
  s->load("JOB",
          "jobClientNo,jobNo,jobDescription,billToClientNo,invoiceFormatName\n"
          "0001,0002,PACKAGING,0000,WIDE\n");
  s->load("PBINVDET",
          "clientNo,jobNo,lineCategory,lineCategoryName,lineDescription,lineAmount,"
          "lineToDateAmount,lineAmount2,lineCode,lineAdvanceMark,lineClass,lineYear,lineMonth,"
          "lineDay,lineType,invoiceNo,previewMark,sortKey\n"
          "0001,0002,520,PRINTING,Carton proofs,80.00,,30.00,7,N,P,24,03,20,T,01000,N,520\n"
          "0001,0002,520,PRINTING,,80.00,80.00,30.00,7,N,P,,,,H,01000,N,520\n"
          "0001,0002,,,,110.00,110.00,,0,N,J,,,,J,01000,N,\n");
  RunResult r = run("Y{ENTER}");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> page = {
      "",
      sp(27) + "KORAL DEMONSTRATION AGENCY",
      sp(33) + "I N V O I C E",
      "",
      "ACME FOODS" + sp(40) + "Invoice no.   01000",
      "12 HARBOUR ROAD" + sp(35) + "Invoice date  03-31-24",
      "PORTSMOUTH" + sp(40) + "Page          1",
      "HAMPSHIRE",
      "",
      sp(49) + "----- To date -----" + sp(7) + "Media",
      "Date     Description           Hours      Amount   Hours      Amount  commission",
      "",
      "Job 0001-0002  PACKAGING",
      "",
      "03-20-24 Carton proofs" + sp(21) + "80.00" + sp(27) + "30.00",
      sp(9) + "PRINTING total" + sp(20) + "80.00" + sp(15) + "80.00" + sp(7) + "30.00",
      "",
      sp(29) + "------- -----------",
      sp(9) + "Job total" + sp(24) + "110.00" + sp(14) + "110.00",
      "",
      sp(37) + "-----------",
      sp(9) + "Invoice total" + sp(20) + "110.00",
  };
  EXPECT_EQ(Scenario::read(s->file("PRINTED")), printed(page));
  for (const std::string& line : page) EXPECT_LE(line.size(), 80u) << line;
}

// Three invoices, the first of two pages: 50 entries of job 0001-0002 (its own bill-to
// client), then one entry each for 01001 (job 0001-0001, billed to 0002) and 01002.
std::string threeInvoices(const std::string& preview) {
  std::string csv = kDetailHeader;
  for (int i = 1; i <= 50; ++i)
    csv += "0001,0002,520,PRINTING,Proof " + std::to_string(i) +
           ",,10.00,,,7,N,P,24,03,20,T,01000," + preview + ",520\n";
  csv +=
      "0001,0001,410,COPYWRIT,Headline,1.00,100.00,,,7,N,T,24,03,15,T,01001," + preview + ",410\n";
  csv += "0001,0002,520,PRINTING,Reprint,,5.00,,,7,N,P,24,03,21,T,01002," + preview + ",520\n";
  return csv;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::string out;
  koral::testing::runShell("ls " + koral::testing::shellQuoted(dir), &out);
  std::vector<std::string> names;
  std::istringstream in(out);
  for (std::string n; std::getline(in, n);) names.push_back(n);
  return names;
}

constexpr double kNormalPitch = 7.2;

TEST_F(FormprRun, EachInvoiceAlsoAsItsOwnPdfAndThePrintUnchanged) {
  koral::testing::requirePdfTools();
  s->load("PBINVDET", threeInvoices("N"));
  RunResult plain = run("Y{ENTER}", {}, "PLAIN");
  ASSERT_EQ(plain.status, 0) << plain.out;
  std::string pdfDir = s->file("PDF");  // made by FORMPR
  RunResult r = run("N{ENTER}Y{ENTER}", {"KORAL_INVOICE_PDF=" + pdfDir});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string once = Scenario::read(s->file("PLAIN"));
  EXPECT_EQ(Scenario::read(s->file("PRINTED")), once + once)
      << "the print is byte for byte the same";
  EXPECT_EQ(filesIn(pdfDir), (std::vector<std::string>{"INVOICE-01000.pdf", "INVOICE-01001.pdf",
                                                       "INVOICE-01002.pdf"}));
  // The printed pages, in order: 01000 on pages 1 and 2, 01001 on 3, 01002 on 4.
  std::vector<koral::testing::PageLines> printedPages = koral::testing::streamPages(once);
  ASSERT_EQ(printedPages.size(), 4u);
  const std::pair<const char*, std::vector<size_t>> invoices[] = {
      {"01000", {0, 1}}, {"01001", {2}}, {"01002", {3}}};
  for (const auto& [number, pages] : invoices) {
    std::string file = pdfDir + "/INVOICE-" + number + ".pdf";
    std::vector<koral::testing::PageLines> want;
    for (size_t p : pages) want.push_back(printedPages[p]);
    EXPECT_EQ(koral::testing::pdfPages(file, kNormalPitch), want) << number;
    // Below the agency's heading and the title, on every page.
    for (const auto& page : koral::testing::pdfPages(file, kNormalPitch))
      EXPECT_NE(koral::testing::singleBlanks(page[2]).find("Invoice no. " + std::string(number)),
                std::string::npos)
          << number;
  }
}

TEST_F(FormprRun, PreviewInvoicesArePreviewPdfs) {
  koral::testing::requirePdfTools();
  s->load("PBINVDET", detail("Y"));
  s->load("ARCHNEW", kCharges);
  std::string pdfDir = s->file("PDF");
  RunResult r = run("", {"KORAL_INVOICE_PDF=" + pdfDir, "KORAL_PAPER=a4"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(filesIn(pdfDir), std::vector<std::string>{"PREVIEW-01000.pdf"});
  koral::testing::PdfInfo info = koral::testing::pdfInfo(pdfDir + "/PREVIEW-01000.pdf");
  EXPECT_EQ(info.pages, 1);
  EXPECT_NEAR(info.width, 595.28, 0.01);
  EXPECT_EQ(koral::testing::pdfPages(pdfDir + "/PREVIEW-01000.pdf", kNormalPitch),
            koral::testing::streamPages(printed(expectedPage(true))));
}

TEST_F(FormprRun, UnusablePdfDirectoryStopsBeforeAnythingPrints) {
  s->load("PBINVDET", detail("N"));
  Scenario::write(s->file("NOTADIR"), "x");
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"KORAL_INVOICE_PDF=" + s->file("NOTADIR")},
        std::vector<std::string>{"KORAL_INVOICE_PDF=" + s->file("PDF"), "KORAL_PAPER=legal"}}) {
    s->clearScreens();
    RunResult r = run("{ENTER}{ENTER}", env);
    EXPECT_EQ(r.chain, "FORMPR KORMENU") << r.out;
    EXPECT_FALSE(Scenario::exists(s->file("PRINTED"))) << env.back();
    EXPECT_NE(s->screens().find("Error 75 has occurred."), std::string::npos) << s->screens();
  }
  EXPECT_NE(s->dump("PBCONTRL").find("Invoice 01000"), std::string::npos) << "still unprinted";
}

}  // namespace
}  // namespace koral::formpr
