// The product parameter record (KOPARM): this system uses only the next invoice number of
// its first record.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::koparm {

// clang-format off
#define KORAL_REC_KOPARM_FIELDS(F) \
  F(parmCode0, 0, 2) \
  F(parmCode2, 2, 4) \
  F(parmCode6, 6, 3) \
  F(nextInvoiceNo, 9, 5, LeftNumber)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_KOPARM_FIELDS)

inline constexpr int length = 14;
inline constexpr Layout layout{"KOPARM", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::koparm
