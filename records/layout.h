// Record layouts as data: every fixed-length record is a text of fixed-width fields,
// each named once with its offset (from 0), width and kind of value. Code names fields, never
// offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace koral::rec {

// What a field holds, so that a value given as text (a CSV load) can be checked and
// written in the field's own form. Blank is a valid value of every kind (none, or 0).
enum class FieldKind : uint8_t {
  kText,            // any text, left-justified
  kNumber,          // digits with leading zeros filling the field: client, job, invoice numbers
  kNumberOrMarker,  // kNumber, or the field filled with one marker character (code 128 to 255)
  kLeftNumber,      // digits, left-justified as entered
  kCount,           // a whole number, optional "-", right-justified
  kYear,            // two-digit year 00 to 99
  kFullYear,        // four-digit year
  kMonth,           // 01 to 12
  kDay,             // 01 to 31, and a day of its month where the date's other parts are known
  kHour,            // 00 to 23
  kMinute,          // 00 to 59
  kSecond,          // 00 to 59
  kAmount,          // optional "-", digits, a point and two decimals, right-justified
  kEnteredAmount,   // the same, left-justified (hours as entered)
  kRate,            // a decimal number with at least two decimals, right-justified
};

struct Field {
  const char* name;
  int offset;
  int width;
  FieldKind kind = FieldKind::kText;
};

// A layout: the fields of one record kind, in order. A file whose record body depends
// on a discriminator (the billing master's record type) has one layout per variant.
struct Layout {
  const char* name;
  int length;
  std::span<const Field> fields;
};

// Declares one inline constexpr Field per entry of a field list X-macro, and an array
// named `arrayName` holding them in order. An entry may name its kind (FieldKind without
// the "k"); without one it is text:
//   #define PBBILL_FIELDS(F) F(clientNo, 0, 4, Number) F(jobNo, 4, 4, Number) F(reasonCode, 8, 1)
//   KORAL_FIELDS(fields, PBBILL_FIELDS)
#define KORAL_FIELD_DECL(n, o, w, ...)          \
  inline constexpr ::koral::rec::Field n{#n, o, \
                                         w __VA_OPT__(, ::koral::rec::FieldKind::k##__VA_ARGS__)};
#define KORAL_FIELD_REF(n, o, w, ...) n,
#define KORAL_FIELDS(arrayName, LIST) \
  LIST(KORAL_FIELD_DECL)              \
  inline constexpr ::koral::rec::Field arrayName[] = {LIST(KORAL_FIELD_REF)};

namespace detail {
// The slow paths of get, set and setRight: a record too short for the field, or a value
// that lies inside the record.
std::string getPadded(const std::string& record, const Field& f);
void setSlow(std::string& record, const Field& f, std::string_view value, bool right);
// True when the field lies inside the record and the value outside it.
inline bool plainSet(const std::string& record, const Field& f, std::string_view value) {
  const auto r = reinterpret_cast<uintptr_t>(record.data());
  const auto v = reinterpret_cast<uintptr_t>(value.data());
  return static_cast<size_t>(f.offset) + static_cast<size_t>(f.width) <= record.size() &&
         (value.empty() || v < r || v >= r + record.size());
}
}  // namespace detail

// The field's text (width characters; a record too short reads as blanks).
inline std::string get(const std::string& record, const Field& f) {
  if (f.offset >= 0 && f.width >= 0 && static_cast<size_t>(f.offset + f.width) <= record.size())
    return std::string(record.data() + f.offset, static_cast<size_t>(f.width));
  return detail::getPadded(record, f);
}

// Moves a value into a field: left-justified (blank padded on the right) and cut to
// the width, as moving a text into a record field does.
inline void set(std::string& record, const Field& f, std::string_view value) {
  if (!detail::plainSet(record, f, value)) return detail::setSlow(record, f, value, false);
  const size_t w = static_cast<size_t>(f.width), n = w < value.size() ? w : value.size();
  char* at = record.data() + f.offset;
  if (n > 0) std::memmove(at, value.data(), n);
  std::memset(at + n, ' ', w - n);
}

// Right-justified: blank padded on the left; a value longer than the field keeps its
// first width characters.
inline void setRight(std::string& record, const Field& f, std::string_view value) {
  if (!detail::plainSet(record, f, value)) return detail::setSlow(record, f, value, true);
  const size_t w = static_cast<size_t>(f.width), n = w < value.size() ? w : value.size();
  char* at = record.data() + f.offset;
  if (n > 0) std::memmove(at + (w - n), value.data(), n);
  std::memset(at, ' ', w - n);
}

// The numeric value of the field as the run time reads numbers (blank = 0).
double number(const std::string& record, const Field& f);
// Finds a field of a layout by name; nullptr when the layout has none.
const Field* find(const Layout& layout, std::string_view name);

}  // namespace koral::rec
