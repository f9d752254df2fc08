// The unapplied-credit record (ARUNAPCR and its month-end copy PBUNAPCR). No program here reads
// its fields and no layout of it is given, so this is a plain 64-byte record: the client number
// and the rest as one text, carried unchanged.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::arunapcr {

// clang-format off
#define KORAL_REC_ARUNAPCR_FIELDS(F) \
  F(unapClientNo, 0, 4, Number) \
  F(unapText, 4, 60)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_ARUNAPCR_FIELDS)

inline constexpr int length = 64;
inline constexpr Layout layout{"ARUNAPCR", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::arunapcr
