// One PDF document per printed invoice, when KORAL_INVOICE_PDF names a directory: the
// invoice's bytes of the print stream, exactly as printed, drawn as DIR/INVOICE-nnnnn.pdf
// (PREVIEW-nnnnn.pdf for an invoice of a print preview), nnnnn the invoice number, on the
// paper of KORAL_PAPER. Failures raise error 75 with the reason.
#pragma once

#include <string>
#include <string_view>

#include "runtime/pdf/print_pdf.h"

namespace koral::formpr {

class InvoicePdfs {
 public:
  // Reads the settings; the directory is made when missing. Raises error 75 when it cannot
  // be made or written to, or KORAL_PAPER names no paper.
  static InvoicePdfs fromEnvironment();

  bool wanted() const { return !directory_.empty(); }
  // The file of an invoice: letters and digits of the number kept, anything else as "_".
  std::string pathOf(const std::string& invoiceNo, bool preview) const;
  void write(const std::string& invoiceNo, bool preview, std::string_view stream) const;

 private:
  std::string directory_;
  rt::pdf::Paper paper_ = rt::pdf::Paper::kLetter;
};

}  // namespace koral::formpr
