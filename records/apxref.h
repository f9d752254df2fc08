// The payables cross-reference record (APXREF): the amount billed under a vendor invoice and a
// client invoice.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::apxref {

// clang-format off
#define KORAL_REC_APXREF_FIELDS(F) \
  F(xrefType, 0, 1) \
  F(xrefAmount, 1, 11) \
  F(clientNo, 12, 4) \
  F(invoiceNo, 16, 5) \
  F(xrefMonth, 21, 2) \
  F(xrefDay, 23, 2) \
  F(xrefYear, 25, 2) \
  F(vendorInvoiceNo, 27, 10) \
  F(vendorNo, 37, 4) \
  F(filler41, 41, 18) \
  F(filler59, 59, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_APXREF_FIELDS)

inline constexpr int length = 60;
inline constexpr Layout layout{"APXREF", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::apxref
