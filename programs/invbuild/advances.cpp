// Advance billing: gating, billing and merging of a job's advance entries, and the
// "Less Advance Billing" deduction at job close.
#include "programs/invbuild/advances.h"

#include <cmath>

#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "runtime/clock.h"

namespace koral::invbuild {

namespace {

namespace pm = rec::pbmaster;
namespace av = rec::pbmaster::advance;

// Halves round away from zero.
double cents(double x) { return std::round(x * 100) / 100; }

// Keeps the last two digits: 2025 gives "25" and 7 gives "07".
std::string twoDigits(int n) {
  std::string s = "0" + std::to_string(n % 100);
  return s.substr(s.size() - 2);
}

bool sameJob(const KeyedFileRoutine& m, const Build& b) {
  return m.get(pm::clientNo) == b.job.clientNo && m.get(pm::jobNo) == b.job.jobNo;
}

// The totals in t_ carry one job from gateJob through billAdvance for each entry to
// applyAtJobClose, writeDeduction and finishJob, in that order. An empty lastEntry means no entry
// was taken out, and the three closing steps then do nothing.
class JobAdvances : public AdvanceBilling {
 public:
  AdvanceGate gateJob(Build& b) override;
  bool billAdvance(Build& b) override;
  double applyAtJobClose(Build& b) override;
  void writeDeduction(Build& b) override;
  // finishJob clears this sum, so it has to be read before that call.
  double archiveCredits() const override { return t_.credits; }
  void finishJob(Build& b) override;

 private:
  void billEntry(Build& b);
  AdvanceTotals t_;
};

// Reads the job's advance entries, and its other records only when every advance entry
// is billed; leaves the job's first record current again. The advance entries lie
// together in key order (client, job, category).
AdvanceGate JobAdvances::gateJob(Build& b) {
  t_ = AdvanceTotals{};
  KeyedFileRoutine& m = b.files->master;
  m.op(opGetPosition);
  // Saved before the record is blanked, because the walks below move the same master file that the
  // caller is reading.
  std::string first = m.keyBuffer;
  const std::string& advance = b.ctl.advanceCategory;
  bool any = false, allBilled = true, due = false;
  m.blank();
  m.set(pm::clientNo, b.job.clientNo);
  m.set(pm::jobNo, b.job.jobNo);
  m.set(pm::categoryCode, advance);
  for (int s = m.op(opGetGreaterOrEqual);
       s == 0 && sameJob(m, b) && m.get(pm::categoryCode) == advance; s = m.op(opGetNext)) {
    if (m.get(pm::recordType) != "5") continue;
    any = true;
    if (m.get(av::advanceBilled) == "Y") continue;
    // Only the first unbilled entry in key order sets due; the dates of later ones are not looked
    // at.
    if (allBilled) {
      std::string date = m.get(av::entryYear) + m.get(av::entryMonth) + m.get(av::entryDay);
      due = !afterBillThrough(b.run, date);
    }
    allBilled = false;
  }
  bool toBill = false;
  if (any && allBilled && !b.job.finalBilling) {
    m.keyBuffer = first;
    if (m.op(opGetDirect) != 0) raiseError(90, "first master entry of the job not found again");
    // The first pass uses the record that opGetDirect just read, and the walk ends at the first
    // billable one.
    for (int s = 0; s == 0 && sameJob(m, b) && !toBill; s = m.op(opGetNext)) {
      std::string type = m.get(pm::recordType);
      toBill = (type == "1" || type == "2" || type == "3") && m.get(pm::billingStatus) == "B";
    }
  }
  // Needed even when the second walk was skipped, since the walk over the advance entries has
  // already moved the file.
  m.keyBuffer = first;
  if (m.op(opGetDirect) != 0) raiseError(90, "first master entry of the job not found again");
  if (!any) return AdvanceGate::kBillNormally;
  // A job is skipped only if it has advances, all are billed, nothing else is billable and this is
  // not final billing. An unbilled entry rules that out, and its date then chooses between the
  // last two results.
  if (allBilled && !toBill && !b.job.finalBilling) return AdvanceGate::kSkipJob;
  if (due) return AdvanceGate::kAdvanceDue;
  return AdvanceGate::kBillNormally;
}

// Changes the current master record in memory only. billAdvance copies that record into lastEntry
// and deletes it from the file, so the marks set here survive only if this entry is the last one.
void JobAdvances::billEntry(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  double amount = m.num(av::amount);
  std::string invoice = b.jobInvoiceText();
  m.set(pm::priorStatus, "D");
  postGl(b, b.ctl.receivable, b.category.incomeAccount, amount, invoice);
  postProfit(b, "003", amountText(amount), "");
  b.cat.charges += amount;
  b.jobTotals.charges += amount;
  t_.billedNow += amount;
  m.set(av::advanceBilled, "Y");
  m.set(pm::invoiceNo, invoice);
  // Set before the summary test: a summary invoice still counts as having lines, though no line is
  // written for the entry.
  b.jobTotals.hasLines = true;
  if (b.job.summaryInvoice) return;
  Line line;
  line.category = b.category.lineCode;
  line.number = static_cast<int>(val(b.category.lineCode));
  line.name = b.category.name;
  line.description = m.get(av::description);
  line.type = "N";
  line.lineClass = "A";
  line.date = m.get(av::entryYear) + m.get(av::entryMonth) + m.get(av::entryDay);
  line.code = "7";
  line.amount = amount;
  b.cat.lastClass = line.lineClass;
  writeLine(b, line);
}

// Every advance entry that the run may bill is taken out of the master; the last one
// goes back at job close carrying the job's totals. In a preview run as well, so that
// the merged entry is not doubled.
bool JobAdvances::billAdvance(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  std::string date = m.get(av::entryYear) + m.get(av::entryMonth) + m.get(av::entryDay);
  // An entry left here stays in the master untouched and adds nothing to the totals.
  if (b.job.state == "S" || afterBillThrough(b.run, date)) return false;
  double amount = m.num(av::amount), applied = m.num(av::appliedAmount);
  bool billed = m.get(av::advanceBilled) == "Y";
  t_.amounts += amount;
  t_.applied += applied;
  if (!billed && amount < 0 && applied == 0) t_.credits += amount;
  m.set(av::incomeAccount, b.category.incomeAccount);
  if (!billed) billEntry(b);
  // Must follow billEntry, which sets "D": at final billing an entry just billed becomes "F", and
  // one whose prior status is not "D" becomes "X".
  if (b.job.finalBilling) m.set(pm::priorStatus, m.get(pm::priorStatus) == "D" ? "F" : "X");
  // Copied after all the edits and before the delete. Each entry replaces the one before, so the
  // merged entry keeps the last one's text fields.
  t_.lastEntry = m.rec;
  if (m.op(opDelete) != 0) raiseError(90, "advance entry could not be taken out");
  b.jobsFound = true;
  return false;
}

double JobAdvances::applyAtJobClose(Build& b) {
  if (t_.lastEntry.empty()) return 0;
  t_.appliedNow = advanceToApply(t_, b.jobTotals.charges, b.job.finalBilling);
  // Charges already include what was billed now, so that part is taken off again. A new advance of
  // 500 with no other charges applies 500 and returns 0; with nothing billed now, an applied 300
  // returns 300.
  return t_.appliedNow - t_.billedNow;
}

void JobAdvances::writeDeduction(Build& b) {
  // Relies on applyAtJobClose having set appliedNow. When an advance was billed in this run no
  // deduction is written.
  if (t_.lastEntry.empty() || t_.billedNow != 0 || t_.appliedNow == 0) return;
  double applied = t_.appliedNow;
  KeyedFileRoutine& cat = b.files->billcat;
  cat.blank();
  cat.set(rec::billcat::categoryCode, b.ctl.advanceCategory);
  std::string income;
  // If the category is not found the income account stays empty and the postings are still made.
  if (cat.op(opGetEqual) == 0) income = cat.get(rec::billcat::categoryIncomeAccount);
  std::string invoice = b.jobInvoiceText();
  postGl(b, b.ctl.receivable, income, -applied, invoice);
  postGl(b, income, income, applied, invoice);
  postProfit(b, "003", amountText(-applied), "");
  Line line;
  line.category = b.ctl.advanceCategory;
  line.number = static_cast<int>(val(b.ctl.advanceCategory));
  line.name = "Advance Billing";
  line.description = "Less Advance Billing";
  line.amount = -applied;
  line.advanceMark = "Y";
  line.type = "J";
  line.code = "8";
  writeLine(b, line);
}

void JobAdvances::finishJob(Build& b) {
  if (t_.lastEntry.empty()) return;
  KeyedFileRoutine& m = b.files->master;
  m.rec = t_.lastEntry;
  // With 200 applied earlier and 300 now, the entry goes back with 500. When an advance was billed
  // now, appliedNow is left out, so that amount remains to be applied by a later run.
  double applied = t_.applied + (t_.billedNow == 0 ? t_.appliedNow : 0);
  m.setRight(av::amount, amountText(t_.amounts));
  m.setRight(av::appliedAmount, amountText(applied));
  rt::ClockTime now = rt::now();
  m.set(pm::changedYear, twoDigits(now.year));
  m.set(pm::changedMonth, twoDigits(now.month));
  m.set(pm::changedDay, twoDigits(now.day));
  m.set(pm::changedHour, twoDigits(now.hour));
  m.set(pm::changedMinute, twoDigits(now.minute));
  if (m.op(opInsert) != 0) raiseError(244, "advance entry could not be written back");
  // Clears lastEntry too, so a second call cannot insert the entry twice.
  t_ = AdvanceTotals{};
}

}  // namespace

double advanceToApply(const AdvanceTotals& t, double jobCharges, bool finalBilling) {
  // Rounded before the sign test, so that a tiny floating-point remainder below zero counts as
  // nothing left and not as a negative.
  double left = cents(t.amounts - t.applied);
  if (left < 0) return 0;
  // Tested before the charges, so final billing returns all that is left even when the charges are
  // negative.
  if (finalBilling) return left;
  double charges = cents(jobCharges);
  if (charges < 0) return 0;
  return left < charges ? left : charges;
}

std::unique_ptr<AdvanceBilling> makeAdvanceBilling() { return std::make_unique<JobAdvances>(); }

}  // namespace koral::invbuild
