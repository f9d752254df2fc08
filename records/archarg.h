// The receivable charge archive record (ARCHARG and its working copy ARCHNEW): one record per
// invoice of a billing run, keyed by bill-to clientNo and invoiceNo.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::archarg {

// clang-format off
#define KORAL_REC_ARCHARG_FIELDS(F) \
  F(chargeType, 0, 1) \
  F(clientNo, 1, 4, Number) \
  F(invoiceNo, 5, 5, Number) \
  F(periodYear, 10, 2, Year) \
  F(periodMonth, 12, 2, Month) \
  F(invoiceYear, 14, 2, Year) \
  F(invoiceMonth, 16, 2, Month) \
  F(invoiceDay, 18, 2, Day) \
  F(chargeAmount, 20, 11, Amount) \
  F(filler31, 31, 7) \
  F(filler38, 38, 7) \
  F(chargeSource, 45, 1) \
  F(chargeText, 46, 44) \
  F(filler90, 90, 4) \
  F(companyCode, 94, 3) \
  F(discountPercent, 97, 5, Amount) \
  F(discountAmount, 102, 11, Amount) \
  F(jobRef, 113, 4, Number) \
  F(openFlag, 117, 1) \
  F(discountYear, 118, 2, Year) \
  F(discountMonth, 120, 2, Month) \
  F(discountDay, 122, 2, Day) \
  F(createdYear, 124, 2, Year) \
  F(createdMonth, 126, 2, Month) \
  F(createdDay, 128, 2, Day) \
  F(createdHour, 130, 2, Hour) \
  F(createdMinute, 132, 2, Minute) \
  F(changedYear, 134, 2, Year) \
  F(changedMonth, 136, 2, Month) \
  F(changedDay, 138, 2, Day) \
  F(changedHour, 140, 2, Hour) \
  F(changedMinute, 142, 2, Minute) \
  F(stampSeconds, 144, 2, Second) \
  F(filler146, 146, 4)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_ARCHARG_FIELDS)

inline constexpr int length = 150;
inline constexpr Layout layout{"ARCHARG", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::archarg
