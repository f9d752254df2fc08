// The general-ledger account master record (GLACCTNN, keyed by accountNo); only the account
// name is read here.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::glacctnn {

// clang-format off
#define KORAL_REC_GLACCTNN_FIELDS(F) \
  F(accountNo, 0, 7) \
  F(accountName, 7, 30) \
  F(accountFlag37, 37, 1) \
  F(accountCode38, 38, 4) \
  F(accountCode42, 42, 3)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_GLACCTNN_FIELDS)

inline constexpr int length = 45;
inline constexpr Layout layout{"GLACCTNN", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::glacctnn
