// The time adjustment record (PBTIMADJ): an adjustment code followed by bytes 0 to 136 of a
// billing master time entry, passed on to the time history at month-end.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbtimadj {

// clang-format off
#define KORAL_REC_PBTIMADJ_FIELDS(F) \
  F(adjustmentCode, 0, 1) \
  F(clientNo, 1, 4, Number) \
  F(jobNo, 5, 4, Number) \
  F(categoryCode, 9, 3, Number) \
  F(recordType, 12, 1) \
  F(entryNo, 13, 5, Number) \
  F(quoteFlag, 18, 1) \
  F(changedYear, 19, 2, Year) \
  F(changedMonth, 21, 2, Month) \
  F(changedDay, 23, 2, Day) \
  F(changedHour, 25, 2, Hour) \
  F(changedMinute, 27, 2, Minute) \
  F(billingStatus, 29, 1) \
  F(summaryMark, 30, 1) \
  F(entryYear, 31, 2, Year) \
  F(entryMonth, 33, 2, Month) \
  F(entryDay, 35, 2, Day) \
  F(employeeNo, 37, 3, Number) \
  F(description, 40, 50) \
  F(hours, 90, 6, EnteredAmount) \
  F(postingCode, 96, 3) \
  F(filler99, 99, 1) \
  F(cost, 100, 9, Amount) \
  F(amount, 109, 8, Amount) \
  F(filler117, 117, 2) \
  F(filler119, 119, 1) \
  F(incomeAccount, 120, 7) \
  F(altClientNo, 127, 4, Number) \
  F(altJobNo, 131, 4, Number) \
  F(altCategoryCode, 135, 3, Number)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBTIMADJ_FIELDS)

inline constexpr int length = 138;
inline constexpr Layout layout{"PBTIMADJ", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbtimadj
