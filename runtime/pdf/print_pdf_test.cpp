// PDF documents of print streams, read back with poppler's pdftotext: the text of every
// page is the stream's page, column for column; the pitches and the fit of 132
// compressed columns measured on the words' boxes on both papers; streams that print
// nothing refused without leaving a file.
#include "runtime/pdf/print_pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "testing/pdf_text.h"
#include "testing/test_files.h"

namespace koral::rt::pdf {
namespace {

using koral::testing::PdfInfo;
using koral::testing::pdfInfo;
using koral::testing::pdfPages;
using koral::testing::pdfWords;
using koral::testing::streamPages;

// Each fixture test writes a stream as a PDF into a scratch directory of its own, reads the file
// back with the PDF helpers and compares text or word boxes with what the stream should give. The
// directory is removed after the test, so nothing carries over between tests. Layout is checked
// mostly on both papers, because letter squeezes the line pitch and A4 leaves the narrower side
// margins. The last test needs no files and covers paper names and the environment setting.
class PdfFile : public ::testing::Test {
 protected:
  void SetUp() override {
    koral::testing::requirePdfTools();
    dir_ = koral::testing::makeScratchDir("/tmp/koral-pdf-XXXXXX");
  }
  void TearDown() override { koral::testing::removeTree(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& stream, Paper paper = Paper::kLetter) {
    std::string file = path("out.pdf"), error;
    EXPECT_TRUE(writeStreamPdf(stream, file, {paper, "test"}, error)) << error;
    return file;
  }
  static bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
  }
  std::string dir_;
};

// A wide report as the report printer prints it: compressed print at the top of every
// page, 132-column lines, a form feed before every page but the first, normal print and
// a form feed at the end.
std::string compressedReport(int pages, int linesPerPage) {
  std::string s;
  for (int p = 1; p <= pages; ++p) {
    // The form feed is followed by its own line end, so from the second page on the heading is on
    // the third line, against the second line on page one. With 55 detail lines a page still ends
    // within the form's 66.
    if (p > 1) s += "\x0c\r\n";
    s += "\x0f\r\n";
    std::string heading = "01JAN90  14:30   WIDE REPORT";
    // Nine columns are kept for "Page", four blanks and one digit, so the heading is 132 wide for
    // pages 1 to 9.
    heading += std::string(132 - heading.size() - 9, ' ') + "Page    " + std::to_string(p);
    s += heading + "\r\n\r\n";
    for (int l = 1; l <= linesPerPage; ++l) {
      std::string line = "P" + std::to_string(p) + " L" + std::to_string(l);
      // The amount starts in column 61, dots fill up to column 131 and the bar stands in column
      // 132, so a lost or shifted column shows at the right edge.
      line += std::string(60 - line.size(), ' ') + "1,234.56CR";
      line += std::string(131 - line.size(), '.') + "|";
      s += line + "\r\n";
    }
  }
  // The closing form feed must not add a page: the tests expect as many pages as were asked for.
  return s + "\x12\x0c\r\n";
}

TEST_F(PdfFile, CompressedReportOfSeveralPagesReadsBackPageByPage) {
  std::string stream = compressedReport(3, 55);
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    std::string file = write(stream, paper);
    PdfInfo info = pdfInfo(file);
    EXPECT_EQ(info.pages, 3);
    EXPECT_NEAR(info.width, paper == Paper::kA4 ? 595.28 : 612, 0.01);
    std::vector<std::vector<std::string>> pages = streamPages(stream);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pdfPages(file, kCompressedPitch), pages);
    // pdftotext's own layout gives the same words on the same lines.
    for (int p = 1; p <= 3; ++p) {
      std::vector<std::string> want;
      for (const std::string& l : pages[static_cast<size_t>(p - 1)])
        want.push_back(koral::testing::singleBlanks(l));
      EXPECT_EQ(koral::testing::pdfLayoutWords(file, p), want) << "page " << p;
    }
  }
}

TEST_F(PdfFile, PitchesAreExactAndTheWidestLinesFitBothPapers) {
  // Column 1 and column 132 compressed, then column 1 and column 80 normal.
  std::string stream =
      "\x0f"
      "A" +
      std::string(130, ' ') +
      "B\r\n\x12"
      "C" +
      std::string(78, ' ') + "D\r\n";
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    std::string file = write(stream, paper);
    auto pages = pdfWords(file);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 4u);
    auto w = pages[0];
    // Words are put in reading order, by line and then from left to right. Rounding yMin keeps
    // tiny height differences within a line from deciding the order.
    std::sort(w.begin(), w.end(), [](const auto& a, const auto& b) {
      return std::make_pair(std::lround(a.yMin), a.xMin) <
             std::make_pair(std::lround(b.yMin), b.xMin);
    });
    // From column 1 to column 132 there are 131 steps of 4.2 points, 550.2 in all; the normal line
    // below has 79 steps of 7.2, or 568.8.
    EXPECT_NEAR(w[1].xMin - w[0].xMin, 131 * 72.0 * 7 / 120, 0.05);  // 17.14 cpi
    EXPECT_NEAR(w[3].xMin - w[2].xMin, 79 * 7.2, 0.05);              // 10 cpi
    double width = pdfInfo(file).width;
    EXPECT_NEAR(w[0].xMin, width - w[3].xMax, 0.05) << "the widest line is centred";
    // The 80 normal columns take 576 points, which leaves about 9.6 on each side of A4 and 18 on
    // letter, so 9 is a bound that holds for both.
    EXPECT_GT(w[0].xMin, 9) << "a margin on the left";
    EXPECT_LT(w[3].xMax, width - 9) << "a margin on the right";
  }
}

