// Text taken back out of PDF documents for the tests, with pdftotext of poppler-utils,
// and the same text worked out from a print stream, so that the two can be compared page
// by page: lines without their trailing blanks, blank lines left out, and the page's
// common left margin taken away. A missing tool fails the test (CI has them).
#pragma once

#include <string>
#include <vector>

namespace koral::testing {

using PageLines = std::vector<std::string>;

// Fails the current test when pdftotext or pdfinfo cannot be run.
void requirePdfTools();

// The page count and the first page's size in points (pdfinfo).
struct PdfInfo {
  int pages = 0;
  double width = 0, height = 0;
};
PdfInfo pdfInfo(const std::string& path);

// The words of each page with their boxes (pdftotext -bbox), as UTF-8.
struct PdfWord {
  double xMin = 0, yMin = 0, xMax = 0;
  std::string text;
};
std::vector<std::vector<PdfWord>> pdfWords(const std::string& path);

// Each page's lines, every word at the column its left edge is on for characters
// `pitch` points wide.
std::vector<PageLines> pdfPages(const std::string& path, double pitch);

// pdftotext -layout of one page (from 1), its runs of blanks made single.
PageLines pdfLayoutWords(const std::string& path, int page);

// The pages of a print stream: split at form feeds, lines at CR LF, the printer control
// bytes (CHR$(15), CHR$(18)) left out, bytes of the PC's character set as UTF-8; pages
// without a printed character left out.
std::vector<PageLines> streamPages(const std::string& stream);

// Lines as compared: trailing blanks off, blank lines out, common indentation off.
PageLines normalisedLines(const PageLines& lines);
// Runs of blanks as one blank, none at either end.
std::string singleBlanks(const std::string& line);

}  // namespace koral::testing
