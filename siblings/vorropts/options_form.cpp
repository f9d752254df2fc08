// The fields, checks and run options layouts of the options forms.
#include "siblings/vorropts/options_form.h"

#include <cctype>

namespace koral::vorropts {

namespace {

// Empty text gives false, so callers need no separate test for it. The cast matters because
// std::isdigit is undefined for negative char values.
bool digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The -1 for text that is not pure digits lies below every accepted range, so one range test also
// turns down blanks, letters and signs. The text must fit an int, since std::stoi throws beyond
// that.
int number(const std::string& s) { return digits(s) ? std::stoi(s) : -1; }

// The length test comes first so that the first two characters are the month. "1324" fails on
// month 13; the year may be any two digits.
bool validPeriod(const std::string& mmyy) {
  return mmyy.size() == 4 && digits(mmyy) && number(mmyy.substr(0, 2)) >= 1 &&
         number(mmyy.substr(0, 2)) <= 12;
}

// Resizing cuts as well as pads, so whatever follows in the run options keeps its position.
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Going through the number drops zeros already typed: "012" at width 3 becomes "12", then "012".
// Text that is not a number comes out as all zeros, and a number wider than the width is kept
// whole.
std::string zeroFilled(const std::string& s, size_t width) {
  std::string v = digits(s) ? std::to_string(number(s)) : std::string();
  // The comparison keeps the unsigned subtraction from wrapping to a huge count.
  return std::string(width > v.size() ? width - v.size() : 0, '0') + v;
}

// Null means the value passes. The reasons are string literals, so the returned pointer outlives
// the field.
const char* checkFailure(const FormField& f) {
  const std::string& v = f.value;
  switch (f.check) {
    case Check::kSelection:
      return v == "1" || v == "2" ? nullptr : "Enter 1 or 2.";
    case Check::kDate:
      return validDate(v) ? nullptr : "Enter a real date as mmddyy.";
    case Check::kDateOrBlank:
      return v.empty() || validDate(v) ? nullptr
                                       : "Enter a real date as mmddyy, or leave it blank.";
    case Check::kPeriod:
      return validPeriod(v) ? nullptr : "Enter the period as mmyy.";
    case Check::kMode:
      return v == "E" || v == "M" ? nullptr : "Enter E or M.";
    case Check::kYesNo:
      return v == "Y" || v == "N" ? nullptr : "Enter Y or N.";
    case Check::kPrinter:
      // The size test guards v[0] on an empty value and turns down two-digit numbers.
      return v == "P" || (v.size() == 1 && std::isdigit(static_cast<unsigned char>(v[0])))
                 ? nullptr
                 : "Enter P or a network printer number 0 to 9.";
    case Check::kDestination:
      return v == "S" || v == "P" ||
                     (v.size() == 1 && std::isdigit(static_cast<unsigned char>(v[0])))
                 ? nullptr
                 : "Enter S, P or a network printer number 0 to 9.";
    case Check::kCopies:
      return number(v) >= 1 && number(v) <= 999 ? nullptr : "Enter 1 to 999 copies.";
    case Check::kForm:
      return number(v) >= 0 && number(v) <= 255 ? nullptr : "Enter a form number 0 to 255.";
  }
  return nullptr;
}

// printerOptions reads these by position: copies, banner, form. Reordering them here would swap
// their values in the run options.
std::vector<FormField> printerFields() {
  return {{"Number of copies", 3, Check::kCopies, "1", "Copies of the report (network printer)."},
          {"Banner page (Y/N)", 1, Check::kYesNo, "N",
           "A banner page before the report (network printer)."},
          {"Form number", 3, Check::kForm, "0", "Form the network printer is to use."}};
}

// Copies at 1-3, banner at 19 and form at 20-22 after the printer character.
std::string printerOptions(const std::vector<FormField>& f, size_t first) {
  // Copies "2", banner "Y" and form "12" give "002", 15 blanks and "Y012", 22 characters in all.
  return zeroFilled(f[first].value, 3) + std::string(15, ' ') + padded(f[first + 1].value, 1) +
         zeroFilled(f[first + 2].value, 3);
}

}  // namespace

// Length and digits are settled first, so each two-character piece below is a number from 0 to 99.
bool validDate(const std::string& d) {
  if (d.size() != 6 || !digits(d)) return false;
  int month = number(d.substr(0, 2)), day = number(d.substr(2, 2)), yy = number(d.substr(4, 2));
  // 79 becomes 2079 and 80 becomes 1980. The full year is needed for the leap rule: 00 means 2000,
  // so 022900 is a real date.
  int year = yy < 80 ? 2000 + yy : 1900 + yy;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This must come before the table lookup: month 00 or 13 would index outside kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

FormKind formFor(const std::string& program) {
  if (program == "INVSETUP") return FormKind::kBilling;
  if (program == "MONSTART") return FormKind::kMonthEnd;
  for (const char* report :
       {"MONISSUE", "MONADVQT", "MONEMPTM", "MONACCTG", "MONACCRL", "MONLEDGR"})
    if (program == report) return FormKind::kOnOwn;
  return FormKind::kNone;
}

// The order of the fields is a contract with runOptionsFrom, which picks them by index, and with
// formNotice, which reads the run from field 0. A field added or moved here needs the same change
// there.
std::vector<FormField> makeForm(FormKind kind, const Defaults& d) {
  std::vector<FormField> f;
  switch (kind) {
    case FormKind::kNone:
      break;
    case FormKind::kBilling:
      f = {{"Jobs to bill (1 = all jobs, 2 = approved jobs)", 1, Check::kSelection, "1",
            "1 bills every job; 2 only the jobs in the approved-jobs list."},
           {"Invoice date (mmddyy)", 6, Check::kDate, d.today, "The date printed on the invoices."},
           {"Bill through date (mmddyy)", 6, Check::kDateOrBlank, d.today,
            "Entries up to this date are billed; blank = the invoice date."},
           {"Profit-posting period (mmyy)", 4, Check::kPeriod, d.period,
            "The month and year the profit postings of this run are reported in."}};
      break;
    case FormKind::kMonthEnd:
      // Both variants put one run field at index 0, so the later fields have the same indexes
      // either way. The fixed one holds M and the cursor skips it.
      if (d.midMonth)
        f = {{"Run (M = mid-month reports)", 1, Check::kMode, "M", "", true}};
      else
        f = {{"Run (E = end of month, M = mid-month reports)", 1, Check::kMode, "E",
              "E closes the month after the reports; M prints them and keeps the period open."}};
      f.insert(f.end(), {{"Print Employee Time Billing Status (Y/N)", 1, Check::kYesNo, "Y", ""},
                         {"Print Accounting by Job (Y/N)", 1, Check::kYesNo, "Y", ""},
                         {"Print Accruals by Job (Y/N)", 1, Check::kYesNo, "Y", ""},
                         {"Printer (P = this printer, 0-9 = network printer)", 1, Check::kPrinter,
                          "P", "A digit sends the reports to that network printer."}});
      break;
    case FormKind::kOnOwn:
      f = {{"Destination (S = screen, P = printer, 0-9 = network)", 1, Check::kDestination, "P",
            "S shows the report on the screen; a digit prints on that network printer."}};
      break;
  }
  // The three printer fields go last: from index 5 on the month-end form and from index 1 on the
  // report's own form.
  if (kind == FormKind::kMonthEnd || kind == FormKind::kOnOwn)
    for (auto& p : printerFields()) f.push_back(p);
  return f;
}

std::string formNotice(FormKind kind, const std::vector<FormField>& f, const Defaults& d) {
  // Seven characters is the length of mm-yyyy, which the substr calls below rely on.
  if (kind != FormKind::kMonthEnd || d.periodText.size() != 7 || f.empty()) return {};
  if (f[0].value == "M")
    return "Mid-month reports for " + d.periodText + ": the period stays open.";
  // While the run field is empty or holds another letter there is no run to describe.
  if (f[0].value != "E") return {};
  std::string notice = "Period to be closed: " + d.periodText;
  int month = number(d.periodText.substr(0, 2)), year = number(d.periodText.substr(3, 4));
  // Month 13 is accepted and rolls over like 12: 13-1991 is followed by 01-1992. A month such as
  // "x3" reads as -1, and the notice then leaves out the following month.
  if (month >= 1 && month <= 13 && year >= 0) {
    bool newYear = month >= 12;
    notice += " (the billing month then becomes " +
              zeroFilled(std::to_string(newYear ? 1 : month + 1), 2) + "-" +
              zeroFilled(std::to_string(newYear ? year + 1 : year), 4) + ")";
  }
  return notice + ".";
}

// The reason is written just when a field fails; on -1 it keeps its earlier text.
int firstInvalid(const std::vector<FormField>& fields, std::string& reason) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (const char* why = checkFailure(fields[i])) {
      reason = why;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The values must have passed firstInvalid: a period shorter than two characters would make substr
// throw, and a wrong length elsewhere would shift the text after it.
std::string runOptionsFrom(FormKind kind, const std::vector<FormField>& f) {
  switch (kind) {
    case FormKind::kNone:
      return {};
    case FormKind::kBilling: {
      const std::string& period = f[3].value;
      std::string year = period.substr(2, 2);
      // The year goes in twice, so period "0324" is written as "032424". A blank bill-through date
      // becomes six blanks, which keeps the period at offset 13 of the 19 characters.
      return f[0].value + f[1].value + padded(f[2].value, 6) + period.substr(0, 2) + year + year;
    }
    // Seven single characters and the 22 of printerOptions make 29.
    case FormKind::kMonthEnd:
      // 2-3: accounting and accruals for the combined month-end; 4-6 the normal one.
      return f[0].value + f[2].value + f[3].value + f[1].value + f[2].value + f[3].value +
             f[4].value + printerOptions(f, 5);
    case FormKind::kOnOwn:
      return f[0].value + printerOptions(f, 1);
  }
  return {};
}

}  // namespace koral::vorropts
