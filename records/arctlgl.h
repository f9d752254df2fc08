// The receivables control record (ARCTLGL): the billing run only sets glPendingFlag; the other
// bytes belong to the receivables side and are carried unchanged.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::arctlgl {

// clang-format off
#define KORAL_REC_ARCTLGL_FIELDS(F) \
  F(filler0, 0, 1) \
  F(filler1, 1, 412) \
  F(glPendingFlag, 413, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_ARCTLGL_FIELDS)

inline constexpr int length = 414;
inline constexpr Layout layout{"ARCTLGL", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::arctlgl
