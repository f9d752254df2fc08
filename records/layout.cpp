#include "records/layout.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/numbers.h"

namespace koral::rec {

std::string get(const std::string& record, const Field& f) {
  if (f.offset >= 0 && f.width >= 0 && static_cast<size_t>(f.offset + f.width) <= record.size())
    return record.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
  std::string out(static_cast<size_t>(f.width), ' ');
  for (int i = 0; i < f.width; ++i) {
    size_t at = static_cast<size_t>(f.offset + i);
    if (at < record.size()) out[static_cast<size_t>(i)] = record[at];
  }
  return out;
}

// Makes the record long enough to hold field f (blank-filled).
static char* fieldAt(std::string& record, const Field& f) {
  size_t end = static_cast<size_t>(f.offset + f.width);
  if (record.size() < end) record.resize(end, ' ');
  return record.data() + f.offset;
}

// True when text lies inside record (it is copied before the record is written).
static bool within(const std::string& record, std::string_view text) {
  std::less<const char*> before;
  return !text.empty() && !before(text.data(), record.data()) &&
         before(text.data(), record.data() + record.size());
}

void set(std::string& record, const Field& f, std::string_view value) {
  const size_t w = static_cast<size_t>(f.width), n = std::min(w, value.size());
  if (within(record, value)) return set(record, f, std::string(value.substr(0, n)));
  char* at = fieldAt(record, f);
  std::memcpy(at, value.data(), n);
  std::memset(at + n, ' ', w - n);
}

void setRight(std::string& record, const Field& f, std::string_view value) {
  const size_t w = static_cast<size_t>(f.width), n = std::min(w, value.size());
  if (within(record, value)) return setRight(record, f, std::string(value.substr(0, n)));
  char* at = fieldAt(record, f);
  std::memcpy(at + (w - n), value.data(), n);
  std::memset(at, ' ', w - n);
}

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
