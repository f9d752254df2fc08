// The time adjustment record (PBTIMADJ): an adjustment code followed by bytes 0 to 136 of a
// billing master time entry, passed on to the time history at month-end.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbtimadj {

// clang-format off
#define KORAL_REC_PBTIMADJ_FIELDS(F) \
  F(adjustmentCode, 0, 1) \
  F(clientNo, 1, 4) \
  F(jobNo, 5, 4) \
  F(categoryCode, 9, 3) \
  F(recordType, 12, 1) \
  F(entryNo, 13, 5) \
  F(quoteFlag, 18, 1) \
  F(changedYear, 19, 2) \
  F(changedMonth, 21, 2) \
  F(changedDay, 23, 2) \
  F(changedHour, 25, 2) \
  F(changedMinute, 27, 2) \
  F(billingStatus, 29, 1) \
  F(summaryMark, 30, 1) \
  F(entryYear, 31, 2) \
  F(entryMonth, 33, 2) \
  F(entryDay, 35, 2) \
  F(employeeNo, 37, 3) \
  F(description, 40, 50) \
  F(hours, 90, 6) \
  F(postingCode, 96, 3) \
  F(filler99, 99, 1) \
  F(cost, 100, 9) \
  F(amount, 109, 8) \
  F(filler117, 117, 2) \
  F(filler119, 119, 1) \
  F(incomeAccount, 120, 7) \
  F(altClientNo, 127, 4) \
  F(altJobNo, 131, 4) \
  F(altCategoryCode, 135, 3)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBTIMADJ_FIELDS)

inline constexpr int length = 138;
inline constexpr Layout layout{"PBTIMADJ", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbtimadj
