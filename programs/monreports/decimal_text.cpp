// decimalTextOp on exact 128-bit integers; every step that could leave the range gives
// the overflow text, as a scaled value of 10^16 or more does. Sums and differences of
// operands of up to 18 digits take a path without string work; the general one does
// everything else, with the same results.
#include "programs/monreports/decimal_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace koral {
namespace {

using Int = __int128;

constexpr Int kLimit = static_cast<Int>(10000000000000000LL);  // 10^16

struct Operand {
  std::string digits;  // without the point; may carry a leading "-"
  size_t scale = 0;
};

bool isNumberText(const std::string& t) {
  size_t i = t[0] == '-' ? 1 : 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] == '.' && !point)
      point = true;
    else if (t[i] < '0' || t[i] > '9')
      return false;
  }
  return true;
}

Operand normalise(std::string t) {
  size_t lead = t.find_first_not_of(" 0");
  t.erase(0, lead == std::string::npos ? t.size() : lead);
  size_t tail = t.find_last_not_of(' ');
  t.erase(tail == std::string::npos ? 0 : tail + 1);
  if (t.empty() || t == "." || !isNumberText(t)) t = "0";
  if (t.find('.') == std::string::npos) t += '.';
  size_t point = t.find('.');
  Operand o;
  o.scale = t.size() - point - 1;
  o.digits = t.erase(point, 1);
  return o;
}

std::optional<Int> times10(Int v, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (__builtin_mul_overflow(v, static_cast<Int>(10), &v)) return std::nullopt;
  return v;
}

std::optional<Int> readInteger(const std::string& digits) {
  bool negative = !digits.empty() && digits[0] == '-';
  Int v = 0;
  for (size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
    if (__builtin_mul_overflow(v, static_cast<Int>(10), &v) ||
        __builtin_add_overflow(v, static_cast<Int>(digits[i] - '0'), &v))
      return std::nullopt;
  }
  return negative ? -v : v;
}

std::string digitsOf(Int v) {
  std::string s;
  do {
    s += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v > 0);
  std::reverse(s.begin(), s.end());
  return s;
}

// Steps 9 to 14: the rounded scaled integer as text with `decimals` places.
std::string write(Int r, size_t scale, size_t decimals) {
  Int magnitude = r < 0 ? -r : r;
  std::string text = digitsOf(magnitude) + std::string(decimals, '0');
  scale += decimals;
  if (text.size() < scale) text.insert(0, scale - text.size(), '0');
  text.insert(text.size() - scale, ".");
  text.erase(text.size() - scale + decimals);
  if (text[0] == '.') text.insert(0, "0");
  if (text.back() == '.') text.pop_back();
  return r < 0 ? "-" + text : text;
}

std::optional<std::string> compute(const std::string& first, const std::string& second, int op,
                                   size_t decimals) {
  Operand a = normalise(first), b = normalise(second);
  size_t scale = 0;
  std::optional<Int> x = readInteger(a.digits), y = readInteger(b.digits);
  if (!x || !y) return std::nullopt;
  if (op == opMultiply) {
    scale = a.scale + b.scale;
  } else {
    scale = std::max(a.scale, b.scale);
    x = times10(*x, scale - a.scale);
    y = times10(*y, scale - b.scale);
    if (!x || !y) return std::nullopt;
  }
  Int r = *x;
  if (op == opMultiply && __builtin_mul_overflow(*x, *y, &r)) return std::nullopt;
  if (op == opAdd && __builtin_add_overflow(*x, *y, &r)) return std::nullopt;
  if (op == opSubtract && __builtin_sub_overflow(*x, *y, &r)) return std::nullopt;
  if (scale > decimals) {
    std::optional<Int> half = times10(5, scale - decimals - 1);
    if (!half) return std::nullopt;
    bool overflow =
        r >= 0 ? __builtin_add_overflow(r, *half, &r) : __builtin_sub_overflow(r, *half, &r);
    if (overflow) return std::nullopt;
  }
  if (r >= kLimit || r <= -kLimit) return std::nullopt;
  return write(r, scale, decimals);
}

constexpr uint64_t kPowers[] = {1ULL,
                                10ULL,
                                100ULL,
                                1000ULL,
                                10000ULL,
                                100000ULL,
                                1000000ULL,
                                10000000ULL,
                                100000000ULL,
                                1000000000ULL,
                                10000000000ULL,
                                100000000000ULL,
                                1000000000000ULL,
                                10000000000000ULL,
                                100000000000000ULL,
                                1000000000000000ULL,
                                10000000000000000ULL,
                                100000000000000000ULL,
                                1000000000000000000ULL};
