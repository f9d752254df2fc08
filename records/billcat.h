// The billing category record (BILLCAT, keyed by categoryCode): name, income accounts, default
// posting code and tax flags. The filler ranges are not used by the build.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::billcat {

// clang-format off
#define KORAL_REC_BILLCAT_FIELDS(F) \
  F(categoryCode, 0, 3, Number) \
  F(categoryName, 3, 25) \
  F(filler28, 28, 3) \
  F(defaultPostingCode, 31, 3) \
  F(filler34, 34, 3) \
  F(categoryIncomeAccount, 37, 7) \
  F(filler44, 44, 12) \
  F(categoryTaxFlags, 56, 18) \
  F(filler74, 74, 20) \
  F(categoryIncomeAccount2, 94, 7) \
  F(filler101, 101, 17) \
  F(categoryTaxFlags2, 118, 18) \
  F(filler136, 136, 4)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_BILLCAT_FIELDS)

inline constexpr int length = 140;
inline constexpr Layout layout{"BILLCAT", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::billcat
