#include "records/layout.h"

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

static void place(std::string& record, const Field& f, const std::string& text) {
  size_t end = static_cast<size_t>(f.offset + f.width);
  if (record.size() < end) record.resize(end, ' ');
  record.replace(static_cast<size_t>(f.offset), static_cast<size_t>(f.width), text);
}

void set(std::string& record, const Field& f, std::string_view value) {
  std::string text(value.substr(0, static_cast<size_t>(f.width)));
  text.resize(static_cast<size_t>(f.width), ' ');
  place(record, f, text);
}

void setRight(std::string& record, const Field& f, std::string_view value) {
  size_t w = static_cast<size_t>(f.width);
  std::string text(value.substr(0, w));
  text.insert(0, w - text.size(), ' ');
  place(record, f, text);
}

double number(const std::string& record, const Field& f) { return val(get(record, f)); }

const Field* find(const Layout& layout, std::string_view name) {
  for (const Field& f : layout.fields)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace koral::rec
