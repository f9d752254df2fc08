// The invoice detail record (PBINVDET): one invoice line of the latest billing run, with its
// amounts as right-justified decimal text.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbinvdet {

// clang-format off
#define KORAL_REC_PBINVDET_FIELDS(F) \
  F(clientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number) \
  F(lineCategory, 8, 3, NumberOrMarker) \
  F(lineCategoryName, 11, 8) \
  F(lineDescription, 19, 50) \
  F(lineHours, 69, 7, Amount) \
  F(lineAmount, 76, 11, Amount) \
  F(lineToDateHours, 87, 7, Amount) \
  F(lineToDateAmount, 94, 11, Amount) \
  F(lineCode, 105, 1) \
  F(lineAdvanceMark, 106, 1) \
  F(lineAmount2, 107, 11, Amount) \
  F(lineClass, 118, 1) \
  F(lineYear, 119, 2, Year) \
  F(lineMonth, 121, 2, Month) \
  F(lineDay, 123, 2, Day) \
  F(lineType, 125, 1) \
  F(invoiceNo, 126, 5, Number) \
  F(previewMark, 131, 1) \
  F(sortKey, 132, 7) \
  F(filler139, 139, 1) \
  F(combinedInvoiceFlag, 140, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBINVDET_FIELDS)

inline constexpr int length = 141;
inline constexpr Layout layout{"PBINVDET", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbinvdet
