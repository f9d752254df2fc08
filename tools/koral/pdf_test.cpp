// koral pdf end to end: the general ledger journal, a compressed 130-column report of
// three pages, printed by MONLEDGR through KORAL_PRINTER piped to koral pdf, read back
// page by page; standard input and output; a stream that prints nothing and bad
// arguments give a clear message and write no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "programs/monreports/journal_test_kit.h"
#include "testing/pdf_text.h"
#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

namespace kit = koral::journal::testkit;
namespace pt = koral::testing;

// Runs the built tool and checks the PDF it makes against the print stream it was given, as well
// as its messages and exit status when it refuses. The pitch comes to 4.2 points a character, 72
// points to the inch, so 130 columns take 546 points. The ledger test uses it to turn positions on
// the page back into columns. Each test keeps its output in its own scratch directory, and the
// tests that read a PDF back first call requirePdfTools.
constexpr double kCompressedPitch = 72.0 * 7 / 120;

TEST(KoralPdf, LedgerReportPipedFromThePrinterReadsBackPageByPage) {
  pt::requirePdfTools();
  kit::DataDir d{"MONLEDGR"};
  ASSERT_TRUE(d.ready());
  d.setPeriod("12", "1989");
  std::vector<std::string> lines;
  // Records 1 to 60 post 1.00 to one account and 61 to 110 post -1.00 to another, numbered 10001
  // to 10110. The page count asserted below depends on how many there are.
  for (int i = 1; i <= 110; ++i)
    lines.push_back(kit::journalRecord(i <= 60 ? "1100000" : "4000000", "89", "12", "0101", "0001",
                                       std::to_string(10000 + i), i <= 60 ? "1.00" : "-1.00"));
  d.loadRaw("PBGLJRL", lines);
  // Copied after the load, so that the month-end working copy holds the same 110 records.
  d.copyPair("PBGLJRL", "PBGLJRLN");
  ScratchDir out;
  std::string stream = out.file("stream.txt"), pdf = out.file("ledger.pdf");
  // tee keeps the stream as printed while the same bytes go on to koral pdf, so both readings
  // below come from one print job.
  std::string printer = "|tee " + shellQuoted(stream) + " | " +
                        shellQuoted(kit::binDir() + "/koral") + " pdf --out " + shellQuoted(pdf);
  int status = 0;
  // The printer text is quoted a second time because it passes through this shell first and is
  // itself a command line with quoted paths.
  std::string log = kit::shell(
      "KORAL_CLOCK='1990-01-05 14:30:00' KORAL_PRINTER=" + shellQuoted(printer) + " " + d.koral() +
          " run " + d.dir() + " MONLEDGR --step 5 --options E --keys 'Y{ENTER}' 2>&1",
      &status);
  ASSERT_EQ(status, 0) << log;
  std::vector<pt::PageLines> pages = pt::streamPages(readFile(stream));
  // Must stop the test on failure, since pages[2] is read below.
  ASSERT_EQ(pages.size(), 3u) << "the report fills three pages";
  EXPECT_EQ(pt::pdfInfo(pdf).pages, 3);
  EXPECT_EQ(pt::pdfPages(pdf, kCompressedPitch), pages);
  EXPECT_NE(pages[2].front().find("GENERAL LEDGER JOURNAL"), std::string::npos);
}

TEST(KoralPdf, StandardInputToStandardOutput) {
  pt::requirePdfTools();
  ScratchDir dir;
  // The form feed starts the second page. The hex escape ends at the P only because P is no hex
  // digit; a page text starting with A to F would be swallowed by it.
  Result r = koral({"pdf", "--paper", "a4"}, "INVOICE\r\n\x0cPAGE TWO\r\n");
  ASSERT_EQ(r.status, 0) << r.err;
  writeFile(dir.file("out.pdf"), r.out);
  pt::PdfInfo info = pt::pdfInfo(dir.file("out.pdf"));
  EXPECT_EQ(info.pages, 2);
  // A4 is 210 mm wide, and 210 / 25.4 * 72 gives 595.28 points; letter would give 612.
  EXPECT_NEAR(info.width, 595.28, 0.01);
}

// The file holding "old" stands in for an earlier PDF: a refused run must leave it as it was, not
// empty it.
TEST(KoralPdf, NothingToPrintAndBadArgumentsWriteNoFile) {
  ScratchDir dir;
  writeFile(dir.file("stream.txt"), "A\r\n");
  writeFile(dir.file("kept.pdf"), "old");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {"empty stream", {"pdf", "--out", dir.file("kept.pdf")}, "", "the print stream is empty"},
      {"only controls",
       {"pdf", "--out", dir.file("kept.pdf")},
       "\x0f\r\n\x12\x0c\r\n",
       "no printable character"},
      {"unknown paper",
       {"pdf", "--paper", "legal", "--out", dir.file("kept.pdf"), dir.file("stream.txt")},
       "",
       "unknown paper \"legal\""},
      {"missing source",
       {"pdf", "--out", dir.file("kept.pdf"), dir.file("none.txt")},
       "",
       "none.txt"},
      {"directory that is not there",
       {"pdf", "--out", dir.file("no/new.pdf"), dir.file("stream.txt")},
       "",
       "no/new.pdf"},
  };
  for (const Case& c : cases) {
    Result r = koral(c.args, c.input);
    EXPECT_NE(r.status, 0) << c.label;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
    EXPECT_EQ(readFile(dir.file("kept.pdf")), "old") << c.label;
  }
  // The same empty stream with a target that does not exist yet: the run must fail without
  // creating it.
  EXPECT_EQ(koral({"pdf", "--out", dir.file("new.pdf")}, "").status, 1);
  EXPECT_NE(::access(dir.file("new.pdf").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace koral::tool::test
