// Reading the run options and deriving the run's dates and periods.
#include "programs/invbuild/run_values.h"

#include "common/numbers.h"

namespace koral::invbuild {

namespace {

// The result always has the full width, padded with blanks, so a short option text cannot make the
// substr calls on the dates fail.
std::string part(const std::string& text, size_t from, size_t width) {
  std::string s = from < text.size() ? text.substr(from, width) : std::string();
  s.resize(width, ' ');
  return s;
}

std::string twoDigits(int n) {
  std::string s = "0" + numberText(n);
  return s.substr(s.size() - 2);
}

}  // namespace

// Periods count months from 1, and taking one off first keeps December in its own year: 1212 gives
// year "00" and month "12", 1213 gives "01" and "01".
std::string periodYearText(int period) { return twoDigits((period - 1) / 12 % 100); }
std::string periodMonthText(int period) { return twoDigits((period - 1) % 12 + 1); }

RunValues readRunValues(const std::string& runOptions, const std::string& runStatus) {
  RunValues v;
  v.allJobs = part(runOptions, 0, 1) == "1";
  v.previewRun = runStatus == "5";
  v.selectionText = v.allJobs ? "all jobs" : "only approved jobs";
  std::string invoice = part(runOptions, 1, 6);  // mmddyy
  std::string through = part(runOptions, 7, 6);
  // Without a bill-through date the invoice date serves for both.
  if (isBlank(through)) through = invoice;
  v.invoiceDateShown =
      invoice.substr(0, 2) + "-" + invoice.substr(2, 2) + "-" + invoice.substr(4, 2);
  // Turns mmddyy into yymmdd, "011525" into "250115", so that the year leads.
  v.invoiceDate = invoice.substr(4, 2) + invoice.substr(0, 2) + invoice.substr(2, 2);
  v.billThroughDate = through.substr(4, 2) + through.substr(0, 2) + through.substr(2, 2);
  v.profitMonth = part(runOptions, 13, 2);
  v.profitYear = part(runOptions, 15, 2);
  // The bill-through month and year step in only when both are blank; a half-filled pair stays as
  // entered.
  if (isBlank(v.profitMonth) && isBlank(v.profitYear)) {
    v.profitMonth = through.substr(0, 2);
    v.profitYear = through.substr(4, 2);
  }
  v.billingPeriod = fullPeriodNumber(through.substr(4, 2), through.substr(0, 2));
  v.billingYear = periodYearText(v.billingPeriod);
  v.billingMonth = periodMonthText(v.billingPeriod);
  v.defaultDiscountDate = addDays(v.invoiceDate, 10, 1);
  return v;
}

void applyControlPeriod(RunValues& v, int controlPeriod) {
  v.controlPeriod = controlPeriod;
  // The control period can only move billing forward. An earlier one is recorded but leaves the
  // period taken from the bill-through date.
  if (controlPeriod > v.billingPeriod) {
    v.billingPeriod = controlPeriod;
    v.billingYear = periodYearText(controlPeriod);
    v.billingMonth = periodMonthText(controlPeriod);
  }
}

bool afterBillThrough(const RunValues& v, const std::string& yymmdd) {
  // One bill-through date serves a whole run: it is widened once.
  static std::string through, wide;
  // The saved text is compared on each call, so a different bill-through date is widened afresh
  // instead of using the old value.
  if (through.empty() || through != v.billThroughDate) {
    through = v.billThroughDate;
    wide = withCentury(through);
  }
  // The bill-through date itself still counts as inside the range.
  return withCentury(yymmdd) > wide;
}

}  // namespace koral::invbuild
