// Print streams as PDF documents: the pages the line printer would print (see
// print_pages.h) drawn on letter or A4 paper in a monospaced font found through
// fontconfig, every character at its column: normal print at 10 characters per inch,
// compressed print at 17.14, the 66 lines of the form on the height of the paper, the
// document's longest line centred across it. A page whose longest line is wider than the
// 8-inch line is narrowed to fit it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/pdf/print_pages.h"

namespace koral::rt::pdf {

enum class Paper { kLetter, kA4 };

// "letter" or "a4" (any case); false for anything else.
bool paperNamed(std::string_view name, Paper& paper);
// The paper of KORAL_PAPER when it is set (false with a message when it names no
// paper), else letter.
bool defaultPaper(Paper& paper, std::string& error);

struct PdfSettings {
  Paper paper = Paper::kLetter;
  std::string title;  // the document's title in its properties
};

// The pages as the bytes of a PDF document; false with a message when no font is found
// or the document cannot be made.
bool renderPdf(const std::vector<PrintedPage>& pages, const PdfSettings& settings, std::string& pdf,
               std::string& error);

// A whole print stream as a PDF document. A stream that prints nothing (empty, or only
// control bytes and blanks) is refused with "nothing to print".
bool streamToPdf(std::string_view stream, const PdfSettings& settings, std::string& pdf,
                 std::string& error, std::vector<int>* pageStartLines = nullptr);

// streamToPdf written to path through a temporary beside it: the file appears whole or
// not at all.
bool writeStreamPdf(std::string_view stream, const std::string& path, const PdfSettings& settings,
                    std::string& error);

}  // namespace koral::rt::pdf
