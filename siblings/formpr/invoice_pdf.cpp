// The invoice PDFs: the directory checked before anything prints, each invoice written
// whole through a temporary file.
#include "siblings/formpr/invoice_pdf.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/program.h"

namespace koral::formpr {

namespace {

constexpr int kFileAccessError = 75;

std::string safeNumber(const std::string& invoiceNo) {
  std::string name;
  // Blanks are dropped and other characters outside letters and digits become "_", so " 12/3"
  // gives "12_3"; the cast is needed because isalnum is undefined for negative char values.
  for (char c : invoiceNo)
    if (c != ' ') name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name.empty() ? "_" : name;
}

}  // namespace

InvoicePdfs InvoicePdfs::fromEnvironment() {
  InvoicePdfs pdfs;
  const char* setting = std::getenv("KORAL_INVOICE_PDF");
  // Unset or empty leaves directory_ empty, so wanted() is false and write() does nothing; the
  // paper setting is not read either.
  if (!setting || !*setting) return pdfs;
  std::string error;
  if (!rt::pdf::defaultPaper(pdfs.paper_, error)) raiseError(kFileAccessError, error);
  std::string dir = setting;
  std::error_code ec;
  // With ec this does not throw on failure; the check below catches it, also when the path is a
  // plain file.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir) || ::access(dir.c_str(), W_OK | X_OK) != 0)
    raiseError(kFileAccessError, "KORAL_INVOICE_PDF names no directory to write to: " + dir);
  // pathOf() joins the file name straight onto directory_, so the slash must be there.
  if (dir.back() != '/') dir += '/';
  pdfs.directory_ = dir;
  return pdfs;
}

std::string InvoicePdfs::pathOf(const std::string& invoiceNo, bool preview) const {
  return directory_ + (preview ? "PREVIEW-" : "INVOICE-") + safeNumber(invoiceNo) + ".pdf";
}

void InvoicePdfs::write(const std::string& invoiceNo, bool preview, std::string_view stream) const {
  if (!wanted()) return;
  rt::pdf::PdfSettings settings;
  settings.paper = paper_;
  // The title keeps the number as given; only the file name goes through safeNumber().
  settings.title = (preview ? "Preview of invoice " : "Invoice ") + invoiceNo;
  std::string error;
  if (!rt::pdf::writeStreamPdf(stream, pathOf(invoiceNo, preview), settings, error))
    raiseError(kFileAccessError, "invoice " + invoiceNo + " as PDF: " + error);
}

}  // namespace koral::formpr
