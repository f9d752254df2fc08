// The picture formatter. Numbers are rounded in decimal: a double is first written
// with 15 significant digits (every decimal of up to 15 digits survives that unchanged),
// then rounded half away from zero on its digits.
#include "common/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/runtime_error.h"

namespace koral {
namespace {

struct Field {
  enum Kind { kLiteral, kText, kNumber } kind = kLiteral;
  char literal = 0;
  size_t width = 0;  // text and number fields
  int decimals = 0;
  bool comma = false;
  size_t length = 1;  // characters of the picture taken
};

// The element of the picture that starts at `i`.
Field elementAt(std::string_view p, size_t i) {
  Field f;
  char c = p[i];
  if (c == '_') {
    f.literal = i + 1 < p.size() ? p[i + 1] : '_';
    f.length = i + 1 < p.size() ? 2 : 1;
    return f;
  }
  if (c == '\\') {
    size_t j = i + 1;
    while (j < p.size() && p[j] == ' ') ++j;
    if (j < p.size() && p[j] == '\\') {
      f.kind = Field::kText;
      f.length = f.width = j - i + 1;
      return f;
    }
  }
  if (c == '#') {
    auto hashAt = [&](size_t k) { return k < p.size() && p[k] == '#'; };
    auto pointFieldAt = [&](size_t k) { return k < p.size() && p[k] == '.' && hashAt(k + 1); };
    f.kind = Field::kNumber;
    size_t j = i;
    while (j < p.size()) {
      if (p[j] == '#') {
        ++j;
      } else if (p[j] == ',' && !f.comma && (hashAt(j + 1) || pointFieldAt(j + 1))) {
        f.comma = true;
        ++j;
      } else {
        break;
      }
    }
    if (pointFieldAt(j)) {
      ++j;
      while (hashAt(j)) {
        ++j;
        ++f.decimals;
      }
    }
    f.length = f.width = j - i;
    return f;
  }
  f.literal = c;
  return f;
}

// A number as its sign and decimal digits around the point.
struct Decimal {
  bool negative = false;
  std::string whole;     // digits before the point
  std::string fraction;  // digits after it
};

Decimal decimalOfDouble(double x) {
  Decimal d;
  d.negative = std::signbit(x) && x != 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
  std::string mantissa;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  // value = 0.mantissa x 10^(exponent + 1)
  int pointAt = exponent + 1;
  if (pointAt <= 0) {
    d.fraction = std::string(static_cast<size_t>(-pointAt), '0') + mantissa;
  } else if (static_cast<size_t>(pointAt) >= mantissa.size()) {
    d.whole = mantissa + std::string(pointAt - mantissa.size(), '0');
  } else {
    d.whole = mantissa.substr(0, pointAt);
    d.fraction = mantissa.substr(pointAt);
  }
  return d;
}

// Blanks, optional "-", digits, optional point and digits, blanks; otherwise zero.
Decimal decimalOfText(std::string_view t) {
  Decimal d;
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  bool negative = i < n && t[i] == '-';
  if (negative) ++i;
  size_t start = i;
  while (i < n && t[i] >= '0' && t[i] <= '9') d.whole += t[i++];
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') d.fraction += t[i++];
  }
  size_t digitsEnd = i;
  while (i < n && t[i] == ' ') ++i;
  if (i != n || d.whole.size() + d.fraction.size() == 0 || digitsEnd == start) return {};
  d.negative = negative;
  return d;
}

// Rounds to `decimals` places, halves away from zero (on the magnitude).
void roundDecimal(Decimal& d, int decimals) {
  size_t keep = static_cast<size_t>(decimals);
  bool up = d.fraction.size() > keep && d.fraction[keep] >= '5';
  d.fraction.resize(keep, '0');
  if (!up) return;
  std::string digits = d.whole + d.fraction;
  size_t k = digits.size();
  while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
  if (k == 0)
    digits.insert(digits.begin(), '1');
  else
    ++digits[k - 1];
  d.whole = digits.substr(0, digits.size() - keep);
  d.fraction = digits.substr(digits.size() - keep);
}

std::string formatNumber(const Field& f, const PictureValue& v) {
  if (!v.isText && !std::isfinite(v.number))
    return std::string("%") + (std::isnan(v.number) ? "NAN" : "INF");
  Decimal d = v.isText ? decimalOfText(v.text) : decimalOfDouble(v.number);
  roundDecimal(d, f.decimals);
  size_t first = d.whole.find_first_not_of('0');
  std::string whole = first == std::string::npos ? "0" : d.whole.substr(first);
  if (f.comma)
    for (size_t k = whole.size(); k > 3; k -= 3) whole.insert(k - 3, ",");
  std::string text = (d.negative ? "-" : "") + whole;
  if (f.decimals > 0) text += "." + d.fraction;
  if (text.size() > f.width) return "%" + text;
  return std::string(f.width - text.size(), ' ') + text;
}

std::string formatText(const Field& f, const PictureValue& v) {
  if (!v.isText)
    throw rt::RuntimeError{rt::kTypeMismatch, "a number for a text field of a picture"};
  std::string text = v.text.substr(0, f.width);
  text.resize(f.width, ' ');
  return text;
}

bool hasField(std::string_view picture) {
  for (size_t i = 0; i < picture.size();) {
    Field f = elementAt(picture, i);
    if (f.kind != Field::kLiteral) return true;
    i += f.length;
  }
  return false;
}

}  // namespace

std::string formatPicture(std::string_view picture, const std::vector<PictureValue>& values) {
  if (!values.empty() && !hasField(picture))
    throw rt::RuntimeError{rt::kIllegalFunctionCall, "values for a picture without fields"};
  std::string out;
  size_t next = 0;
  do {
    for (size_t i = 0; i < picture.size();) {
      Field f = elementAt(picture, i);
      i += f.length;
      if (f.kind == Field::kLiteral) {
        out += f.literal;
        continue;
      }
      if (next == values.size()) return out;
      const PictureValue& v = values[next++];
      out += f.kind == Field::kText ? formatText(f, v) : formatNumber(f, v);
    }
  } while (next < values.size());
  return out;
}

}  // namespace koral
