// Categories of a job's walk: the lookup through group headings, the subtotal line at
// the category's summary record or at its close, and the category close.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"

namespace koral::invbuild {

namespace {

namespace bc = rec::billcat;
namespace sm = rec::pbmaster::summary;

// The bounds are inclusive and summaryMet relies on them: it subtracts the code from 997 to index
// taxToDate, so 997 gives 0 and 980 gives 17. Widening the range needs a larger array there.
bool isTaxCategory(const std::string& code) {
  double n = val(code);
  return n >= 980 && n <= 997;
}

// The ranges are tested in order, so a code lying in two of them takes the earlier class. An empty
// result means the code is in none.
std::string classByRange(const Build& b, const std::string& code) {
  if (inRange(code, b.ctl.timeLow, b.ctl.timeHigh)) return "T";
  if (inRange(code, b.ctl.secondLow, b.ctl.secondHigh)) return "M";
  if (inRange(code, b.ctl.thirdLow, b.ctl.thirdHigh)) return "P";
  return "";
}

// Second amounts count in the subtotal only when they are not shown elsewhere.
double shownSecondAmounts(const Build& b) {
  // With charges of 100 and second amounts of 25, the subtotal is 125, or 100 when the 25 is shown
  // apart.
  bool apart = b.job.clientSecondAmount == "S" || b.job.format.secondColumn;
  return apart ? 0 : b.cat.secondAmounts;
}

void writeSubtotal(Build& b, const std::string& lineClass, double hours, double toDateAmount,
                   double toDateHours) {
  const CategoryTotals& c = b.cat;
  double amount = c.charges + shownSecondAmounts(b);
  // A time category without charges still gets its line when the caller passes hours, so no-charge
  // time stays visible.
  if (lineClass == "T" && c.charges == 0 && hours == 0) return;
  Line line;
  line.category = b.category.lineCode;
  line.number = static_cast<int>(val(b.category.lineCode));
  line.name = b.category.name;
  line.type = "H";
  line.lineClass = lineClass;
  line.hours = hours;
  line.amount = amount;
  line.toDateHours = toDateHours;
  line.toDateAmount = toDateAmount;
  line.code = "7";
  writeLine(b, line);
}

void addToDateToJob(Build& b) {
  JobTotals& t = b.jobTotals;
  t.toDateAmount += b.cat.toDateAmount;
  t.toDateHours += b.cat.toDateHours;
  // The range test uses the category's own code, not lineCode, which differs under a group
  // heading.
  if (inRange(b.category.code, b.ctl.timeLow, b.ctl.timeHigh)) {
    t.timeToDateAmount += b.cat.toDateAmount;
    t.timeToDateHours += b.cat.toDateHours;
  }
}

void recordBalances(Build& b) {
  const CategoryTotals& c = b.cat;
  // Without a closed entry or a summary record met in the walk there is no balance to store, and
  // no summary is written.
  if (!c.balancesChanged && !c.summaryMet) return;
  SummaryValues v;
  v.balanceHours = c.balanceHours;
  v.balanceAmount = c.balanceAmount;
  writeSummary(b, b.category.code, v);
}

void finishCategory(Build& b) {
  // This resets the totals that closeCategory holds by reference, so it has to be its last step.
  b.cat = CategoryTotals{};
  b.categoryOpen = false;
}

}  // namespace

void lookUpCategory(Build& b, const std::string& code) {
  KeyedFileRoutine& f = b.files->billcat;
  Category& c = b.category;
  c = Category{};
  c.code = code;
  c.lineCode = code;
  f.blank();
  f.set(bc::categoryCode, code);
  bool found = f.op(opGetEqual) == 0;
  // A name starting with an asterisk marks a group heading. The buffer is then reloaded with the
  // group's first category, so name, accounts and tax flags come from that category, while code
  // keeps the heading and lineCode takes the member.
  if (found && f.get(bc::categoryName).rfind('*', 0) == 0) {
    auto first = b.tables.groupFirst.find(static_cast<int>(val(code)));
    if (first == b.tables.groupFirst.end() || first->second.empty())
      raiseError(90, "group heading " + code + " has no category");
    f.blank();
    f.set(bc::categoryCode, first->second);
    if (f.op(opGetEqual) != 0) raiseError(90, "category " + first->second + " not in BILLCAT");
    c.lineCode = first->second;
  }
  // An unknown code is no error: the buffer is blanked so that the fields below read as blank.
  if (!found) f.blank();
  c.name = f.get(bc::categoryName);
  c.incomeAccount = f.get(bc::categoryIncomeAccount);
  c.incomeAccount2 = f.get(bc::categoryIncomeAccount2);
  c.defaultPostingCode = f.get(bc::defaultPostingCode);
  c.taxFlags = f.get(bc::categoryTaxFlags);
  c.taxFlags2 = f.get(bc::categoryTaxFlags2);
  b.cat = CategoryTotals{};
  b.categoryOpen = true;
}

void summaryMet(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  CategoryTotals& c = b.cat;
  if (isTaxCategory(b.category.code)) {
    // Earlier tax counts only when the categories met so far have billed something to date, so the
    // result depends on the order of the walk. Code 995 fills index 2.
    if (b.jobTotals.toDateAmount != 0) {
      double billed = m.num(sm::billedToDate);
      b.jobTotals.taxToDate[static_cast<size_t>(997 - static_cast<int>(val(b.category.code)))] =
          billed;
      b.jobTotals.toDateAmount += billed;
    }
    c.summaryMet = true;
    return;
  }
  // A second summary record in the same category is ignored; otherwise its to-date values would
  // enter the job totals twice.
  if (c.summaryMet) return;
  c.summaryMet = true;
  c.toDateHours = m.num(sm::hoursToDate);
  c.toDateCost = m.num(sm::costToDate);
  c.toDateAmount = m.num(sm::billedToDate);
  addToDateToJob(b);
  // Only the line is withheld here; the to-date values are already in the job totals.
  if (c.charges == 0 && c.hours == 0 && c.noChargeHours == 0 && !b.job.emptyCategoryLines) return;
  if (b.job.summaryInvoice) return;
  // The record does not yet hold this run's charges, so they are added: 100 now and 400 to date
  // show as 500.
  double shown = c.charges + shownSecondAmounts(b);
  writeSubtotal(b, classByRange(b, b.category.lineCode), c.hours, shown + c.toDateAmount,
                c.hours + c.toDateHours);
}

void closeCategory(Build& b) {
  CategoryTotals& c = b.cat;
  b.estimates->finishCategory(b);
  // While the job has neither charges nor hours, no invoice values are stored for the category.
  // The to-date values are added only if summaryMet has not done so.
  if (b.jobTotals.charges == 0 && b.jobTotals.hours == 0) {
    if (!c.summaryMet) addToDateToJob(b);
    recordBalances(b);
    return finishCategory(b);
  }
  bool nothing = c.charges == 0 && c.hours == 0 && c.secondAmounts == 0;
  if (isTaxCategory(b.category.code) || b.category.code == b.ctl.advanceCategory || nothing) {
    // Balances of closed entries are kept even when the category has no line.
    if (!isTaxCategory(b.category.code)) recordBalances(b);
    return finishCategory(b);
  }
  // Kept before no-charge hours are added, so that a category with nothing but no-charge time can
  // be told apart below and gets its balances only.
  double billedHours = c.hours;
  c.hours += c.noChargeHours;
  c.cost += c.noChargeCost;
  SummaryValues v;
  v.invoice = true;
  v.amount = c.charges + c.secondAmounts;
  v.hours = c.hours;
  v.cost = c.cost;
  v.balanceHours = c.balanceHours;
  v.balanceAmount = c.balanceAmount;
  // summaryMet has already dealt with the subtotal line and the to-date totals, so only the
  // summary record remains.
  if (c.summaryMet) {
    writeSummary(b, b.category.code, v);
    return finishCategory(b);
  }
  if (billedHours + c.charges + c.secondAmounts == 0) {
    recordBalances(b);
    return finishCategory(b);
  }
  SummaryToDate after = writeSummary(b, b.category.code, v);
  if (!b.job.summaryInvoice) {
    std::string lineClass =
        c.lastClass.empty() ? classByRange(b, b.category.lineCode) : c.lastClass;
    // The returned totals include this invoice. With 500 returned and 100 billed now, 400 is the
    // prior amount, to which only the amounts shown in the subtotal are added back.
    double priorAmount = after.amount - v.amount;
    writeSubtotal(b, lineClass, c.hours + c.estimateHours,
                  priorAmount + c.charges + shownSecondAmounts(b), after.hours);
  }
  // The job's to-date totals exclude this invoice, as they do when summaryMet reads them from the
  // record.
  c.toDateAmount = after.amount - v.amount;
  c.toDateHours = after.hours - v.hours;
  addToDateToJob(b);
  finishCategory(b);
}

}  // namespace koral::invbuild
