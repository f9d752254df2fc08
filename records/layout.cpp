#include "records/layout.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/numbers.h"

namespace koral::rec {

namespace detail {

std::string getPadded(const std::string& record, const Field& f) {
  std::string out(static_cast<size_t>(f.width), ' ');
  for (int i = 0; i < f.width; ++i) {
    size_t at = static_cast<size_t>(f.offset + i);
    if (at < record.size()) out[static_cast<size_t>(i)] = record[at];
  }
  return out;
}

// True when text lies inside record (it is copied before the record is written).
static bool within(const std::string& record, std::string_view text) {
  std::less<const char*> before;
  return !text.empty() && !before(text.data(), record.data()) &&
         before(text.data(), record.data() + record.size());
}

void setSlow(std::string& record, const Field& f, std::string_view value, bool right) {
  const size_t w = static_cast<size_t>(f.width), n = std::min(w, value.size());
  if (within(record, value)) {
    const std::string copy(value.substr(0, n));
    return right ? setRight(record, f, copy) : set(record, f, copy);
  }
  // Makes the record long enough to hold the field (blank-filled).
  const size_t end = static_cast<size_t>(f.offset + f.width);
  if (record.size() < end) record.resize(end, ' ');
  char* at = record.data() + f.offset;
  if (n > 0) std::memcpy(right ? at + (w - n) : at, value.data(), n);
  std::memset(right ? at : at + n, ' ', w - n);
}

}  // namespace detail

double number(const std::string& record, const Field& f) {
  // Blanks past the end of a short record read as nothing, as the blanks get adds.
  const size_t from = std::min(record.size(), static_cast<size_t>(f.offset));
  const size_t to = std::min(record.size(), static_cast<size_t>(f.offset + f.width));
  return val(std::string_view(record).substr(from, to - from));
}

const Field* find(const Layout& layout, std::string_view name) {
  for (const Field& f : layout.fields)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace koral::rec
