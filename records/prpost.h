// The profit posting record (relative file PRPOST.DAT and its working copy PRPOSTN.DAT): one
// posting of amount and hours per record, each record ending in CR LF.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::prpost {

// clang-format off
#define KORAL_REC_PRPOST_FIELDS(F) \
  F(clientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number) \
  F(postYear, 8, 2, Year) \
  F(postMonth, 10, 2, Month) \
  F(postingCode, 12, 3) \
  F(postAmount, 15, 12, Amount) \
  F(postHours, 27, 8, Amount) \
  F(postSource, 35, 1) \
  F(filler36, 36, 10) \
  F(lineEnd, 46, 2)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PRPOST_FIELDS)

inline constexpr int length = 48;
inline constexpr Layout layout{"PRPOST", length, fields};
static_assert(tiles(fields, 0, length));

// What lineEnd always holds.
inline constexpr const char* lineEndText = "\r\n";

}  // namespace koral::rec::prpost
