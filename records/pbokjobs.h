// The approved-jobs record (PBOKJOBS): a job approved for an approved-jobs billing run.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbokjobs {

// clang-format off
#define KORAL_REC_PBOKJOBS_FIELDS(F) \
  F(clientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBOKJOBS_FIELDS)

inline constexpr int length = 8;
inline constexpr Layout layout{"PBOKJOBS", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbokjobs
