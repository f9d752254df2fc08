// The picture formatter. Numbers are rounded in decimal: a double is first written
// with 15 significant digits (every decimal of up to 15 digits survives that unchanged),
// then rounded half away from zero on its digits. A picture's elements are worked out
// once and kept for the next lines that use the same picture.
#include "common/picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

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

// A picture as its fields, with each run of literal characters kept as one piece.
struct Element {
  Field field;                              // kind kLiteral: the text below
  size_t literalAt = 0, literalLength = 0;  // in Parsed::literals
};
struct Parsed {
  std::string picture;
  std::string literals;
  std::vector<Element> elements;
  bool hasField = false;
};

void parse(std::string_view picture, Parsed& out) {
  out.picture.assign(picture);
  out.literals.clear();
  out.elements.clear();
  out.hasField = false;
  for (size_t i = 0; i < picture.size();) {
    Field f = elementAt(picture, i);
    i += f.length;
    if (f.kind == Field::kLiteral) {
      if (out.elements.empty() || out.elements.back().field.kind != Field::kLiteral)
        out.elements.push_back({f, out.literals.size(), 0});
      out.literals += f.literal;
      ++out.elements.back().literalLength;
      continue;
    }
    out.hasField = true;
    out.elements.push_back({f, 0, 0});
  }
}

// The few pictures a program prints with, each parsed once.
const Parsed& parsed(std::string_view picture) {
  static std::array<Parsed, 16> kept;
  static size_t used = 0, next = 0, last = 0;
  auto holds = [&](size_t k) {
    return kept[k].picture.size() == picture.size() &&
           (picture.empty() ||
            std::memcmp(kept[k].picture.data(), picture.data(), picture.size()) == 0);
  };
  if (last < used && holds(last)) return kept[last];
  for (size_t k = 0; k < used; ++k)
    if (holds(k)) return kept[last = k];
  last = used < kept.size() ? used++ : next++ % kept.size();
  parse(picture, kept[last]);
  return kept[last];
}

// A number as its sign and decimal digits around the point.
struct Decimal {
  bool negative = false;
  std::string_view whole;     // digits before the point
  std::string_view fraction;  // digits after it
};

// The double written with 15 significant digits, as printf's "%.14e" writes it; the
// digits are kept in `buffer`.
Decimal decimalOfDouble(double x, std::string& buffer) {
  Decimal d;
  d.negative = std::signbit(x) && x != 0;
  char text[64];
  auto result =
      std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific, 14);
  const char* e = text;
  buffer.clear();
  for (; e < result.ptr && *e != 'e'; ++e)
    if (*e != '.') buffer += *e;
  int exponent = 0;
  if (e < result.ptr) {  // "e+dd" or "e-dd"
    bool negativeExponent = e[1] == '-';
    for (const char* c = e + 2; c < result.ptr; ++c) exponent = exponent * 10 + (*c - '0');
    if (negativeExponent) exponent = -exponent;
  }
  // value = 0.mantissa x 10^(exponent + 1)
  size_t digits = buffer.size();
  int pointAt = exponent + 1;
  if (pointAt <= 0) {
    buffer.insert(0, static_cast<size_t>(-pointAt), '0');
    d.fraction = buffer;
  } else if (static_cast<size_t>(pointAt) >= digits) {
    buffer.append(static_cast<size_t>(pointAt) - digits, '0');
    d.whole = buffer;
  } else {
    d.whole = std::string_view(buffer).substr(0, static_cast<size_t>(pointAt));
    d.fraction = std::string_view(buffer).substr(static_cast<size_t>(pointAt));
  }
  return d;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, optional "-", digits, optional point and digits, blanks; otherwise zero.
Decimal decimalOfText(std::string_view t) {
  Decimal d;
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  bool negative = i < n && t[i] == '-';
  if (negative) ++i;
  size_t start = i;
  while (i < n && isDigit(t[i])) ++i;
  std::string_view whole = t.substr(start, i - start), fraction;
  if (i < n && t[i] == '.') {
    size_t from = ++i;
    while (i < n && isDigit(t[i])) ++i;
    fraction = t.substr(from, i - from);
  }
  size_t digitsEnd = i;
  while (i < n && t[i] == ' ') ++i;
  if (i != n || whole.size() + fraction.size() == 0 || digitsEnd == start) return {};
  d.negative = negative;
  d.whole = whole;
  d.fraction = fraction;
  return d;
}

