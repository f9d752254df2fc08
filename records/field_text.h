// Values given as text (a CSV load) checked against the kind of their field and put in the
// field's own form: numbers padded with leading zeros, amounts with two decimals and
// right-justified, dates that are dates. Blank stays blank; control characters are refused.
#pragma once

#include <string>
#include <string_view>

#include "records/layout.h"

namespace koral::rec {

// The field's text (exactly its width) for a value; false with the reason, which names the
// field, when the value is not one of the field's kind or does not fit.
bool fieldText(const Field& f, std::string_view value, std::string& text, std::string& error);

// The year and month fields of a day field: "<stem>Year" and "<stem>Month" of the same
// layout for the day field "<stem>Day"; nullptr where the layout has none of that kind.
struct DateParts {
  const Field* year = nullptr;
  const Field* month = nullptr;
};
DateParts datePartsOf(const Layout& layout, const Field& day);

// Checks every date of a record whose day, month and year are all given: the day must be
// one of its month (February has 29 days in a two-digit year divisible by 4, as the
// system's calendar counts). False with the reason.
bool checkDates(const Layout& layout, const std::string& record, std::string& error);

// A value as messages show it: in double quotes, control characters as \xNN.
std::string shownValue(std::string_view value);

}  // namespace koral::rec
