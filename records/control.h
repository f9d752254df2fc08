// The control record of PBCONTRL: category ranges, posting accounts and codes, the current
// period and the last billing run. One record; fields not used here are carried unchanged.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::control {

// clang-format off
#define KORAL_REC_CONTROL_FIELDS(F) \
  F(controlFlag, 0, 1) \
  F(reservedCode1, 1, 3) \
  F(timeCategoryLow, 4, 3, Number) \
  F(timeCategoryHigh, 7, 3, Number) \
  F(costOnlyCategoryLow, 10, 3, Number) \
  F(costOnlyCategoryHigh, 13, 3, Number) \
  F(secondCategoryLow, 16, 3, Number) \
  F(secondCategoryHigh, 19, 3, Number) \
  F(thirdCategoryLow, 22, 3, Number) \
  F(thirdCategoryHigh, 25, 3, Number) \
  F(reservedCode28, 28, 3) \
  F(advanceCategory, 31, 3, Number) \
  F(reservedText34, 34, 45) \
  F(reservedText79, 79, 50) \
  F(discountTermsText, 129, 67) \
  F(reservedText196, 196, 25) \
  F(periodMonth, 221, 2, Month) \
  F(periodYear, 223, 4, FullYear) \
  F(reservedText227, 227, 4) \
  F(entryCounter, 231, 5, Number) \
  F(reservedText236, 236, 8) \
  F(reservedText244, 244, 4) \
  F(receivableAccount, 248, 7) \
  F(estimateAccount, 255, 7) \
  F(costCloseOutAccount, 262, 7) \
  F(lastBillingText, 269, 50) \
  F(secondAmountText, 319, 45) \
  F(reservedFlag364, 364, 1) \
  F(reservedCode365, 365, 2) \
  F(controlName1, 367, 20) \
  F(controlName2, 387, 20) \
  F(controlName3, 407, 20) \
  F(controlName4, 427, 20) \
  F(controlName5, 447, 20) \
  F(purchaseCloseOutAccount, 467, 7) \
  F(writeOffAccount, 474, 7) \
  F(costCloseOutCode, 481, 3) \
  F(purchaseCloseOutCode, 484, 3) \
  F(writeOffCode, 487, 3) \
  F(lastInvoiceYear, 490, 2, Year) \
  F(lastInvoiceMonth, 492, 2, Month) \
  F(lastInvoiceDay, 494, 2, Day)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_CONTROL_FIELDS)

inline constexpr int length = 496;
inline constexpr Layout layout{"PBCONTRL", length, fields};
static_assert(tiles(fields, 0, length));

// The five 20-character name texts at offset 367.
inline constexpr Field controlNames[] = {controlName1, controlName2, controlName3, controlName4,
                                         controlName5};

}  // namespace koral::rec::control
