// The options forms of the report-options program: which form a program gets, its
// fields with their defaults, their checks, and the run options text they make.
#pragma once

#include <string>
#include <vector>

namespace koral::vorropts {

enum class FormKind {
  kNone,      // the program reads no options: go straight on
  kBilling,   // INVSETUP: selection, invoice and bill-through dates, profit period
  kMonthEnd,  // MONSTART: mode, reports to include, printer
  kOnOwn,     // a month-end report run on its own: destination and printer
};

FormKind formFor(const std::string& program);

enum class Check {
  kSelection,
  kDate,
  kDateOrBlank,
  kPeriod,
  kMode,
  kMidMonthMode,  // a mid-month run from the menu: M only, the month is closed elsewhere
  kYesNo,
  kPrinter,
  kDestination,
  kCopies,
  kForm
};

struct FormField {
  std::string label;
  int width;
  Check check;
  std::string value;
  std::string help;
};

struct Defaults {
  std::string today;   // mmddyy
  std::string period;  // mmyy, the control record's current period
  bool midMonth = false;
};

std::vector<FormField> makeForm(FormKind kind, const Defaults& defaults);

// The first field whose value does not pass its check (with the reason), or -1.
int firstInvalid(const std::vector<FormField>& fields, std::string& reason);

// The run options text of a filled-in form.
std::string runOptionsFrom(FormKind kind, const std::vector<FormField>& fields);

// True for a real calendar date mmddyy (two-digit years below 80 in the 2000s).
bool validDate(const std::string& mmddyy);

}  // namespace koral::vorropts
