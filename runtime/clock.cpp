// The programs' clock: KORAL_CLOCK when set, else the system's local time.
#include "runtime/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/runtime_error.h"

namespace koral::rt {
namespace {

// Works out the current moment and formats it as fixed-width date and time texts. now() looks at
// the environment on each call and either returns the parsed setting or throws, with no fall back
// to the system clock. parseClockText checks the separators, then the digits, then the ranges,
// each step relying on the ones before. dateText and timeText each take their own reading from
// now().
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must be 1 to 12; parseClockText tests that earlier in the
  // same condition.
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Reads `count` digits at `pos`.
bool digits(const std::string& text, size_t pos, size_t count, int& value) {
  value = 0;
  // The caller must ensure the range lies inside the text; the 19-character test in parseClockText
  // does so.
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}

}  // namespace

bool parseClockText(const std::string& text, ClockTime& t) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return false;
  ClockTime r;
  if (!digits(text, 0, 4, r.year) || !digits(text, 5, 2, r.month) || !digits(text, 8, 2, r.day) ||
      !digits(text, 11, 2, r.hour) || !digits(text, 14, 2, r.minute) ||
      !digits(text, 17, 2, r.second))
    return false;
  if (r.year < 1 || r.month < 1 || r.month > 12 || r.day < 1 ||
      r.day > daysInMonth(r.year, r.month) || r.hour > 23 || r.minute > 59 || r.second > 59)
    return false;
  // Assigned after all the checks, so a rejected text leaves the caller's value as it was.
  t = r;
  return true;
}

ClockTime now() {
  if (const char* fixed = std::getenv("KORAL_CLOCK")) {
    ClockTime t;
    if (!parseClockText(fixed, t))
      throw RuntimeError{kIllegalFunctionCall, "KORAL_CLOCK \"" + std::string(fixed) +
                                                   "\" is not a date and time YYYY-MM-DD HH:MM:SS"};
    return t;
  }
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string dateText() {
  ClockTime t = now();
  char year[8];
  std::snprintf(year, sizeof year, "%04d", t.year % 10000);
  return twoDigits(t.month) + "-" + twoDigits(t.day) + "-" + year;
}

std::string timeText() {
  ClockTime t = now();
  return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

}  // namespace koral::rt
