// The sales-tax jurisdiction record (PBTAX, keyed by taxLetter "A" to "R").
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbtax {

// clang-format off
#define KORAL_REC_PBTAX_FIELDS(F) \
  F(taxLetter, 0, 1) \
  F(taxName, 1, 25) \
  F(taxIncomeAccount, 26, 7) \
  F(taxRate, 33, 6, Rate) \
  F(taxOnTaxLetters, 39, 18)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBTAX_FIELDS)

inline constexpr int length = 57;
inline constexpr Layout layout{"PBTAX", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbtax
