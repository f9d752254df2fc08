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
  bool fixed = false;  // shown, never edited: the cursor passes over it
};

struct Defaults {
  std::string today;       // mmddyy
  std::string period;      // mmyy, the control record's current period
  bool midMonth = false;   // the mid-month entry: its run is M and cannot be changed
  std::string periodText;  // mm-yyyy of the control record; empty when there is none
};

std::vector<FormField> makeForm(FormKind kind, const Defaults& defaults);

// The line under the fields that says what the run will act on: for the month-end the
// period it closes (with the one that follows), or that mid-month reports leave it
// open. Empty when there is nothing to say.
std::string formNotice(FormKind kind, const std::vector<FormField>& fields,
                       const Defaults& defaults);

// The first field whose value does not pass its check (with the reason), or -1.
int firstInvalid(const std::vector<FormField>& fields, std::string& reason);

// The run options text of a filled-in form.
std::string runOptionsFrom(FormKind kind, const std::vector<FormField>& fields);

// True for a real calendar date mmddyy (two-digit years below 80 in the 2000s).
bool validDate(const std::string& mmddyy);

}  // namespace koral::vorropts
