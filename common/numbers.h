// Number texts and period dates: how numbers are written into and read from records
// (numberText, amountText, val, isBlank), period numbers and the calendar routine.
#pragma once

#include <string>
#include <string_view>

namespace koral {

// The run time's reading of a number text (VAL): leading blanks skipped, blanks inside
// ignored, reading stops at the first character that cannot continue a number; 0 when
// there is no number.
double val(std::string_view text);
// The shortest text of x as the run time writes numbers: no leading blank, "." only
// with a fraction, no zero before the point (0.5 gives ".5").
std::string numberText(double x);
// TRUE (as bool) when t is blanks only, the empty text included.
bool isBlank(std::string_view t);
// The amount rounded to cents as text, with the single-precision 0.005 (0.125 gives "0.12").
std::string amountText(double x);
// Two-digit year times 12 plus month; only the last two digits of the year count.
int periodNumber(std::string_view year, std::string_view month);

// Dates and periods compared for order across the century. A year of four digits stands
// as it is; any other is its last two characters with the century in front: "20" when
// their value is below 80, else "19".
std::string fullYear(std::string_view year);
// yymmdd or yymm as yyyymmdd or yyyymm (the year widened as fullYear does).
std::string withCentury(std::string_view yymmdd);
// The full year times 12 plus month: later periods have larger numbers in any century.
int fullPeriodNumber(std::string_view year, std::string_view month);

// The days of month 1 to 12 as the calendar routine counts them: February has 29 when the
// year is divisible by 4 (two-digit years: 00 too); 0 for a month out of range.
int daysInMonth(int month, int year);
// yymmdd plus or minus days (direction 1 forward, -1 backward), as yymmdd.
std::string addDays(std::string_view yymmdd, int days, int direction);
// mm-dd-yy shown as it is when monthFirstDates is non-zero, day first when it is 0.
std::string displayDate(std::string_view mmddyy, int monthFirstDates);

}  // namespace koral
