// The month-end job key record (PBJOBKEY). No program here reads its fields and no layout of it
// is given, so this is a plain 16-byte record: client and job number and the rest as one text.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbjobkey {

// clang-format off
#define KORAL_REC_PBJOBKEY_FIELDS(F) \
  F(jobKeyClientNo, 0, 4, Number) \
  F(jobKeyJobNo, 4, 4, Number) \
  F(jobKeyText, 8, 8)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBJOBKEY_FIELDS)

inline constexpr int length = 16;
inline constexpr Layout layout{"PBJOBKEY", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbjobkey
