// The run's options as the build reads them from the common block, and the values
// derived from them that hold for the whole run (dates, periods, preview).
#pragma once

#include <string>

namespace koral::invbuild {

struct RunValues {
  bool allJobs = false;
  bool previewRun = false;
  std::string selectionText;     // "all jobs" / "only approved jobs"
  std::string invoiceDateShown;  // mm-dd-yy
  std::string invoiceDate;       // yymmdd
  std::string billThroughDate;   // yymmdd
  std::string profitYear, profitMonth;
  int controlPeriod = 0;  // full year times 12 plus month, as billingPeriod
  int billingPeriod = 0;
  std::string billingYear, billingMonth;  // two digits each
  std::string defaultDiscountDate;        // yymmdd
};

// Options: char 1 "1" all jobs; 2-7 invoice date mmddyy; 8-13 bill-through mmddyy (blank =
// invoice date); 14-15 month and 16-17 year of the profit-posting period (blank = those of
// the bill-through date). runStatus "5" = preview.
RunValues readRunValues(const std::string& runOptions, const std::string& runStatus);

// Raises the billing period to the control period when that is later.
void applyControlPeriod(RunValues& v, int controlPeriod);

// Whether a date yymmdd lies after the bill-through date, compared across the century.
bool afterBillThrough(const RunValues& v, const std::string& yymmdd);

// Two digits of a period number's year and month.
std::string periodYearText(int period);
std::string periodMonthText(int period);

}  // namespace koral::invbuild
