// Record layouts as data: every fixed-length record is a text of fixed-width fields,
// each named once with its offset (from 0) and width. Code names fields, never offsets.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace koral::rec {

struct Field {
  const char* name;
  int offset;
  int width;
};

// A layout: the fields of one record kind, in order. A file whose record body depends
// on a discriminator (the billing master's record type) has one layout per variant.
struct Layout {
  const char* name;
  int length;
  std::span<const Field> fields;
};

// Declares one inline constexpr Field per entry of a field list X-macro, and an array
// named `arrayName` holding them in order:
//   #define PBBILL_FIELDS(F) F(clientNo, 0, 4) F(jobNo, 4, 4) F(reasonCode, 8, 1)
//   KORAL_FIELDS(fields, PBBILL_FIELDS)
#define KORAL_FIELD_DECL(n, o, w) inline constexpr ::koral::rec::Field n{#n, o, w};
#define KORAL_FIELD_REF(n, o, w) n,
#define KORAL_FIELDS(arrayName, LIST) \
  LIST(KORAL_FIELD_DECL)              \
  inline constexpr ::koral::rec::Field arrayName[] = {LIST(KORAL_FIELD_REF)};

// The field's text (width characters; a record too short reads as blanks).
std::string get(const std::string& record, const Field& f);
// Moves a value into a field: left-justified (blank padded on the right) and cut to
// the width, as moving a text into a record field does.
void set(std::string& record, const Field& f, std::string_view value);
// Right-justified: blank padded on the left; a value longer than the field keeps its
// first width characters.
void setRight(std::string& record, const Field& f, std::string_view value);
// The numeric value of the field as the run time reads numbers (blank = 0).
double number(const std::string& record, const Field& f);
// Finds a field of a layout by name; nullptr when the layout has none.
const Field* find(const Layout& layout, std::string_view name);

}  // namespace koral::rec
