// The general-ledger summary record (PB2GL and its working copy PB2GLNEW): total debits and
// credits per account and period.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pb2gl {

// clang-format off
#define KORAL_REC_PB2GL_FIELDS(F) \
  F(glAccount, 0, 7) \
  F(glYear, 7, 2, Year) \
  F(glMonth, 9, 2, Month) \
  F(glDebit, 11, 12, Amount) \
  F(glCredit, 23, 12, Amount)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PB2GL_FIELDS)

inline constexpr int length = 35;
inline constexpr Layout layout{"PB2GL", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pb2gl
