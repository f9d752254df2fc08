// Number texts and period dates: reading numbers out of record texts as the run time does,
// writing them back (numberText, amountText), period numbers and the billing calendar.
#include "common/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace koral {

namespace {

bool ignorable(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A number of a text as a bounded int (fractions cut, out-of-range values clamped).
int toInt(double x) {
  if (std::isnan(x)) return 0;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(std::fmax(lo, std::fmin(hi, x))));
}

std::string mid(std::string_view t, size_t from1, size_t count) {
  if (from1 < 1 || from1 > t.size()) return {};
  return std::string(t.substr(from1 - 1, count));
}

}  // namespace

namespace {

// The text as val reads it, gathered into a clean text (sign, digits, point, exponent)
// and converted at once.
double valByStrtod(std::string_view text) {
  std::string clean;
  size_t i = 0;
  auto next = [&]() -> char {
    while (i < text.size() && ignorable(text[i])) ++i;
    return i < text.size() ? text[i] : '\0';
  };
  char c = next();
  if (c == '+' || c == '-') clean += c, ++i;
  bool point = false;
  for (c = next(); digit(c) || (c == '.' && !point); c = next()) {
    if (c == '.') point = true;
    clean += c;
    ++i;
  }
  c = next();
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++i;
    std::string exponent = "e";
    c = next();
    if (c == '+' || c == '-') exponent += c, ++i;
    for (c = next(); digit(c); c = next()) exponent += c, ++i;
    if (digit(exponent.back())) clean += exponent;
  }
  // A number beyond what a double holds (1E400) cannot be an amount of this system: it
  // reads as zero, as any other text that is no number does.
  double x = std::strtod(clean.c_str(), nullptr);
  return std::isfinite(x) ? x : 0;
}

}  // namespace

double val(std::string_view text) {
  // The usual shape first: blanks, a sign, up to 15 digits with a point, blanks to the end.
  // Any other text goes the general way below, which reads this shape alike.
  {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ') ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint64_t whole = 0;
    const char* first = p;
    while (p < end && digit(*p)) whole = whole * 10 + static_cast<uint64_t>(*p++ - '0');
    long digits = p - first, decimals = 0;
    if (p < end && *p == '.') {
      const char* fraction = ++p;
      while (p < end && digit(*p)) whole = whole * 10 + static_cast<uint64_t>(*p++ - '0');
      decimals = p - fraction;
      digits += decimals;
    }
    while (p < end && *p == ' ') ++p;
    if (p == end && digits <= 15) {
      if (digits == 0) return 0;
      static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double x = static_cast<double>(whole) / kPowers[decimals];
      return negative ? -x : x;
    }
  }
  size_t i = 0;
  auto next = [&]() -> char {
    while (i < text.size() && ignorable(text[i])) ++i;
    return i < text.size() ? text[i] : '\0';
  };
  char c = next();
  bool negative = false;
  if (c == '+' || c == '-') negative = c == '-', ++i;
  bool any = false, point = false;
  // The digits as a whole number and the count after the point, while they are exact.
  uint64_t whole = 0;
  int significant = 0, decimals = 0;
  for (c = next(); digit(c) || (c == '.' && !point); c = next()) {
    if (c == '.') point = true;
    if (digit(c)) {
      any = true;
      whole = whole * 10 + static_cast<uint64_t>(c - '0');
      if (whole != 0 && ++significant > 15) break;  // too many to be exact
      if (point) ++decimals;
    }
    ++i;
  }
  if (!any) return 0;
  c = next();
  // Up to 15 digits and 22 decimals, whole and 10^decimals are exact doubles and their
  // quotient is rounded once, to the same double strtod gives.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool exponent = c == 'E' || c == 'e' || c == 'D' || c == 'd';
  if (!exponent && significant <= 15 && decimals <= 22) {
    double x = static_cast<double>(whole) / kPowers[decimals];
    return negative ? -x : x;
  }
  return valByStrtod(text);
}

std::string numberText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
  if (x == 0) return "0";
  // Whole numbers below 1e15 have at most 15 digits: the digits below are exact, so the
  // text is the plain integer (a quicker way to the same bytes).
  if (std::fabs(x) < 1e15 && std::trunc(x) == x) return std::to_string(static_cast<long long>(x));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15e", std::fabs(x));  // d.ddddddddddddddde+XX
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 15);
  int exponent = std::atoi(buf + 18);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int n = static_cast<int>(digits.size());
  int fixedDigits = exponent >= 0 ? std::max(exponent + 1, n) : -exponent - 1 + n;
  std::string out = x < 0 ? "-" : "";
  if (fixedDigits > 16) {
    out += digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "D%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + e;
  }
  if (exponent < 0)
    return out + "." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  size_t whole = static_cast<size_t>(exponent + 1);
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

