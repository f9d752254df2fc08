// The small rules of the month-end close, kept free of files and screens: month names,
// period texts, the journal line's date, the period advance, the time-history control
// line and the sign reversal of time adjustments.
#pragma once

#include <string>
#include <string_view>

namespace koral::monclose {

// Name of month m in 9 characters (blanks outside 1 to 12); width outside 1-9 is 9.
std::string monthName(int m, int width = 9);
// Month names of the time-history screen for the control record's period month.
struct HistoryMonths {
  std::string current;
  std::string previous;
};
HistoryMonths historyMonths(std::string_view periodMonth);

// yymm from the control record's period year (4) and month (2).
std::string currentPeriodOf(std::string_view periodYear, std::string_view periodMonth);
// mm-yyyy.
std::string periodTextOf(std::string_view periodYear, std::string_view periodMonth);

// A journal line's date as yyyymm: "20" for years below 80, else "19".
std::string journalDate(std::string_view glYear, std::string_view glMonth);

// The period after the given one: month + 1, past 12 month 01 of the next year.
struct Period {
  std::string month;  // 2 characters
  std::string year;   // 4 characters
};
Period advancePeriod(std::string_view periodMonth, std::string_view periodYear);

// The record of PBTRCTL.DAT: "mm","yyyy" and CR LF.
std::string timeHistoryControlLine(std::string_view periodMonth, std::string_view periodYear);

// The text of 0 - value, right-justified in width.
std::string reversedSign(std::string_view field, int width);

// Whether a retainer running from..to (yyyy, mm each) covers the control record's period
// (yyyy, mm), compared by their four-digit years.
bool retainerCovers(std::string_view fromYear, std::string_view fromMonth, std::string_view toYear,
                    std::string_view toMonth, std::string_view periodYear,
                    std::string_view periodMonth);

}  // namespace koral::monclose
