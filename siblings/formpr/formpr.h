// The invoice print program: prints every invoice of the invoice detail file, one
// invoice per invoice number, asks whether they printed correctly (a normal run only),
// prints them again on "N", clears the control record's unprinted-invoice note on "Y",
// and returns to the menu. Started by the menu's Reprint Invoices (runProgram FORMPR),
// it prints the last billing run's invoices again, and says so instead when there are
// none, when they are a preview's or when the run never made them live; invoices
// already printed go again only when the operator answers "Y". With KORAL_INVOICE_PDF
// set, each invoice printed is also written as a PDF document of its own (invoice_pdf.h).
#pragma once

#include "common/program.h"

namespace koral::formpr {

inline constexpr const char* kReprintEntry = "FORMPR";

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::formpr