bool isBlank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

std::string amountText(double x) {
  const double half = static_cast<double>(0.005f);  // 0.004999999888241291
  double a = std::fabs(x);
  double whole = std::floor(a + half);
  // The run time writes a non-negative number with a leading blank: characters 3 and 4 of
  // " 1dd..." are the two digits after the point.
  double scaled = (1 + (a + half - whole)) * 100;
  double floor = std::floor(scaled);
  if (scaled >= 100 && scaled < 200 && scaled - floor < 0.999999 && whole < 1e15) {
    // Far from the next whole number the 16 digits keep the integer part as it is: the
    // two digits are those of floor, and a whole number below 1e15 is its plain digits
    // (a quicker way to the same bytes).
    char text[24];
    char* end = text + sizeof text;
    char* at = end;
    int d = static_cast<int>(floor) - 100;
    *--at = static_cast<char>('0' + d % 10);
    *--at = static_cast<char>('0' + d / 10);
    *--at = '.';
    auto digits = static_cast<uint64_t>(whole);
    do {
      *--at = static_cast<char>('0' + digits % 10);
      digits /= 10;
    } while (digits != 0);
    if (x < 0) *--at = '-';
    return std::string(at, end);
  }
  std::string out = x < 0 ? "-" : "";
  if (scaled >= 100 && scaled < 200 && scaled - floor < 0.999999) {
    int d = static_cast<int>(floor) - 100;
    return out + numberText(whole) + "." + static_cast<char>('0' + d / 10) +
           static_cast<char>('0' + d % 10);
  }
  std::string hundreds = " " + numberText(scaled);
  return out + numberText(whole) + "." + mid(hundreds, 3, 2);
}

int periodNumber(std::string_view year, std::string_view month) {
  double y = std::fmod(std::trunc(val(year)), 100.0);
  return toInt(y) * 12 + toInt(val(month));
}

std::string fullYear(std::string_view year) {
  if (year.size() == 4 && std::all_of(year.begin(), year.end(), digit)) return std::string(year);
  std::string_view yy = year.size() > 2 ? year.substr(year.size() - 2) : year;
  return (val(yy) < 80 ? "20" : "19") + std::string(yy);
}

std::string withCentury(std::string_view yymmdd) {
  return fullYear(yymmdd.substr(0, 2)) +
         std::string(yymmdd.substr(std::min<size_t>(2, yymmdd.size())));
}

int fullPeriodNumber(std::string_view year, std::string_view month) {
  return toInt(val(fullYear(year))) * 12 + toInt(val(month));
}

int daysInMonth(int month, int year) {
  static constexpr std::string_view table = " 312831303130313130313031";
  if (month < 1 || month > 12) return 0;
  if (month == 2 && year % 4 == 0) return 29;
  return std::atoi(mid(table, static_cast<size_t>(2 * month), 2).c_str());
}

namespace {

// Brings the month into 1..12, carrying into the year; the two-digit year wraps in 0..99.
void normalise(int& month, int& year) {
  while (month > 12) month -= 12, ++year;
  while (month < 1) month += 12, --year;
  year = ((year % 100) + 100) % 100;
}

std::string twoDigits(int n) {
  std::string t = "0" + numberText(n);
  return t.substr(t.size() - 2);
}

}  // namespace

std::string addDays(std::string_view yymmdd, int days, int direction) {
  int year = toInt(val(mid(yymmdd, 1, 2)));
  int month = toInt(val(mid(yymmdd, 3, 2)));
  long long d = toInt(val(mid(yymmdd, 5, 2))) + static_cast<long long>(direction) * days;
  normalise(month, year);
  while (d > daysInMonth(month, year)) {
    d -= daysInMonth(month, year);
    ++month;
    normalise(month, year);
  }
  while (d < 1) {
    --month;
    normalise(month, year);
    d += daysInMonth(month, year);
  }
  return twoDigits(year) + twoDigits(month) + twoDigits(static_cast<int>(d));
}

std::string displayDate(std::string_view mmddyy, int monthFirstDates) {
  if (monthFirstDates != 0 || mmddyy.size() < 5) return std::string(mmddyy);
  std::string out(mmddyy);
  out.replace(0, 2, mmddyy.substr(3, 2));
  out.replace(3, 2, mmddyy.substr(0, 2));
  return out;
}

}  // namespace koral