// Appends the number rounded to the field's decimals (halves away from zero, on the
// magnitude), right-aligned in the field's width, or "%" and the number when it is wider.
void appendNumber(std::string& out, const Field& f, const Decimal& d) {
  size_t keep = static_cast<size_t>(f.decimals);
  bool up = d.fraction.size() > keep && d.fraction[keep] >= '5';
  // Digits of the rounded magnitude, the last `keep` of them after the point.
  std::string digits;
  digits.reserve(d.whole.size() + keep + 1);
  digits.append(d.whole);
  digits.append(d.fraction.substr(0, std::min(keep, d.fraction.size())));
  digits.append(keep - std::min(keep, d.fraction.size()), '0');
  if (up) {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
  }
  size_t wholeLength = digits.size() - keep;
  size_t first = 0;
  while (first < wholeLength && digits[first] == '0') ++first;
  std::string_view whole = first == wholeLength
                               ? std::string_view("0")
                               : std::string_view(digits).substr(first, wholeLength - first);
  size_t commas = f.comma && whole.size() > 3 ? (whole.size() - 1) / 3 : 0;
  size_t length = (d.negative ? 1 : 0) + whole.size() + commas + (keep > 0 ? keep + 1 : 0);
  if (length > f.width)
    out += '%';
  else
    out.append(f.width - length, ' ');
  if (d.negative) out += '-';
  for (size_t k = 0; k < whole.size(); ++k) {
    if (commas > 0 && k > 0 && (whole.size() - k) % 3 == 0) out += ',';
    out += whole[k];
  }
  if (keep > 0) {
    out += '.';
    out.append(digits, wholeLength, keep);
  }
}

void appendNumber(std::string& out, const Field& f, const PictureValue& v) {
  if (!v.isText && !std::isfinite(v.number)) {
    out += std::isnan(v.number) ? "%NAN" : "%INF";
    return;
  }
  if (v.isText) {
    appendNumber(out, f, decimalOfText(v.text));
    return;
  }
  if (v.number == 0) {  // what "%.14e" gives for zero, without writing it
    appendNumber(out, f, Decimal{false, "0", ""});
    return;
  }
  std::string buffer;
  appendNumber(out, f, decimalOfDouble(v.number, buffer));
}

void appendText(std::string& out, const Field& f, const PictureValue& v) {
  if (!v.isText)
    throw rt::RuntimeError{rt::kTypeMismatch, "a number for a text field of a picture"};
  size_t n = std::min(v.text.size(), f.width);
  out.append(v.text, 0, n);
  out.append(f.width - n, ' ');
}

// An amount in hundredths as a numeric field of two decimals shows it, without the blanks
// before it: written backwards from `end`, its first character returned. The digits of the
// whole part are grouped in threes when the field has a comma.
char* centsText(const Field& f, int64_t hundredths, char* end) {
  const bool negative = hundredths < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  char* t = end;
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  *--t = static_cast<char>('0' + fraction % 10);
  *--t = static_cast<char>('0' + fraction / 10);
  *--t = '.';
  uint64_t whole = magnitude / 100;
  for (int inGroup = 0;; ++inGroup) {
    if (f.comma && inGroup == 3) {
      *--t = ',';
      inGroup = 0;
    }
    *--t = static_cast<char>('0' + whole % 10);
    if ((whole /= 10) == 0) break;
  }
  if (negative) *--t = '-';
  return t;
}

// The same for a field of any number of decimals, appended as appendNumber writes it.
void appendHundredths(std::string& out, const Field& f, int64_t hundredths) {
  if (f.decimals == 2) {
    char text[40];
    char* const end = text + sizeof text;
    const char* first = centsText(f, hundredths, end);
    const size_t length = static_cast<size_t>(end - first);
    if (length > f.width)
      out += '%';
    else
      out.append(f.width - length, ' ');
    out.append(first, length);
    return;
  }
  const bool negative = hundredths < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  const std::string whole = std::to_string(magnitude / 100);
  const char fraction[2] = {static_cast<char>('0' + magnitude % 100 / 10),
                            static_cast<char>('0' + magnitude % 10)};
  appendNumber(out, f, Decimal{negative, whole, std::string_view(fraction, 2)});
}

}  // namespace

// The parsed picture, and its whole line with blank fields: while every value fits its
// field, a line is written in place over the last one.
struct PictureLine::Layout : Parsed {
  std::string full;
  std::vector<size_t> startOf;  // of each element in `full`
  // The first field at or after each element (and after the last one): the element count
  // when there is none.
  std::vector<size_t> fieldFrom;
};

