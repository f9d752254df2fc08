// The general-ledger journal record (PBGLJRL and its working copy PBGLJRLN): net amounts per
// account, period, client, job and invoice, with the month-end accrual and reversal amounts.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbgljrl {

// clang-format off
#define KORAL_REC_PBGLJRL_FIELDS(F) \
  F(glAccount, 0, 7) \
  F(glYear, 7, 2, Year) \
  F(glMonth, 9, 2, Month) \
  F(clientNo, 11, 4, Number) \
  F(jobNo, 15, 4, Number) \
  F(invoiceNo, 19, 5, NumberOrMarker) \
  F(glAmount, 24, 12, Amount) \
  F(accrualAmount, 36, 12, Amount) \
  F(reversalAmount, 48, 12, Amount)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBGLJRL_FIELDS)

inline constexpr int length = 60;
inline constexpr Layout layout{"PBGLJRL", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::pbgljrl
