// Checking values against field kinds and writing them in the field's form.
#include "records/field_text.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "common/numbers.h"

namespace koral::rec {

namespace {

// Takes an unsigned char so that bytes from 0x80 up are not control characters; as negative chars
// they would pass the test for less than 0x20.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Empty text is refused explicitly, because all_of is true for an empty range.
bool allDigits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), isDigit);
}

// Strips blanks only and returns a view into the caller's text, which must outlive it. Text of
// nothing but blanks gives an empty view, which kindText takes as a blank field.
std::string_view trimmed(std::string_view t) {
  size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// A text longer than the field would be cut here without notice, so callers with text of unknown
// length check it against the width first.
std::string left(const Field& f, std::string_view t) {
  std::string out(t);
  out.resize(static_cast<size_t>(f.width), ' ');
  return out;
}

// Needs text no longer than the field: the subtraction is unsigned and would wrap to a huge count.
// count and decimal check the length before they call it.
std::string right(const Field& f, std::string_view t) {
  return std::string(static_cast<size_t>(f.width) - t.size(), ' ') + std::string(t);
}

// Has the same precondition as right. number checks the width, and datePart passes at most two
// digits.
std::string zeroFilled(const Field& f, std::string_view t) {
  return std::string(static_cast<size_t>(f.width) - t.size(), '0') + std::string(t);
}

// A field error: "field NAME: VALUE WHAT".
bool refuse(const Field& f, std::string_view value, const std::string& what, std::string& error) {
  // The false result lets a check set its message and fail in one return statement; tooLong works
  // the same way.
  error = std::string("field ") + f.name + ": " + shownValue(value) + " " + what;
  return false;
}

bool tooLong(const Field& f, std::string_view text, std::string& error) {
  error = std::string("value too long for field ") + f.name + " (" + std::to_string(f.width) +
          " characters): " + shownValue(text);
  return false;
}

// A decimal number: optional "-", digits, optionally a point and decimals; at least one
// digit. Gives its form with at least minDecimals (no leading zeros, no "-" on zero);
// false when it is not one or has more than maxDecimals.
bool decimalForm(std::string_view t, size_t minDecimals, size_t maxDecimals, std::string& out) {
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  size_t point = t.find('.');
  std::string_view whole = t.substr(0, point);
  std::string_view decimals = point == std::string_view::npos ? "" : t.substr(point + 1);
  if (whole.empty() && decimals.empty()) return false;
  // Each part is tested only when present, since allDigits refuses empty text and "12." or ".5"
  // may lack one side. A second sign or point ends up inside a part and fails here: "--5" leaves
  // "-5" as the whole part.
  if ((!whole.empty() && !allDigits(whole)) || (!decimals.empty() && !allDigits(decimals)))
    return false;
  // Surplus decimals are refused, not rounded, even when they are zeros: "12.500" is no amount.
  if (decimals.size() > maxDecimals) return false;
  // Drops leading zeros but keeps one digit. "007.5" gives "7" and then "7.50"; ".5" has no whole
  // part and gives "0.50".
  size_t firstNonZero = whole.find_first_not_of('0');
  std::string digits(firstNonZero == std::string_view::npos ? "0" : whole.substr(firstNonZero));
  std::string fraction(decimals);
  if (fraction.size() < minDecimals) fraction.resize(minDecimals, '0');
  // Looks at both parts, so "-0.00" loses its sign while "-0.50" keeps it.
  bool zero = digits == "0" && fraction.find_first_not_of('0') == std::string::npos;
  out = (negative && !zero ? "-" : "") + digits + (fraction.empty() ? "" : "." + fraction);
  return true;
}

// Both ends are allowed values; what is the wording refuse puts after the value.
struct Range {
  int low, high;
  const char* what;
};

// The range of a date or time part (kind kYear, kMonth, kDay, kHour, kMinute or kSecond).
const Range& partRange(FieldKind kind) {
  // Static, because the function returns a reference that must outlive the call.
  static constexpr Range year{0, 99, "is not a two-digit year"};
  static constexpr Range month{1, 12, "is not a month (01 to 12)"};
  static constexpr Range day{1, 31, "is not a day (01 to 31)"};
  static constexpr Range hour{0, 23, "is not an hour (00 to 23)"};
  static constexpr Range minute{0, 59, "is not a minute (00 to 59)"};
  static constexpr Range second{0, 59, "is not a second (00 to 59)"};
  switch (kind) {
    case FieldKind::kYear:
      return year;
    case FieldKind::kMonth:
      return month;
    case FieldKind::kDay:
      return day;
    case FieldKind::kHour:
      return hour;
    case FieldKind::kMinute:
      return minute;
    // Stands for kSecond; kindText sends only the six date and time kinds this way.
    default:
      return second;
  }
}

// Checks one part by itself, so day 31 passes for any month; checkDates compares the parts with
// each other.
bool datePart(const Field& f, std::string_view t, std::string& text, std::string& error) {
  const Range& r = partRange(f.kind);
  // Must come before stoi, which throws on text without digits and on numbers too large for an
  // int.
  if (!allDigits(t) || t.size() > 2) return refuse(f, t, r.what, error);
  int v = std::stoi(std::string(t));
  if (v < r.low || v > r.high) return refuse(f, t, r.what, error);
  text = zeroFilled(f, t);
  return true;
}

bool number(const Field& f, std::string_view t, std::string& text, std::string& error) {
  if (!allDigits(t)) return refuse(f, t, "is not a number (digits only)", error);
  // Leading zeros count towards the width: "00015" does not fit a field of four, though its value
  // would.
  if (t.size() > static_cast<size_t>(f.width)) return tooLong(f, t, error);
  // A kLeftNumber keeps its digits as entered, so "1000" in five characters becomes "1000 " and
  // not "01000".
  text = f.kind == FieldKind::kLeftNumber ? left(f, t) : zeroFilled(f, t);
  return true;
}

// The field filled with one character of code 128 to 255.
bool isMarker(const Field& f, std::string_view value) {
  return value.size() == static_cast<size_t>(f.width) &&
         static_cast<unsigned char>(value[0]) >= 0x80 &&
         value.find_first_not_of(value[0]) == std::string_view::npos;
}

bool count(const Field& f, std::string_view t, std::string& text, std::string& error) {
  // Sets one leading "-" aside for the digit check only. The sign still counts in the width, and
  // "-1" in four characters becomes "  -1".
  std::string_view digits = t.substr(!t.empty() && t[0] == '-' ? 1 : 0);
  if (!allDigits(digits)) return refuse(f, t, "is not a whole number", error);
  if (t.size() > static_cast<size_t>(f.width)) return tooLong(f, t, error);
  text = right(f, t);
  return true;
}

bool decimal(const Field& f, std::string_view t, std::string& text, std::string& error) {
  bool rate = f.kind == FieldKind::kRate;
  std::string form;
  // An amount may have at most two decimals. A rate may have as many as the field is wide, so in
  // practice the length check below limits it.
  if (!decimalForm(t, 2, rate ? static_cast<size_t>(f.width) : 2, form))
    return refuse(f, t,
                  rate ? "is not a number (an optional \"-\", digits, a point and decimals)"
                       : "is not an amount (an optional \"-\", digits, a point and two decimals)",
                  error);
  // Measures the written form, not the entry. "123456.5" becomes the nine characters "123456.50"
  // and is too long for eight, while "0000012.5" shrinks to "12.50" and fits.
  if (form.size() > static_cast<size_t>(f.width)) return tooLong(f, form, error);
  text = f.kind == FieldKind::kEnteredAmount ? left(f, form) : right(f, form);
  return true;
}

// Does no trimming, so leading and trailing blanks count towards the width.
bool plainText(const Field& f, std::string_view value, std::string& text, std::string& error) {
  if (value.size() > static_cast<size_t>(f.width)) return tooLong(f, value, error);
  text = left(f, value);
  return true;
}

bool fullYear(const Field& f, std::string_view t, std::string& text, std::string& error) {
  if (!allDigits(t) || t.size() != 4) return refuse(f, t, "is not a year of four digits", error);
  text = std::string(t);
  return true;
}

bool kindText(const Field& f, std::string_view value, std::string& out, std::string& error) {
  if (f.kind == FieldKind::kText) return plainText(f, value, out, error);
  // Tested on the value before trimming and before the digit check, which would refuse a marker.
  if (f.kind == FieldKind::kNumberOrMarker && isMarker(f, value))
    return plainText(f, value, out, error);
  std::string_view t = trimmed(value);
  // For the kinds that get this far, blank means not given and is written as a field of blanks,
  // even where a number would be zero-filled.
  if (t.empty()) return plainText(f, "", out, error);
  switch (f.kind) {
    case FieldKind::kText:
      return plainText(f, value, out, error);
    case FieldKind::kNumber:
    case FieldKind::kNumberOrMarker:
    case FieldKind::kLeftNumber:
      return number(f, t, out, error);
    case FieldKind::kCount:
      return count(f, t, out, error);
    case FieldKind::kFullYear:
      return fullYear(f, t, out, error);
    case FieldKind::kYear:
    case FieldKind::kMonth:
    case FieldKind::kDay:
    case FieldKind::kHour:
    case FieldKind::kMinute:
    case FieldKind::kSecond:
      return datePart(f, t, out, error);
    case FieldKind::kAmount:
    case FieldKind::kEnteredAmount:
    case FieldKind::kRate:
      return decimal(f, t, out, error);
  }
  // Reached only by a kind that has no case above; it is refused rather than written unchecked.
  return refuse(f, value, "has a field kind without a check", error);
}

bool endsWith(std::string_view s, std::string_view end) {
  // The size test comes first because substr throws when its start, wrapped by the unsigned
  // subtraction, lies past the end.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

const Field* fieldOfKind(const Layout& layout, const std::string& name,
                         std::initializer_list<FieldKind> kinds) {
  const Field* f = find(layout, name);
  // A field of the right name but another kind counts as absent.
  if (!f || std::find(kinds.begin(), kinds.end(), f->kind) == kinds.end()) return nullptr;
  return f;
}

}  // namespace

bool fieldText(const Field& f, std::string_view value, std::string& text, std::string& error) {
  // Runs over the whole value before kindText, so a control character is refused in text and
  // markers too. The text argument is set only on success, and a failed call leaves it as it was.
  for (char c : value) {
    unsigned char code = static_cast<unsigned char>(c);
    if (isControl(code))
      return refuse(f, value,
                    "holds a control character (code " + std::to_string(code) +
                        "); control characters load only as raw lines",
                    error);
  }
  if (!kindText(f, value, text, error)) return false;
  // The writers pad to the width, but fullYear returns four digits whatever the width, so its
  // fields must be four wide.
  assert(text.size() == static_cast<size_t>(f.width));
  return true;
}

DateParts datePartsOf(const Layout& layout, const Field& day) {
  std::string_view name = day.name;
  if (day.kind != FieldKind::kDay || !endsWith(name, "Day")) return {};
  // Removes the three letters of "Day": entryDay gives the stem "entry", then entryYear and
  // entryMonth.
  std::string stem(name.substr(0, name.size() - 3));
  return {fieldOfKind(layout, stem + "Year", {FieldKind::kYear, FieldKind::kFullYear}),
          fieldOfKind(layout, stem + "Month", {FieldKind::kMonth})};
}

bool checkDates(const Layout& layout, const std::string& record, std::string& error) {
  for (const Field& f : layout.fields) {
    DateParts parts = datePartsOf(layout, f);
    // Passes over every field that is not a day, as well as a day without both partners.
    if (!parts.year || !parts.month) continue;
    std::string y = get(record, *parts.year), m = get(record, *parts.month), d = get(record, f);
    // A date with a blank part is accepted, since there is no full date to check.
    if (isBlank(y) || isBlank(m) || isBlank(d)) continue;
    int year = static_cast<int>(val(y)), month = static_cast<int>(val(m));
    // Only the upper end is tested: for 24-02-30, day 30 is past the 29 of that month. The first
    // bad date ends the check.
    if (static_cast<int>(val(d)) <= daysInMonth(month, year)) continue;
    error = std::string("fields ") + parts.year->name + ", " + parts.month->name + ", " + f.name +
            ": " + y + "-" + m + "-" + d + " is not a date";
    return false;
  }
  return true;
}

std::string shownValue(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (isControl(static_cast<unsigned char>(c))) {
      // The longest escape, such as \x1F, takes four characters and the closing NUL.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace koral::rec