TEST_F(PdfFile, TheFormsLinesFillTheHeightOfThePaper) {
  std::string stream = "TOP\r\n" + std::string(64, '\n') + "BOTTOM\r\n";
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    std::string file = write(stream, paper);
    auto pages = pdfWords(file);
    ASSERT_EQ(pages.size(), 1u) << "66 lines are one page";
    ASSERT_EQ(pages[0].size(), 2u);
    double height = pdfInfo(file).height, pitch = paper == Paper::kA4 ? 12 : 756.0 / 66;
    EXPECT_NEAR(pages[0][1].yMin - pages[0][0].yMin, 65 * pitch, 0.05);
    EXPECT_GT(pages[0][0].yMin, 12);
    EXPECT_LT(pages[0][1].yMin + pitch, height - 12);
  }
}

TEST_F(PdfFile, WideNormalPageIsNarrowedToTheLine) {
  // The line is 91 × 7.2 = 655.2 points wide and is narrowed to 576, so a column becomes about
  // 6.33 points; the text is read back with that width.
  std::string stream = "A" + std::string(89, ' ') + "B\r\n";  // 91 columns at 10 cpi
  std::string file = write(stream);
  auto w = pdfWords(file)[0];
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[1].xMax - w[0].xMin, 8 * 72.0, 0.1);
  EXPECT_EQ(pdfPages(file, 8 * 72.0 / 91), streamPages(stream));
}

TEST_F(PdfFile, CharactersOfThePcCharacterSetAndNoFormFeedAtTheEnd) {
  // The literal is split before "12" because a hex escape takes in every hex digit that follows
  // it.
  std::string stream =
      "\xc9\xcd\xcd\xbb Caf\x82 \x9c"
      "12\r\n\xc8\xcd\xcd\xbc \xe0\xe1\xe3 \xb1\xdb\r\nlast";
  std::string file = write(stream);
  EXPECT_EQ(pdfInfo(file).pages, 1);
  EXPECT_EQ(pdfPages(file, kNormalPitch),
            (std::vector<std::vector<std::string>>{{"╔══╗ Café £12", "╚══╝ αßπ ▒█", "last"}}));
}

TEST_F(PdfFile, StreamThatPrintsNothingIsRefusedAndWritesNoFile) {
  // The two streams take the two different messages, which share the words looked for below.
  for (const std::string& stream : {std::string(), std::string("\x0f\r\n  \r\n\x12\x0c\r\n")}) {
    std::string file = path("nothing.pdf"), error, pdf;
    EXPECT_FALSE(writeStreamPdf(stream, file, {}, error));
    EXPECT_NE(error.find("nothing to print"), std::string::npos) << error;
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(streamToPdf(stream, {}, pdf, error));
    EXPECT_TRUE(pdf.empty());
  }
}

TEST_F(PdfFile, FailedWriteLeavesNothingBehind) {
  std::string error;
  EXPECT_FALSE(writeStreamPdf("A\r\n", path("missing/out.pdf"), {}, error));
  EXPECT_NE(error.find("missing/out.pdf"), std::string::npos) << error;
  // A directory where the file should go: the rename fails, no temporary is left.
  ::mkdir(path("taken.pdf").c_str(), 0755);
  EXPECT_FALSE(writeStreamPdf("A\r\n", path("taken.pdf"), {}, error));
  std::string listing;
  // The -A option lists hidden names too, so a leftover temporary would show even if its name
  // began with a dot. The listing covers both failed writes.
  koral::testing::runShell("ls -A " + koral::testing::shellQuoted(dir_), &listing);
  EXPECT_EQ(listing, "taken.pdf\n");
}

TEST(Paper, NamesAndTheSetting) {
  // Starts as A4 so that the first check can pass only if paperNamed really stores letter.
  Paper p = Paper::kA4;
  EXPECT_TRUE(paperNamed("Letter", p));
  EXPECT_EQ(p, Paper::kLetter);
  EXPECT_TRUE(paperNamed("A4", p));
  EXPECT_EQ(p, Paper::kA4);
  EXPECT_FALSE(paperNamed("b5", p));
  std::string error;
  ::setenv("KORAL_PAPER", "a4", 1);
  EXPECT_TRUE(defaultPaper(p, error));
  EXPECT_EQ(p, Paper::kA4);
  ::setenv("KORAL_PAPER", "legal", 1);
  EXPECT_FALSE(defaultPaper(p, error));
  EXPECT_NE(error.find("legal"), std::string::npos);
  ::unsetenv("KORAL_PAPER");
  // The variable belongs to the whole process, so it is removed again; without it the paper falls
  // back to letter.
  EXPECT_TRUE(defaultPaper(p, error));
  EXPECT_EQ(p, Paper::kLetter);
}

}  // namespace
}  // namespace koral::rt::pdf