constexpr size_t kQuickDigits = 18;
constexpr int kQuickDecimals = 6;

// An operand as normalise and readInteger read it, when it has at most 18 digits: leading
// blanks and zeros dropped, trailing blanks dropped, anything that is not a number zero.
bool readQuick(const std::string& t, Int& value, size_t& scale) {
  size_t i = 0, end = t.size();
  while (i < end && (t[i] == ' ' || t[i] == '0')) ++i;
  while (end > i && t[end - 1] == ' ') --end;
  value = 0;
  scale = 0;
  bool negative = i < end && t[i] == '-';
  bool point = false;
  size_t digits = 0, after = 0;
  uint64_t v = 0;
  for (size_t k = negative ? i + 1 : i; k < end; ++k) {
    char c = t[k];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return true;  // not a number: zero
    if (++digits > kQuickDigits) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (point) ++after;
  }
  value = negative ? -static_cast<Int>(v) : static_cast<Int>(v);
  scale = after;
  return true;
}

// "-" when negative, the whole part, and "." and the fraction in d digits when d is above 0.
void writeFixed(bool negative, uint64_t whole, uint64_t fraction, size_t d, std::string& out) {
  char text[48];
  char* end = text + sizeof text;
  char* p = end;
  if (d > 0) {
    for (size_t k = 0; k < d; ++k, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  if (negative) *--p = '-';
  out.assign(p, end);
}

// Operands of at most two decimals to two decimals, the reports' usual case, on 64-bit
// integers of cents: nothing to round; the limit is that of the working scale.
bool cents(Int x, size_t sx, Int y, size_t sy, int op, size_t scale, std::string& second) {
  constexpr Int kSmall = static_cast<Int>(kPowers[16]);
  if (x <= -kSmall || x >= kSmall || y <= -kSmall || y >= kSmall) return false;
  int64_t a = static_cast<int64_t>(x) * static_cast<int64_t>(kPowers[2 - sx]);
  int64_t b = static_cast<int64_t>(y) * static_cast<int64_t>(kPowers[2 - sy]);
  int64_t r = op == opAdd ? a + b : a - b;  // below 2 x 10^18
  const int64_t limit = static_cast<int64_t>(kPowers[16] * kPowers[2 - scale]);
  if (r >= limit || r <= -limit) {
    second = "OVERFLOW";
    return true;
  }
  uint64_t magnitude = static_cast<uint64_t>(r < 0 ? -r : r);
  writeFixed(r < 0, magnitude / 100, magnitude % 100, 2, second);
  return true;
}

// Add and subtract of short operands; false leaves the work to compute().
bool quick(const std::string& first, std::string& second, int op, int decimals) {
  if ((op != opAdd && op != opSubtract) || decimals < 0 || decimals > kQuickDecimals) return false;
  Int x = 0, y = 0;
  size_t sx = 0, sy = 0;
  if (!readQuick(first, x, sx) || !readQuick(second, y, sy)) return false;
  const size_t d = static_cast<size_t>(decimals);
  size_t scale = std::max(sx, sy);
  if (d == 2 && scale <= 2 && cents(x, sx, y, sy, op, scale, second)) return true;
  x *= static_cast<Int>(kPowers[scale - sx]);  // below 10^36: no overflow
  y *= static_cast<Int>(kPowers[scale - sy]);
  Int r = op == opAdd ? x + y : x - y;
  if (scale > d) {
    Int half = 5 * static_cast<Int>(kPowers[scale - d - 1]);
    r = r >= 0 ? r + half : r - half;
  }
  if (r >= kLimit || r <= -kLimit) {
    second = "OVERFLOW";
    return true;
  }
  // The rounded value cut to d decimals, as write() lays it out.
  uint64_t magnitude = static_cast<uint64_t>(r < 0 ? -r : r), whole = 0, fraction = 0;
  if (scale >= d) {
    uint64_t cut = magnitude / kPowers[scale - d];
    whole = cut / kPowers[d];
    fraction = cut % kPowers[d];
  } else {
    whole = magnitude / kPowers[scale];
    fraction = magnitude % kPowers[scale] * kPowers[d - scale];
  }
  writeFixed(r < 0, whole, fraction, d, second);
  return true;
}

}  // namespace

void decimalTextOpGeneral(const std::string& first, std::string& second, int op, int decimals) {
  std::optional<std::string> result =
      compute(first, second, op, static_cast<size_t>(std::max(decimals, 0)));
  second = result ? *result : "OVERFLOW";
}

void decimalTextOp(const std::string& first, std::string& second, int op, int decimals) {
  if (!quick(first, second, op, decimals)) decimalTextOpGeneral(first, second, op, decimals);
}

}  // namespace koral
