// The billing-summary records (type 6) of a job's categories: found by their key,
// created with the next entry number, the latest invoice moved to the previous block.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "runtime/clock.h"

namespace koral::invbuild {

namespace {

namespace pm = rec::pbmaster;
namespace sm = rec::pbmaster::summary;

// The leading zero pads one digit and the last two characters are kept: 7 gives "07", 2025 gives
// "025" and then "25".
std::string twoDigits(int n) {
  std::string s = "0" + std::to_string(n % 100);
  return s.substr(s.size() - 2);
}

// The clock is read once, so the five fields belong to the same moment even when a minute or a day
// turns over in between.
void stamp(KeyedFileRoutine& m) {
  rt::ClockTime t = rt::now();
  m.set(pm::changedYear, twoDigits(t.year));
  m.set(pm::changedMonth, twoDigits(t.month));
  m.set(pm::changedDay, twoDigits(t.day));
  m.set(pm::changedHour, twoDigits(t.hour));
  m.set(pm::changedMinute, twoDigits(t.minute));
}

// This must run before the invoice fields are overwritten, since it copies them as they stand. On
// a record just created it copies what the blanked record holds.
void moveLatestToPrevious(KeyedFileRoutine& m) {
  m.set(sm::previousYear, m.get(sm::invoiceYear));
  m.set(sm::previousMonth, m.get(sm::invoiceMonth));
  m.set(sm::previousDay, m.get(sm::invoiceDay));
  m.set(sm::previousTotal, m.get(sm::invoiceTotal));
  m.set(sm::previousInvoiceNo, m.get(sm::lastInvoiceNo));
  m.set(sm::previousHours, m.get(sm::invoiceHours));
  m.set(sm::previousCost, m.get(sm::invoiceCost));
}

void recordInvoice(Build& b, KeyedFileRoutine& m, const SummaryValues& v) {
  moveLatestToPrevious(m);
  m.set(sm::invoiceYear, b.run.invoiceDate.substr(0, 2));
  m.set(sm::invoiceMonth, b.run.invoiceDate.substr(2, 2));
  m.set(sm::invoiceDay, b.run.invoiceDate.substr(4, 2));
  if (v.amount != 0) m.setRight(sm::invoiceTotal, amountText(v.amount));
  m.set(sm::lastInvoiceNo, b.jobInvoiceText());
  if (v.hours != 0) m.setRight(sm::invoiceHours, amountText(v.hours));
  if (v.cost != 0) m.setRight(sm::invoiceCost, amountText(v.cost));
  // The amount is added to the total already in the record, so writing the same invoice twice
  // would count it twice.
  m.setRight(sm::billedToDate, amountText(m.num(sm::billedToDate) + v.amount));
  double hours = m.num(sm::hoursToDate) + v.hours;
  if (hours > 0) m.setRight(sm::hoursToDate, amountText(hours));
  double cost = m.num(sm::costToDate) + v.cost;
  if (cost > 0) m.setRight(sm::costToDate, amountText(cost));
}

// The balances passed in are changes, not new totals: they are added to what the record holds,
// whether or not the call records an invoice.
void addBalances(KeyedFileRoutine& m, const SummaryValues& v) {
  m.setRight(sm::estimateBalanceHours,
             amountText(m.num(sm::estimateBalanceHours) + v.balanceHours));
  m.setRight(sm::estimateBalanceAmount,
             amountText(m.num(sm::estimateBalanceAmount) + v.balanceAmount));
}

}  // namespace

SummaryToDate writeSummary(Build& b, const std::string& categoryCode, const SummaryValues& v) {
  KeyedFileRoutine& m = b.files->master;
  m.blank();
  m.set(pm::clientNo, b.job.clientNo);
  m.set(pm::jobNo, b.job.jobNo);
  m.set(pm::categoryCode, categoryCode);
  m.set(pm::recordType, "6");
  m.set(pm::summaryMark, "5");
  // The record with only its key fields is kept aside, so that an insert after a failed lookup
  // starts from it, whatever the lookup left in the buffer.
  std::string fresh = m.rec;
  bool found = m.op(opGetEqual) == 0;
  if (!found) {
    m.rec = fresh;
    // The counter is shared by the whole run and raised only for a new record. 42 gives "0000042"
    // and then "00042"; a number of six digits keeps its last five.
    std::string counter = "00000" + std::to_string(++b.ctl.entryCounter);
    m.set(pm::entryNo, counter.substr(counter.size() - 5));
  }
  if (v.invoice) recordInvoice(b, m, v);
  addBalances(m, v);
  stamp(m);
  m.op(found ? opUpdate : opInsert);
  // The totals are read back from the record buffer after the write, so they include this call's
  // amounts.
  return {m.num(sm::billedToDate), m.num(sm::hoursToDate), m.num(sm::costToDate)};
}

}  // namespace koral::invbuild
