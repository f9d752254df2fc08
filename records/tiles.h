// Compile-time checks that a list of fields covers a byte range exactly: in offset order,
// no gap, no overlap, every width positive. Each layout header asserts this for its lists.
#pragma once

#include <span>

#include "records/layout.h"

namespace koral::rec {

// True when the fields, in order, cover [begin, end) with neither gap nor overlap.
constexpr bool tiles(std::span<const Field> fields, int begin, int end) {
  int at = begin;
  for (const Field& f : fields) {
    if (f.offset != at || f.width <= 0) return false;
    at += f.width;
  }
  return at == end;
}

// True when the fields lie in [begin, end), in offset order, without overlapping.
constexpr bool within(std::span<const Field> fields, int begin, int end) {
  int at = begin;
  for (const Field& f : fields) {
    if (f.offset < at || f.width <= 0) return false;
    at = f.offset + f.width;
  }
  return at <= end;
}

}  // namespace koral::rec
