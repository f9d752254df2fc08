// koral pdf: a print stream (a file, or standard input, so that KORAL_PRINTER can pipe
// print jobs to it) as a PDF document, written to --out or to standard output.
#include <unistd.h>

#include "runtime/pdf/print_pdf.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"

namespace koral::tool {

namespace {

std::string sourceTitle(const std::string& source) {
  if (source.empty() || source == "-") return "Print";
  size_t slash = source.find_last_of('/');
  return slash == std::string::npos ? source : source.substr(slash + 1);
}

}  // namespace

int pdfCommand(const PdfOptions& options) {
  namespace pdf = rt::pdf;
  pdf::PdfSettings settings;
  std::string error;
  if (options.paper.empty() ? !pdf::defaultPaper(settings.paper, error)
                            : !pdf::paperNamed(options.paper, settings.paper)) {
    complain("pdf: " +
             (error.empty() ? "unknown paper \"" + options.paper + "\" (a4 or letter)" : error));
    return 2;
  }
  if (options.out.empty() && ::isatty(STDOUT_FILENO)) {
    complain("pdf: not writing a PDF to the terminal: give --out FILE.pdf or redirect the output");
    return 2;
  }
  std::string stream;
  if (!readSource(options.source, stream, error)) {
    complain("pdf: " + error);
    return 1;
  }
  settings.title = sourceTitle(options.source);
  std::string document;
  if (!pdf::streamToPdf(stream, settings, document, error) ||
      !writeOutput(options.out, document, error)) {
    complain("pdf: " + error);
    return 1;
  }
  return 0;
}

}  // namespace koral::tool
