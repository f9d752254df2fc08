// The payables cross-reference record (APXREF): the amount billed under a vendor invoice and a
// client invoice.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::apxref {

// clang-format off
#define KORAL_REC_APXREF_FIELDS(F) \
  F(xrefType, 0, 1) \
  F(xrefAmount, 1, 11, Amount) \
  F(clientNo, 12, 4, Number) \
  F(invoiceNo, 16, 5, Number) \
  F(xrefMonth, 21, 2, Month) \
  F(xrefDay, 23, 2, Day) \
  F(xrefYear, 25, 2, Year) \
  F(vendorInvoiceNo, 27, 10) \
  F(vendorNo, 37, 4, Number) \
  F(filler41, 41, 18) \
  F(filler59, 59, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_APXREF_FIELDS)

inline constexpr int length = 60;
inline constexpr Layout layout{"APXREF", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::apxref
