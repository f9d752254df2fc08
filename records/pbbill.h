// The billing list record (PBBILL): a job in which the build closed or applied entries without
// invoicing them, once per reason code.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbbill {

// clang-format off
#define KORAL_REC_PBBILL_FIELDS(F) \
  F(clientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number) \
  F(reasonCode, 8, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBBILL_FIELDS)

inline constexpr int length = 9;
inline constexpr Layout layout{"PBBILL", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbbill
