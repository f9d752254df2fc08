// The rules of one master record: the common rules of time, cost and purchase entries,
// closing, billing, retainers; and what each adds to the category and job totals.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"

namespace koral::invbuild {

namespace {

namespace pm = rec::pbmaster;

// The fields of an entry of type 1, 2 or 3 that the rules read.
struct EntryFields {
  const rec::Field *year, *month, *day, *description, *amount, *postingCode, *incomeAccount;
  // These stay null for time entries, whose period is taken from the entry date; test the type
  // before using them.
  const rec::Field *periodYear = nullptr, *periodMonth = nullptr;
};

// Any type other than 1 or 2 gets the purchase fields, so callers pass only 1, 2 or 3, as
// applyEntryRule ensures.
EntryFields fieldsOf(char type) {
  if (type == '1') {
    namespace t = pm::time;
    return {&t::entryYear, &t::entryMonth,  &t::entryDay,     &t::description,
            &t::amount,    &t::postingCode, &t::incomeAccount};
  }
  if (type == '2') {
    namespace c = pm::cost;
    return {&c::entryYear,   &c::entryMonth,    &c::entryDay,   &c::description, &c::amount,
            &c::postingCode, &c::incomeAccount, &c::periodYear, &c::periodMonth};
  }
  namespace u = pm::purchase;
  return {&u::entryYear,   &u::entryMonth,    &u::entryDay,   &u::description, &u::amount,
          &u::postingCode, &u::incomeAccount, &u::periodYear, &u::periodMonth};
}

// Status and amounts are copies taken when the record is read, while date() reads the record each
// time. The rules can therefore set the billing status to D and still test the old status, but a
// rule that blanks the amount in the record must also zero the copy.
struct Entry {
  Build& b;
  KeyedFileRoutine& m;
  char type;
  EntryFields f;
  bool actual;
  std::string status;
  double amount, amount2 = 0, hours = 0, cost = 0;
  std::string date() const { return m.get(*f.year) + m.get(*f.month) + m.get(*f.day); }
};

Entry entryOf(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  char type = m.get(pm::recordType)[0];
  // The amount starts at 0 because its field depends on the type and is read through the field
  // table on the next line.
  Entry e{b, m, type, fieldsOf(type), m.get(pm::quoteFlag) != "Q", m.get(pm::billingStatus), 0};
  e.amount = m.num(*e.f.amount);
  if (type == '1') {
    e.hours = m.num(pm::time::hours);
    e.cost = m.num(pm::time::cost);
  }
  if (type == '3') e.amount2 = m.num(pm::purchase::amount2);
  return e;
}

std::string hoursText(double hours) { return amountText(hours); }

// Time entries: the entry's code with amount and hours, then the cost under "500".
void profitOfTime(Entry& e, const std::string& amount) {
  std::string code = e.m.get(pm::time::postingCode);
  postProfit(e.b, code, amount, hoursText(e.hours));
  // The cost is posted only beside a real posting code, and not for estimates, whose cost has not
  // been incurred.
  if (!isBlank(code) && code != "000" && e.actual) postProfit(e.b, "500", amountText(e.cost), "");
}

void profitOfPurchase(Entry& e, bool withSecond) {
  postProfit(e.b, e.m.get(pm::purchase::postingCode), amountText(e.amount), "");
  if (withSecond && e.amount2 != 0)
    postProfit(e.b, e.m.get(pm::purchase::postingCode2), amountText(e.amount2), "");
}

void addToTaxBases(Build& b, double amount, const std::string& categoryFlags) {
  for (int n = 0; n < kJurisdictions; ++n) {
    size_t i = static_cast<size_t>(n);
    auto yes = [&](const std::string& flags) { return i < flags.size() && flags[i] == 'Y'; };
    // All three flag strings need a Y at the same position, and a string that is too short counts
    // as no. With YN for the category and YY for client and job, only the first tax base receives
    // the amount.
    if (yes(categoryFlags) && yes(b.job.clientTaxFlags) && yes(b.job.jobTaxFlags))
      b.jobTotals.taxBase[i] += amount;
  }
}

// Closed without an invoice line, with the billing-list reason.
void closeEntry(Entry& e, const std::string& reason) {
  Build& b = e.b;
  e.m.set(pm::billingStatus, "D");
  e.m.set(*e.f.incomeAccount, b.category.incomeAccount);
  // A closed estimate is taken into the work list by the next run like a billed one: its
  // description is blanked as billing blanks it, so that its applied amounts read 0.
  if (!e.actual) e.m.set(*e.f.description, "");
  if (e.type == '1') {
    // The amount is passed empty because nothing is charged; the hours and the cost are still
    // posted.
    profitOfTime(e, "");
    b.cat.balanceHours += e.hours;
  } else if (e.type == '2') {
    postProfit(b, e.m.get(pm::cost::postingCode), amountText(e.amount), "");
    // The ledger posting is made only when a close-out account is set up; the profit posting above
    // does not depend on it.
    if (!isBlank(b.ctl.costCloseOut))
      postGl(b, b.ctl.costCloseOut, b.category.incomeAccount, e.amount, "");
  } else {
    // Only the first amount of a closed purchase goes to profit, so the second posting code is
    // cleared in the record and profitOfPurchase is told to leave it out.
    e.m.set(pm::purchase::postingCode2, "");
    profitOfPurchase(e, false);
    if (!isBlank(b.ctl.purchaseCloseOut))
      postGl(b, b.ctl.purchaseCloseOut, b.category.incomeAccount, e.amount, "");
    b.cat.balanceHours += e.amount2;
  }
  b.cat.balanceAmount += e.amount;
  // Makes recordBalances write the summary even if the category has no charges.
  b.cat.balancesChanged = true;
  // Counts as a change for endOfRunUpdates, which would otherwise delete the working files
  // although entries were closed.
  b.jobsFound = true;
  addBillingList(b, reason);
}

// Time entries of the cost-only range: closed, their amount blanked for good.
void closeCostOnly(Entry& e) {
  e.m.set(pm::time::amount, "");
  e.m.set(pm::billingStatus, "D");
  e.m.set(pm::time::incomeAccount, e.b.category.incomeAccount);
  // The copy has to follow the blanked field. Unlike closeEntry, this path adds nothing to the
  // category balances.
  e.amount = 0;
  profitOfTime(e, "");
  e.b.jobsFound = true;
  addBillingList(e.b, "S");
}

void writeEntryLine(Entry& e) {
  Build& b = e.b;
  const JobValues& j = b.job;
  // Each type has its own switch for entry lines. Without a line the totals are unaffected, since
  // billEntry has already added them.
  bool wanted = e.type == '1' ? j.timeLines : e.type == '2' ? j.costLines : j.purchaseLines;
  if (!wanted) return;
  Line line;
  line.category = b.category.lineCode;
  line.number = static_cast<int>(val(b.category.lineCode));
  line.name = b.category.name;
  line.description = lineDescriptionOf(e.m.get(*e.f.description));
  line.type = "T";
  line.lineClass = e.type == '1' ? "T" : e.type == '2' ? "M" : "P";
  line.date = b.lineDate;
  line.code = "7";
  line.amount = e.amount;
  if (e.type == '1') line.hours = e.hours;
  if (e.type == '3') {
    // With amounts of 100 and 25, the line shows both in two columns if the format has a second
    // column. Otherwise it shows 125, or 100 for a client set to S, whose 25 is collected in the
    // job's second amounts by billEntry.
    if (j.format.secondColumn)
      line.amount2 = e.amount2;
    else if (j.clientSecondAmount != "S")
      line.amount = e.amount + e.amount2;
  }
  // closeCategory gives the subtotal the class of the last entry line and falls back on the code
  // ranges only when this is empty.
  b.cat.lastClass = line.lineClass;
  writeLine(b, line);
}

void takeDiscount(Entry& e) {
  KeyedFileRoutine& m = e.m;
  double percent = m.num(pm::purchase::discountPercent);
  if (percent == 0) return;
  std::string date = m.get(pm::purchase::discountYear) + m.get(pm::purchase::discountMonth) +
                     m.get(pm::purchase::discountDay);
  double discount = paymentDiscount(percent, e.amount);
  e.b.jobTotals.discountPercent = m.get(pm::purchase::discountPercent);
  InvoiceNumbering& n = e.b.numbering;
  // The latest discount date wins. The century is added before comparing, because with two-digit
  // years 99 would sort after 00.
  if (withCentury(date) > withCentury(n.discountDate)) return;
  // Discounts of the same date add up and a later date starts afresh: 10 and 5 on one date make
  // 15, and then 8 on a later date leaves 8.
  if (date == n.discountDate) {
    e.b.jobTotals.discountTotal += discount;
  } else {
    n.discountDate = date;
    e.b.jobTotals.discountTotal = discount;
  }
}

void billEntry(Entry& e) {
  Build& b = e.b;
  CategoryTotals& c = b.cat;
  JobTotals& t = b.jobTotals;
  b.lineDate = e.date();
  // Added before the cost-only test, so that entries closed by that rule still count in the
  // category cost. For costs and purchases the amount is itself the cost; estimates add none.
  if (e.actual) c.cost += e.type == '1' ? e.cost : e.amount;
  if (e.type == '1') {
    // Cost-only time leaves here, before any hours, charges or ledger postings are added.
    if (inRange(b.category.code, b.ctl.costOnlyLow, b.ctl.costOnlyHigh)) {
      closeCostOnly(e);
      return;
    }
    (e.actual ? c.hours : c.estimateHours) += e.hours;
  }
  std::string invoice = b.jobInvoiceText();
  // An estimate entry is credited to the estimate account.
  const std::string& credit = e.actual ? b.category.incomeAccount : b.ctl.estimateAccount;
  // The second amount has its own income account for actual entries, but an estimate credits both
  // amounts to the one estimate account.
  const std::string& credit2 = e.actual ? b.category.incomeAccount2 : b.ctl.estimateAccount;
  postGl(b, b.ctl.receivable, credit, e.amount, invoice);
  if (e.type == '3' && e.amount2 != 0) postGl(b, b.ctl.receivable, credit2, e.amount2, invoice);
  if (e.type == '3') takeDiscount(e);
  if (e.type == '1') profitOfTime(e, amountText(e.amount));
  if (e.type == '2') postProfit(b, e.m.get(pm::cost::postingCode), amountText(e.amount), "");
  if (e.type == '3') profitOfPurchase(e, true);
  if (e.type != '1' && e.actual)
    addPayablesXref(b, e.m.get(pm::cost::vendorNo), e.m.get(pm::cost::vendorInvoiceNo), e.amount);
  b.jobsFound = true;
  t.hasLines = true;
  // The category keeps the two amounts apart while the job total takes both: 100 and 25 give
  // category charges of 100, second amounts of 25 and job charges of 125. The subtotal rules in
  // the category close depend on this split.
  c.charges += e.amount;
  addToTaxBases(b, e.amount, b.category.taxFlags);
  if (e.type == '3' && e.amount2 != 0) {
    // The second amount is taxed by the category's second set of flags, so it can be taxable where
    // the first is not.
    addToTaxBases(b, e.amount2, b.category.taxFlags2);
    c.secondAmounts += e.amount2;
    // Collected for the job only when the lines leave it out, that is for a client set to S
    // without a second column.
    if (b.job.clientSecondAmount == "S" && !b.job.format.secondColumn) t.secondAmounts += e.amount2;
  }
  e.m.set(pm::billingStatus, "D");
  e.m.set(pm::invoiceNo, invoice);
  // Purchases already received both income accounts in markTaken. For time and cost the account
  // credited is stored, which for an estimate is the estimate account.
  if (e.type != '3') e.m.set(*e.f.incomeAccount, credit);
  t.charges += e.amount + e.amount2;
  t.hours += e.hours;
  // A summary invoice has all its totals and postings by now; it goes without the time split and
  // the entry lines.
  if (b.job.summaryInvoice) return;
  if (e.type == '1') {
    t.timeCharges += e.amount;
    t.timeHours += e.hours;
  }
  writeEntryLine(e);
}

// Step 7 of the common rules: prior status, posting period, early-period flag.
void markTaken(Entry& e) {
  Build& b = e.b;
  e.m.set(pm::priorStatus, e.status);
  e.m.set(pm::postYear, b.run.billingYear);
  e.m.set(pm::postMonth, b.run.billingMonth);
  // The flag matters only when the run bills ahead of the control period. With control at May and
  // billing at June, a May time entry gets Y and a June one gets blank, while costs and purchases
  // get Y regardless of their date.
  if (b.run.billingPeriod > b.run.controlPeriod) {
    bool early = true;
    if (e.type == '1')
      early = fullPeriodNumber(e.m.get(*e.f.year), e.m.get(*e.f.month)) <= b.run.controlPeriod;
    e.m.set(pm::earlyPeriodFlag, early ? "Y" : "");
  }
  if (e.type == '3') {
    e.m.set(pm::purchase::incomeAccount, b.category.incomeAccount);
    e.m.set(pm::purchase::incomeAccount2, b.category.incomeAccount2);
  }
}

bool outsideRun(const Entry& e) {
  const RunValues& r = e.b.run;
  // Both tests must pass: the entry date against the bill-through date, and the period against the
  // billing period. Costs and purchases carry a period of their own, which may differ from the
  // entry date.
  if (afterBillThrough(r, e.date())) return true;
  int period = e.type == '1'
                   ? fullPeriodNumber(e.m.get(*e.f.year), e.m.get(*e.f.month))
                   : fullPeriodNumber(e.m.get(*e.f.periodYear), e.m.get(*e.f.periodMonth));
  return period > r.billingPeriod;
}

std::string closeReason(const Build& b) { return b.job.state == "S" ? "V" : "C"; }

// An "A" entry that finds nothing to apply to: closed at final billing, else left.
bool closeUnapplied(Entry& e) {
  Build& b = e.b;
  if (!b.job.finalBilling) return false;
  // The close-out code must be in the record before closeEntry, which reads the posting code from
  // there. Time entries keep their own code.
  if (e.type == '2') e.m.set(pm::cost::postingCode, b.ctl.costCloseOutCode);
  if (e.type == '3') e.m.set(pm::purchase::postingCode, b.ctl.purchaseCloseOutCode);
  // An unapplied entry still counts in the applied totals, with both its amounts.
  b.cat.appliedAmount += e.amount + e.amount2;
  b.cat.appliedHours += e.hours;
  b.cat.appliedCost += e.type == '1' ? e.cost : e.amount;
  closeEntry(e, "F");
  return true;
}

bool entryRule(Build& b) {
  Entry e = entryOf(b);
  const std::string& s = e.status;
  if (b.job.advanceDue) return false;
  if (e.type == '1' && s == "H") return false;
  // An estimate billed before goes to the estimate work list (which takes it out).
  if (!e.actual && s == "D") {
    b.estimates->takeEstimate(b);
    return false;
  }
  if (s == "D") return false;
  if (outsideRun(e)) return false;
  // Set for entries that count as changed even if no later rule handles them: close-outs when
  // these are processed, and no-charge entries at final billing.
  bool forced = false;
  if (s == "C") {
    if (!b.job.closeOutProcessed) return false;
    forced = true;
  }
  if (s == "N") {
    if (!b.job.noChargeProcessed) return false;
    forced = b.job.finalBilling;
  }
  if (forced) b.jobsFound = true;
  // The tests above have let the entry into the run, so from here on its record is changed.
  markTaken(e);
  // In a job of state S only close-out entries go further, and closeReason gives them V instead of
  // C.
  if (b.job.state == "S" && s != "C") return false;
  // Comes before the status rules, so for such a client a time entry of zero amount is closed as
  // no-charge whatever its status, even B.
  if (e.type == '1' && b.job.clientNoCharge == "N" && (s == "N" || e.amount == 0)) {
    closeEntry(e, "N");
    return true;
  }
  if (s == "A") {
    // An actual entry is first offered to the estimates of the work list; only if that fails can
    // final billing close it.
    if (b.estimates->applyActual(b)) return true;
    return closeUnapplied(e) || forced;
  }
  if (s == "C") {
    closeEntry(e, closeReason(b));
    return true;
  }
  if (s == "B") {
    billEntry(e);
    // An actual entry always reports true. For an estimate the result is the reverse of what the
    // work list answers.
    return e.actual || !b.estimates->takeBilledEstimate(b);
  }
  // For this client no-charge time is billed at zero, so its hours can appear on the invoice
  // without an amount.
  if (s == "N" && e.type == '1' && b.job.clientNoCharge == "Y") {
    e.m.set(pm::time::amount, "");
    e.amount = 0;
    billEntry(e);
    return e.actual || !b.estimates->takeBilledEstimate(b);
  }
  return forced;
}

// Type 4: billed once inside its period.
bool retainerRule(Build& b) {
  namespace r = pm::retainer;
  KeyedFileRoutine& m = b.files->master;
  // The retainer's periods hold four-digit years; the bill-through date is widened.
  const std::string day = b.run.billThroughDate.substr(4, 2);
  // Both bounds borrow the day of the bill-through date, so in effect only year and month decide.
  // With June 15, a period from June to August starts on June 15 and is open, while one ending in
  // May ends on May 15 and is over.
  auto bound = [&](const rec::Field& year, const rec::Field& month) {
    return fullYear(m.get(year)) + m.get(month) + day;
  };
  const std::string through = withCentury(b.run.billThroughDate);
  if (through < bound(r::fromYear, r::fromMonth) || through > bound(r::toYear, r::toMonth))
    return false;
  // The billed flag set below makes sure that a later run does not bill the retainer again.
  if (b.job.state == "S" || m.get(r::billedFlag) == "Y") return false;
  double amount = m.num(r::amount);
  std::string invoice = b.jobInvoiceText();
  postGl(b, b.ctl.receivable, b.category.incomeAccount, amount, invoice);
  postProfit(b, "", amountText(amount), "");
  // No entry line is written and lastClass is not set, so if no other entry sets it, the subtotal
  // takes its class from the code ranges.
  b.cat.charges += amount;
  addToTaxBases(b, amount, b.category.taxFlags);
  b.jobTotals.charges += amount;
  b.jobTotals.hasLines = true;
  b.jobsFound = true;
  m.set(r::billedFlag, "Y");
  m.set(pm::invoiceNo, invoice);
  m.set(r::incomeAccount, b.category.incomeAccount);
  // A retainer has no entry date to compare, so billing ahead of the control period is enough to
  // set the flag.
  if (b.run.billingPeriod > b.run.controlPeriod) m.set(pm::earlyPeriodFlag, "Y");
  // The retainer's own entry line would carry no amount and is never written.
  return true;
}

}  // namespace

bool applyEntryRule(Build& b, bool& deleteRecord) {
  KeyedFileRoutine& m = b.files->master;
  // Entries that leave the master (estimates, advances) are taken out by their lists.
  deleteRecord = false;
  std::string type = m.get(pm::recordType);
  if (type == "1" || type == "2" || type == "3") {
    // Set only for types 1 to 3, so it keeps the last entry type while other records pass.
    b.cat.entryType = type;
    return entryRule(b);
  }
  if (type == "4") return retainerRule(b);
  if (type == "5") return b.advances->billAdvance(b);
  if (type == "6") {
    // Summaries of estimates and of the advance category stay out of the to-date totals. The
    // result is false because summaryMet only reads the record; closeCategory stores the new
    // values through writeSummary.
    if (m.get(pm::quoteFlag) != "Q" && m.get(pm::categoryCode) != b.ctl.advanceCategory)
      summaryMet(b);
  }
  return false;
}

}  // namespace koral::invbuild