PictureLine::PictureLine(std::string_view picture) : layout_(std::make_unique<Layout>()) {
  Layout& p = *layout_;
  parse(picture, p);
  for (const Element& e : p.elements) {
    p.startOf.push_back(p.full.size());
    if (e.field.kind == Field::kLiteral)
      p.full.append(p.literals, e.literalAt, e.literalLength);
    else
      p.full.append(e.field.width, ' ');
  }
  p.fieldFrom.assign(p.elements.size() + 1, p.elements.size());
  for (size_t k = p.elements.size(); k-- > 0;)
    p.fieldFrom[k] = p.elements[k].field.kind == Field::kLiteral ? p.fieldFrom[k + 1] : k;
}

PictureLine::~PictureLine() = default;

void PictureLine::begin() {
  at_ = 0;
  started_ = true;
  inPlace_ = layout_->hasField;
  if (!inPlace_) {
    out_.clear();
  } else if (!shaped_) {
    out_.assign(layout_->full);
    shaped_ = true;
  }
}

// Written in place so far; from here on the line is appended to.
void PictureLine::appendFrom(size_t element) {
  out_.resize(layout_->startOf[element]);
  inPlace_ = shaped_ = false;
}

size_t PictureLine::nextField() {
  const Layout& p = *layout_;
  if (!p.hasField)
    throw rt::RuntimeError{rt::kIllegalFunctionCall, "values for a picture without fields"};
  if (!started_) begin();
  if (inPlace_ && p.fieldFrom[at_] < p.elements.size()) {  // the literals are in place
    at_ = p.fieldFrom[at_] + 1;
    return at_ - 1;
  }
  for (;;) {
    if (at_ == p.elements.size()) {  // the picture again, after the whole line
      at_ = 0;
      inPlace_ = shaped_ = false;
    }
    const Element& e = p.elements[at_++];
    if (e.field.kind != Field::kLiteral) return at_ - 1;
    if (!inPlace_) out_.append(p.literals, e.literalAt, e.literalLength);
  }
}

PictureLine& PictureLine::text(std::string_view value) {
  const size_t k = nextField();
  const Field& f = layout_->elements[k].field;
  if (f.kind == Field::kText) {
    const size_t n = std::min(value.size(), f.width);
    if (inPlace_) {
      char* at = out_.data() + layout_->startOf[k];
      if (n > 0) std::memcpy(at, value.data(), n);
      std::memset(at + n, ' ', f.width - n);
    } else {
      out_.append(value.data(), n);
      out_.append(f.width - n, ' ');
    }
    return *this;
  }
  if (inPlace_) appendFrom(k);
  appendNumber(out_, f, decimalOfText(value));
  return *this;
}

PictureLine& PictureLine::cents(int64_t hundredths) {
  const size_t k = nextField();
  const Field& f = layout_->elements[k].field;
  if (f.kind == Field::kText)
    throw rt::RuntimeError{rt::kTypeMismatch, "a number for a text field of a picture"};
  if (inPlace_ && f.decimals == 2) {
    char text[40];
    char* const end = text + sizeof text;
    const char* first = centsText(f, hundredths, end);
    const size_t length = static_cast<size_t>(end - first);
    if (length <= f.width) {
      char* at = out_.data() + layout_->startOf[k];
      std::memset(at, ' ', f.width - length);
      std::memcpy(at + (f.width - length), first, length);
      return *this;
    }
  }
  if (inPlace_) appendFrom(k);
  appendHundredths(out_, f, hundredths);
  return *this;
}

std::string_view PictureLine::line() {
  const Layout& p = *layout_;
  if (!started_) begin();
  if (inPlace_) {
    // The line stops before the next field, after the literals in front of it.
    for (; at_ < p.elements.size(); ++at_)
      if (p.elements[at_].field.kind != Field::kLiteral) {
        appendFrom(at_);
        break;
      }
  } else {
    for (; at_ < p.elements.size() && p.elements[at_].field.kind == Field::kLiteral; ++at_)
      out_.append(p.literals, p.elements[at_].literalAt, p.elements[at_].literalLength);
  }
  started_ = false;
  return out_;
}

std::string formatPicture(std::string_view picture, const std::vector<PictureValue>& values) {
  const Parsed& p = parsed(picture);
  if (!values.empty() && !p.hasField)
    throw rt::RuntimeError{rt::kIllegalFunctionCall, "values for a picture without fields"};
  std::string out;
  out.reserve(picture.size() + 16);
  size_t next = 0;
  do {
    for (const Element& e : p.elements) {
      if (e.field.kind == Field::kLiteral) {
        out.append(p.literals, e.literalAt, e.literalLength);
        continue;
      }
      if (next == values.size()) return out;
      const PictureValue& v = values[next++];
      if (e.field.kind == Field::kText)
        appendText(out, e.field, v);
      else
        appendNumber(out, e.field, v);
    }
  } while (next < values.size());
  return out;
}

}  // namespace koral
