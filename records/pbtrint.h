// The transaction interface record (PBTRINT): one time transaction handed to the time history.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbtrint {

// clang-format off
#define KORAL_REC_PBTRINT_FIELDS(F) \
  F(clientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number) \
  F(categoryCode, 8, 3, Number) \
  F(employeeNo, 11, 3, Number) \
  F(hours, 14, 6, EnteredAmount) \
  F(billingStatus, 20, 1) \
  F(cost, 21, 9, Amount) \
  F(amount, 30, 9, EnteredAmount) \
  F(postedFlag, 39, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBTRINT_FIELDS)

inline constexpr int length = 40;
inline constexpr Layout layout{"PBTRINT", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbtrint
