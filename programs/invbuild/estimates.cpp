// Estimates in the build: estimate entries taken out of the master into the work list
// (billed ones merged), "A" entries applied against them, the list written back at
// category close (with the write-off of what is left at final billing); and the job's
// invoice format.
#include "programs/invbuild/estimates.h"

#include <cmath>

#include "common/fileservices.h"
#include "common/numbers.h"
#include "programs/invbuild/estimate_list.h"
#include "programs/invbuild/invbuild.h"

namespace koral::invbuild {

namespace {

namespace pm = rec::pbmaster;

// The offset and width come from the record layout, so r must reach at least to f.offset; substr
// throws when it is shorter.
std::string fieldOf(const std::string& r, const rec::Field& f) {
  return r.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
}
// Blank bytes count as 0, and text that starts with digits yields those digits: a description of
// "150 prints" read as an amount gives 150.
double numOf(const std::string& r, const rec::Field& f) { return val(fieldOf(r, f)); }

// Overwrites exactly the field's width, so the record keeps its length and the fields after it
// stay in place. Text that is too long loses its front when right-aligned and its end otherwise.
// The cut comes before the padding, because w - text.size() would wrap around for a longer text.
void putField(std::string& r, const rec::Field& f, std::string text, bool right) {
  size_t w = static_cast<size_t>(f.width);
  if (text.size() > w) text = right ? text.substr(text.size() - w) : text.substr(0, w);
  if (right) text.insert(0, w - text.size(), ' ');
  text.resize(w, ' ');
  r.replace(static_cast<size_t>(f.offset), w, text);
}
void putAmount(std::string& r, const rec::Field& f, double x) {
  putField(r, f, amountText(x), true);
}

// The amounts of an estimate entry and what is applied of them.
struct EstimateAmounts {
  // The second pair is filled for type 3 only and stays 0 for the others, so left() works for
  // every type.
  double amount = 0, amount2 = 0, applied = 0, applied2 = 0;
  // Rounded to cents so that binary fractions leave no tiny remainder: 100.00 with 60.00 applied
  // gives 40.00, and a used-up entry gives 0 and not a sliver that would be written off.
  double left() const { return std::round((amount + amount2 - applied - applied2) * 100) / 100; }
};

// Type 3 takes its first amount and first applied amount through the cost fields, so the cost and
// purchase layouts must agree at those places.
EstimateAmounts amountsOf(const std::string& r) {
  EstimateAmounts a;
  char type = r[11];
  if (type == '1') {
    a.amount = numOf(r, pm::time::amount);
    a.applied = numOf(r, pm::time::appliedAmount);
  } else {
    a.amount = numOf(r, pm::cost::amount);
    a.applied = numOf(r, pm::cost::appliedAmount);
    if (type == '3') {
      a.amount2 = numOf(r, pm::purchase::amount2);
      a.applied2 = numOf(r, pm::purchase::appliedAmount2);
    }
  }
  return a;
}

// Returned at full width with its padding, so a blank reference compares equal to five spaces and
// not to an empty string.
std::string referenceOf(const std::string& r) { return fieldOf(r, pm::cost::estimateRef); }

// Holds the estimates of one category between the walk and the category close. list_.rec is the
// buffer of the list's current entry: methods position the list, edit that buffer and store it
// with opUpdate, so another list call in between would lose the edit. The constructor opens the
// list and close() ends it.
class WorkListEstimates : public EstimateList {
 public:
  explicit WorkListEstimates(const std::string& spillPath) : list_(spillPath) { list_.op(opOpen); }
  bool takeEstimate(Build& b) override;
  bool takeBilledEstimate(Build& b) override;
  bool applyActual(Build& b) override;
  void finishCategory(Build& b) override;
  void close() override { list_.op(opClose); }

 private:
  // The current master entry leaves the master (in a preview run too, so that writing
  // the list back does not double it).
  std::string takeOut(Build& b);
  bool mergeTime(const std::string& entry);
  bool mergeByReference(const std::string& entry);
  bool applyTime(const std::string& entry);
  bool applyByReference(const std::string& entry, bool blankReference);
  void markApplied(Build& b);
  void writeOff(Build& b);

  EstimateWorkList list_;
};

// The record is copied before the delete, and from then on the returned text is what carries the
// entry until finishCategory inserts it again.
std::string WorkListEstimates::takeOut(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  std::string entry = m.rec;
  if (m.op(opDelete) != 0) raiseError(90, "estimate entry could not be taken out");
  b.jobsFound = true;
  return entry;
}

bool WorkListEstimates::takeEstimate(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  // Any other status leaves the entry in the master. Entries taken here are appended without
  // merging, so each keeps its own amounts and its place in the list order.
  if (m.get(pm::billingStatus) != "D") return false;
  list_.rec = takeOut(b);
  list_.op(opInsert);
  return true;
}

bool WorkListEstimates::mergeTime(const std::string& entry) {
  if (list_.op(opGetFirst) != 0) return false;
  std::string& r = list_.rec;
  putField(r, pm::time::hours,
           amountText(numOf(r, pm::time::hours) + numOf(entry, pm::time::hours)), false);
  putAmount(r, pm::time::amount, numOf(r, pm::time::amount) + numOf(entry, pm::time::amount));
  list_.op(opUpdate);
  return true;
}

// Type and reference must both match; the first match takes the sum and keeps its own applied
// amounts. AAA 100.00 and AAA 25.00 become 125.00, while BBB stays apart.
bool WorkListEstimates::mergeByReference(const std::string& entry) {
  for (int s = list_.op(opGetFirst); s == 0; s = list_.op(opGetNext)) {
    std::string& r = list_.rec;
    if (r[11] != entry[11] || referenceOf(r) != referenceOf(entry)) continue;
    putAmount(r, pm::cost::amount, numOf(r, pm::cost::amount) + numOf(entry, pm::cost::amount));
    if (entry[11] == '3')
      putAmount(r, pm::purchase::amount2,
                numOf(r, pm::purchase::amount2) + numOf(entry, pm::purchase::amount2));
    list_.op(opUpdate);
    return true;
  }
  return false;
}

bool WorkListEstimates::takeBilledEstimate(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  char type = m.get(pm::recordType)[0];
  const rec::Field& description = type == '1' ? pm::time::description : pm::cost::description;
  // In an estimate on the list the description's bytes hold the applied amounts, so leftover text
  // could read as already applied. It is blanked before takeOut, which copies the record as it
  // stands.
  m.set(description, "");
  std::string entry = takeOut(b);
  CategoryTotals& c = b.cat;
  // The estimate lowers the category balances, and markApplied raises them again by what is
  // applied. For type 3 balanceHours carries the second amount, not hours.
  if (type == '3') {
    c.balanceAmount -= numOf(entry, pm::purchase::amount);
    c.balanceHours -= numOf(entry, pm::purchase::amount2);
  } else {
    c.balanceAmount -= numOf(entry, type == '1' ? pm::time::amount : pm::cost::amount);
    if (type == '1') c.balanceHours -= numOf(entry, pm::time::hours);
  }
  c.balancesChanged = true;
  bool merged = type == '1' ? mergeTime(entry) : mergeByReference(entry);
  if (!merged) {
    list_.rec = entry;
    list_.op(opInsert);
  }
  return true;
}

bool WorkListEstimates::applyTime(const std::string& entry) {
  if (list_.op(opGetFirst) != 0) return false;
  std::string& r = list_.rec;
  double sum = numOf(r, pm::time::appliedAmount) + numOf(entry, pm::time::amount);
  // Tested in whole cents and before anything is written, so a refused entry leaves the estimate
  // unchanged. With 100.00 estimated and 60.00 applied, 40.00 fits exactly and 50.00 does not.
  // Hours are added without a limit of their own.
  if (std::round((numOf(r, pm::time::amount) - sum) * 100) < 0) return false;
  putAmount(r, pm::time::appliedAmount, sum);
  putField(r, pm::time::appliedHours,
           amountText(numOf(r, pm::time::appliedHours) + numOf(entry, pm::time::hours)), true);
  list_.op(opUpdate);
  return true;
}

// Types 2 and 3: the first entry of the reference (or, with blankReference, of a blank
// reference) that has enough left. False when the last one met had too little.
bool WorkListEstimates::applyByReference(const std::string& entry, bool blankReference) {
  std::string wanted = blankReference ? std::string(5, ' ') : referenceOf(entry);
  EstimateAmounts actual = amountsOf(entry);
  // For type 3 the two amounts are tested as one sum. An estimate of 100.00 and 50.00 accepts an
  // actual of 60.00 and 80.00, since 140.00 is within 150.00, although the second part exceeds its
  // own amount.
  double need = actual.amount + actual.amount2;
  for (int s = list_.op(opGetFirst); s == 0; s = list_.op(opGetNext)) {
    std::string& r = list_.rec;
    if (r[11] != entry[11] || referenceOf(r) != wanted) continue;
    EstimateAmounts a = amountsOf(r);
    // Too little left here does not end the search; a later entry with the same reference may
    // still have room. Of ten estimates of 10.00 followed by two of 100.00, an actual of 80.00
    // goes to the eleventh.
    if (std::round((a.left() - need) * 100) < 0) continue;
    putAmount(r, pm::cost::appliedAmount, a.applied + actual.amount);
    if (entry[11] == '3') putAmount(r, pm::purchase::appliedAmount2, a.applied2 + actual.amount2);
    list_.op(opUpdate);
    return true;
  }
  return false;
}

// Moves the list's position and overwrites list.rec, so callers have to start again with
// opGetFirst.
bool hasReference(EstimateWorkList& list, char type, const std::string& reference) {
  for (int s = list.op(opGetFirst); s == 0; s = list.op(opGetNext))
    if (list.rec[11] == type && referenceOf(list.rec) == reference) return true;
  return false;
}

bool WorkListEstimates::applyActual(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  if (m.get(pm::quoteFlag) == "Q" || list_.empty()) return false;
  const std::string entry = m.rec;
  char type = entry[11];
  bool applied = false;
  if (type == '1') {
    applied = applyTime(entry);
  } else if (hasReference(list_, type, referenceOf(entry))) {
    applied = applyByReference(entry, false);
  } else if (hasReference(list_, type, std::string(5, ' '))) {
    applied = applyByReference(entry, true);
  }
  if (applied) markApplied(b);
  return applied;
}

// Marked "D" with the category's income account; posted from the estimate account to
// income with its profit postings; no invoice line.
void WorkListEstimates::markApplied(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  char type = m.get(pm::recordType)[0];
  CategoryTotals& c = b.cat;
  double amount = m.num(type == '1' ? pm::time::amount : pm::cost::amount);
  // No update of the master is issued here; the true result of applyActual tells the caller that
  // the record was changed.
  m.set(pm::billingStatus, "D");
  if (type == '1') {
    double hours = m.num(pm::time::hours), cost = m.num(pm::time::cost);
    std::string code = m.get(pm::time::postingCode);
    m.set(pm::time::incomeAccount, b.category.incomeAccount);
    postGl(b, b.ctl.estimateAccount, b.category.incomeAccount, amount, "");
    postProfit(b, code, amountText(amount), amountText(hours), true);
    // The cost posting needs a real posting code. An entry of 40.00 for 1.50 h at cost 15.00 with
    // code 101 posts 40.00 to 101, 15.00 to 500 and -40.00 to 004.
    if (!isBlank(code) && code != "000") postProfit(b, "500", amountText(cost), "", true);
    postProfit(b, "004", amountText(-amount), "", true);
    c.appliedAmount += amount;
    c.appliedHours += hours;
    c.appliedCost += cost;
    c.balanceAmount += amount;
    c.balanceHours += hours;
  } else if (type == '2') {
    m.set(pm::cost::incomeAccount, b.category.incomeAccount);
    postGl(b, b.ctl.estimateAccount, b.category.incomeAccount, amount, "");
    postProfit(b, m.get(pm::cost::postingCode), amountText(amount), "", true);
    postProfit(b, "004", amountText(-amount), "", true);
    c.appliedAmount += amount;
    c.appliedCost += amount;
    c.balanceAmount += amount;
  } else {
    double amount2 = m.num(pm::purchase::amount2);
    m.set(pm::purchase::incomeAccount, b.category.incomeAccount);
    m.set(pm::purchase::incomeAccount2, b.category.incomeAccount2);
    postGl(b, b.ctl.estimateAccount, b.category.incomeAccount, amount, "");
    if (amount2 != 0) postGl(b, b.ctl.estimateAccount, b.category.incomeAccount2, amount2, "");
    postProfit(b, m.get(pm::purchase::postingCode), amountText(amount + amount2), "", true);
    postProfit(b, "004", amountText(-(amount + amount2)), "", true);
    // Both amounts count as applied, but only the first counts as cost.
    c.appliedAmount += amount + amount2;
    c.appliedCost += amount;
    c.balanceAmount += amount;
    c.balanceHours += amount2;
  }
  c.balancesChanged = true;
  b.jobsFound = true;
  addBillingList(b, "A");
}

// Final billing: what is left of each estimate is written off; the entry is used up.
void WorkListEstimates::writeOff(Build& b) {
  // Without invoice lines the job has no invoice to refer to, so the posting carries an empty
  // text.
  std::string invoice = b.jobTotals.hasLines ? b.jobInvoiceText() : "";
  for (int s = list_.op(opGetFirst); s == 0; s = list_.op(opGetNext)) {
    std::string& r = list_.rec;
    EstimateAmounts a = amountsOf(r);
    double left = a.left();
    // Used-up entries keep status "D" and get no postings.
    if (left <= 0) continue;
    postGl(b, b.ctl.estimateAccount, b.ctl.writeOff, left, invoice);
    postProfit(b, b.ctl.writeOffCode, amountText(left), "", true);
    postProfit(b, "004", amountText(-left), "", true);
    putField(r, pm::billingStatus, "d", false);
    putField(r, pm::priorStatus, "D", false);
    if (r[11] == '1') {
      // Applied is raised to the full amount, so left() gives 0 if the entry is read again. An
      // estimate of 100.00 with 60.00 applied posts 40.00 and ends with 100.00 applied.
      putAmount(r, pm::time::appliedAmount, a.amount);
      putField(r, pm::time::appliedHours, amountText(numOf(r, pm::time::hours)), true);
    } else {
      putAmount(r, pm::cost::appliedAmount, a.amount);
      if (r[11] == '3') putAmount(r, pm::purchase::appliedAmount2, a.amount2);
    }
    list_.op(opUpdate);
  }
}

void WorkListEstimates::finishCategory(Build& b) {
  if (list_.empty()) return;
  // The write-off has to come before the loop below, which copies the entries to the master with
  // their new status and applied amounts.
  if (b.job.finalBilling) {
    addBillingList(b, "F");
    writeOff(b);
  }
  // Every entry goes back to the master, in a preview run as well.
  KeyedFileRoutine& m = b.files->master;
  for (int s = list_.op(opGetFirst); s == 0; s = list_.op(opGetNext)) {
    m.rec = list_.rec.substr(0, static_cast<size_t>(pm::length));
    if (m.op(opInsert) != 0) raiseError(244, "estimate entry could not be written back");
  }
  // The entries are in the master again, so the list must not carry them into the next category,
  // where they would be applied against and written back once more.
  list_.op(opDelete);
}

// An unknown sort order gives 0, meaning empty sort keys. That differs from a job without a usable
// format, which keeps the default 'N' and sorts by code.
char sortLetterOf(int sortOrder) {
  switch (sortOrder) {
    case 1:
      return 'A';
    case 2:
      return 'N';
    case 3:
      return 'D';
    default:
      return 0;
  }
}

}  // namespace

InvoiceFormat readInvoiceFormat(Build& b) {
  koral::InvoiceFormat file =
      loadInvoiceFormat(b.p.cb.dataPath, b.files->job.get(rec::job::invoiceFormatName));
  InvoiceFormat f;
  // The defaults go back with present still false, so the job is billed without the file's
  // sections.
  if (!file.usable) return f;
  f.present = true;
  f.sortLetter = sortLetterOf(file.sortOrder);
  f.secondColumn = file.secondColumn;
  f.file = file;
  return f;
}

std::unique_ptr<EstimateList> makeEstimateList(Build& b) {
  std::string name = "VMEM." + b.p.companyCode;
  // The company code becomes part of a file name, so the name is checked before a path is built
  // from it and the list is opened there.
  if (!isPlainFileName(name)) raiseError(246, "estimate work list name " + name);
  return std::make_unique<WorkListEstimates>(b.p.path(name));
}

}  // namespace koral::invbuild
