// Writing an invoice line into PBINVDET: which lines are written, the record's fields,
// and the merging of subtotal lines into an existing record of the same key.
#include <cmath>

#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"

namespace koral::invbuild {

namespace {

namespace d = rec::pbinvdet;

// True when the amount prints as something other than "0.00".
bool nonZero(double x) {
  const double a = std::fabs(x);
  if (a >= 0.01) return true;  // "0.01" at least
  if (a == 0) return false;
  // Only amounts between zero and a cent get here, and the rounding of amountText decides: 0.006
  // prints as "0.01" and counts, 0.001 does not.
  return amountText(a) != "0.00";
}

// Leaves the field blank for an amount that would print as "0.00", so no zero figure is ever
// stored.
void setAmount(KeyedFileRoutine& f, const rec::Field& field, double x) {
  f.setRight(field, nonZero(x) ? amountText(x) : "");
}

void fillRecord(Build& b, const Line& line) {
  KeyedFileRoutine& f = b.files->detail;
  f.blank();
  f.set(d::clientNo, b.job.clientNo);
  f.set(d::jobNo, b.job.jobNo);
  f.set(d::lineCategory, line.category);
  // Number 0 belongs to lines without a category of their own; their name and description fields
  // stay blank.
  if (line.number != 0) {
    f.set(d::lineCategoryName, line.name);
    f.set(d::lineDescription, line.description);
  }
  setAmount(f, d::lineHours, line.hours);
  setAmount(f, d::lineAmount, line.amount);
  setAmount(f, d::lineToDateHours, line.toDateHours);
  setAmount(f, d::lineToDateAmount, line.toDateAmount);
  setAmount(f, d::lineAmount2, line.amount2);
  // With an invoice format present, the code looked up by line number replaces the line's own
  // code.
  f.set(d::lineCode, b.job.format.present
                         ? std::string(1, printCode(b.job.format.file, line.number))
                         : line.code);
  f.set(d::lineAdvanceMark, line.advanceMark);
  f.set(d::lineClass, line.lineClass);
  // Any other length leaves the three date fields blank, though sortKeyFor still puts the invoice
  // date into a date sort key.
  if (line.date.size() == 6) {
    f.set(d::lineYear, line.date.substr(0, 2));
    f.set(d::lineMonth, line.date.substr(2, 2));
    f.set(d::lineDay, line.date.substr(4, 2));
  }
  f.set(d::lineType, line.type);
  f.set(d::invoiceNo, b.jobInvoiceText());
  f.set(d::previewMark, b.run.previewRun ? "Y" : "N");
  f.set(d::sortKey, sortKeyFor(b, line));
  f.set(d::combinedInvoiceFlag, b.job.clientCombined);
}

void addTo(KeyedFileRoutine& f, const rec::Field& field, double x) {
  setAmount(f, field, f.num(field) + x);
}

}  // namespace

std::string sortKeyFor(const Build& b, const Line& line) {
  std::string date = line.date.size() == 6 ? line.date : b.run.invoiceDate;
  return sortKeyOf(b.job.format.sortLetter, line.name, line.category, date);
}

void writeLine(Build& b, const Line& line) {
  // Hours to date are not tested, so a line carrying nothing else is not written.
  if (!nonZero(line.amount) && !nonZero(line.hours) && !nonZero(line.amount2) &&
      !nonZero(line.toDateAmount))
    return;
  fillRecord(b, line);
  KeyedFileRoutine& f = b.files->detail;
  if (line.type == "H") {
    // The lookup works in the same buffer, so the filled record is saved for the insert when no
    // match is found.
    std::string fresh = f.rec;
    if (f.op(opGetEqual) == 0) {
      addTo(f, d::lineAmount, line.amount);
      addTo(f, d::lineToDateAmount, line.toDateAmount);
      addTo(f, d::lineToDateHours, line.toDateHours);
      // Merged subtotals always add up their amounts and to-date figures, but current hours only
      // for entry type "1".
      if (b.cat.entryType == "1") addTo(f, d::lineHours, line.hours);
      f.op(opUpdate);
      return;
    }
    f.rec = fresh;
  }
  f.op(opInsert);
}

}  // namespace koral::invbuild
