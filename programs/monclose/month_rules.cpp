// Month names, period texts and the other file-free rules of the close.
#include "programs/monclose/month_rules.h"

#include <cmath>

#include "common/numbers.h"

namespace koral::monclose {

namespace {

// Works on text fields and plain numbers alone and keeps no state, so the functions can be called
// in any order. Fields that need arithmetic go through val, while the rest are joined as they
// come, so blanks or missing zeros in a field carry into the result. Each name below fills exactly
// 9 characters, which lets monthName find it by position.
constexpr std::string_view kMonthNames =
    "JANUARY  FEBRUARY MARCH    APRIL    MAY      JUNE     JULY     AUGUST   SEPTEMBEROCTOBER  "
    "NOVEMBER DECEMBER ";

std::string lastChars(const std::string& text, size_t n) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

std::string digitsOf(int n) { return std::to_string(n); }

std::string yearDigits34(std::string_view year) {
  std::string y(year);
  y.resize(4, ' ');
  return y.substr(2, 2);
}

}  // namespace

std::string monthName(int m, int width) {
  if (width < 1 || width > 9) width = 9;
  if (m < 1 || m > 12) return std::string(9, ' ');
  // Month 3 starts at offset 18, so width 3 gives "MAR" and width 9 gives "MARCH" with four
  // blanks.
  return std::string(
      kMonthNames.substr(static_cast<size_t>(9 * m - 9), static_cast<size_t>(width)));
}

HistoryMonths historyMonths(std::string_view periodMonth) {
  int m = static_cast<int>(val(periodMonth));
  // Month 13 is kept: its own name comes out blank and its previous month is DECEMBER. 0 and 14
  // are taken as 12.
  if (m <= 0 || m > 13) m = 12;
  int previous = m - 1 == 0 ? 12 : m - 1;
  return {monthName(m), monthName(previous)};
}

std::string currentPeriodOf(std::string_view periodYear, std::string_view periodMonth) {
  return yearDigits34(periodYear) + std::string(periodMonth);
}

std::string periodTextOf(std::string_view periodYear, std::string_view periodMonth) {
  return std::string(periodMonth) + "-" + std::string(periodYear);
}

std::string journalDate(std::string_view glYear, std::string_view glMonth) {
  return withCentury(std::string(glYear) + std::string(glMonth));
}

Period advancePeriod(std::string_view periodMonth, std::string_view periodYear) {
  Period next{std::string(periodMonth), std::string(periodYear)};
  int m = static_cast<int>(val(periodMonth)) + 1;
  if (m > 12) {
    m = 1;
    // The added "0" is dropped again from a four-digit year: 1999 gives "02000", then "2000".
    next.year = lastChars("0" + digitsOf(static_cast<int>(val(periodYear)) + 1), 4);
  }
  next.month = lastChars("0" + digitsOf(m), 2);
  return next;
}

std::string timeHistoryControlLine(std::string_view periodMonth, std::string_view periodYear) {
  return "\"" + std::string(periodMonth) + "\",\"" + std::string(periodYear) + "\"\r\n";
}

std::string reversedSign(std::string_view field, int width) {
  // Subtracting from 0, not negating, keeps a blank or zero field from becoming minus zero.
  std::string text = numberText(0 - val(field));
  if (text.size() >= static_cast<size_t>(width)) return text.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

bool retainerCovers(std::string_view fromYear, std::string_view fromMonth, std::string_view toYear,
                    std::string_view toMonth, std::string_view periodYear,
                    std::string_view periodMonth) {
  std::string start = fullYear(fromYear) + std::string(fromMonth);
  std::string end = fullYear(toYear) + std::string(toMonth);
  std::string current = fullYear(periodYear) + std::string(periodMonth);
  // Text order equals date order only while months have two digits; both end months count as
  // covered.
  return start <= current && end >= current;
}

}  // namespace koral::monclose
