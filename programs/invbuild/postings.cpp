// Postings of billing decisions: the general-ledger summary and journal, profit
// postings, the payables cross-reference, the billing list and the archive charge.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"
#include "records/prpost.h"
#include "runtime/clock.h"

namespace koral::invbuild {

namespace {

namespace gs = rec::pb2gl;
namespace gj = rec::pbgljrl;
namespace ar = rec::archarg;
namespace ax = rec::apxref;

// Takes the last two digits with a leading zero: 2025 gives "25" and 7 gives "07".
std::string twoDigits(int n) {
  std::string s = "0" + std::to_string(n % 100);
  return s.substr(s.size() - 2);
}

// An entry's field as entered, without the blanks around it (to be right-justified).
std::string withoutBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  // An all-blank text has no first character to start from, and substr would throw on that
  // position.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Keeps one summary record per account, year and month. The first amount inserts it, and later
// ones are added to the held copy in memory instead of the file.
void addToSummary(Build& b, const std::string& account, bool debit, double amount) {
  KeyedFileRoutine& f = b.files->glSummary;
  f.blank();
  f.set(gs::glAccount, account);
  f.set(gs::glYear, b.run.billingYear);
  f.set(gs::glMonth, b.run.billingMonth);
  const rec::Field& side = debit ? gs::glDebit : gs::glCredit;
  HeldRecords& held = b.files->heldSummary;
  // The lookup takes the record just built, so account, year and month have to be set before it.
  if (HeldRecords::Held* h = held.find(f.rec)) {
    rec::setRight(h->record, side, amountText(rec::number(h->record, side) + amount));
    // Marks the held copy as differing from the record that was inserted.
    h->changed = true;
    return;
  }
  // The other side gets an explicit zero, so both columns of a new record hold a number.
  f.setRight(debit ? gs::glCredit : gs::glDebit, "0.00");
  f.setRight(side, amountText(amount));
  // Only a record that was really inserted is held for later amounts.
  if (f.op(opInsert) == 0) held.keepInserted();
}

// Works like addToSummary but keeps a record for each client, job and invoice as well, with one
// signed amount in place of two columns.
void addToJournal(Build& b, const std::string& account, double amount,
                  const std::string& invoiceNo) {
  KeyedFileRoutine& f = b.files->journal;
  f.blank();
  f.set(gj::glAccount, account);
  f.set(gj::glYear, b.run.billingYear);
  f.set(gj::glMonth, b.run.billingMonth);
  f.set(gj::clientNo, b.job.clientNo);
  f.set(gj::jobNo, b.job.jobNo);
  f.set(gj::invoiceNo, invoiceNo);
  HeldRecords& held = b.files->heldJournal;
  if (HeldRecords::Held* h = held.find(f.rec)) {
    rec::setRight(h->record, gj::glAmount,
                  amountText(rec::number(h->record, gj::glAmount) + amount));
    h->changed = true;
    return;
  }
  f.setRight(gj::glAmount, amountText(amount));
  if (f.op(opInsert) == 0) held.keepInserted();
}

}  // namespace

// Each posting is entered twice in both files so that they balance: 100 adds 100 to the credit
// column of one account and to the debit column of the other, and the journal gets -100 and 100,
// which sum to zero.
void postGl(Build& b, const std::string& debit, const std::string& credit, double amount,
            const std::string& invoiceNo) {
  addToSummary(b, credit, false, amount);
  addToSummary(b, debit, true, amount);
  addToJournal(b, credit, -amount, invoiceNo);
  addToJournal(b, debit, amount, invoiceNo);
}

void postProfit(Build& b, const std::string& code, const std::string& amount,
                const std::string& hours, bool onlyWhenFlagIsOne) {
  if (!profitPostingWanted(b.p.cb.profitPostInstalled, onlyWhenFlagIsOne)) return;
  std::string used = postingCodeFor(code, b.category.defaultPostingCode);
  // With neither a given code nor a category default there is nothing to post under, so the entry
  // is left out.
  if (used.empty()) return;
  namespace pp = rec::prpost;
  RelativeFile& f = b.files->profit;
  // The record has a fixed length and starts as blanks, so positions not set below hold spaces
  // rather than data of the previous posting.
  f.rec.assign(rec::prpost::length, ' ');
  rec::set(f.rec, pp::clientNo, b.job.clientNo);
  rec::set(f.rec, pp::jobNo, b.job.jobNo);
  rec::set(f.rec, pp::postYear, b.run.profitYear);
  rec::set(f.rec, pp::postMonth, b.run.profitMonth);
  rec::set(f.rec, pp::postingCode, used);
  // Amount and hours arrive as text and are only right-justified, not rounded again.
  rec::setRight(f.rec, pp::postAmount, amount);
  rec::setRight(f.rec, pp::postHours, hours);
  rec::set(f.rec, pp::postSource, "P");
  // The line end is part of the record, which makes each posting a line of text.
  rec::set(f.rec, pp::lineEnd, "\r\n");
  f.op(opInsert);
}

void addPayablesXref(Build& b, const std::string& vendorNo, const std::string& vendorInvoice,
                     double amount) {
  // A preview run writes no cross-reference, and neither does an entry without both a vendor and a
  // vendor invoice number.
  if (b.run.previewRun || isBlank(vendorNo) || isBlank(vendorInvoice)) return;
  KeyedFileRoutine& f = b.files->apxref;
  f.blank();
  f.set(ax::xrefType, "P");
  f.set(ax::vendorNo, vendorNo);
  f.set(ax::vendorInvoiceNo, vendorInvoice);
  f.set(ax::invoiceNo, b.jobInvoiceText());
  std::string fresh = f.rec;
  if (f.op(opGetEqual) == 0) {
    // Several entries from one vendor invoice billed on the same invoice add up in one record: 40
    // and then 60 leave 100.
    f.setRight(ax::xrefAmount, amountText(f.num(ax::xrefAmount) + amount));
    f.op(opUpdate);
    return;
  }
  // The failed lookup may have changed the buffer, so the key fields are restored before the rest
  // is filled in.
  f.rec = fresh;
  f.setRight(ax::xrefAmount, amountText(amount));
  f.set(ax::clientNo, b.job.clientNo);
  // The invoice date is yymmdd: "250115" gives month "01", day "15" and year "25".
  f.set(ax::xrefMonth, b.run.invoiceDate.substr(2, 2));
  f.set(ax::xrefDay, b.run.invoiceDate.substr(4, 2));
  f.set(ax::xrefYear, b.run.invoiceDate.substr(0, 2));
  f.op(opInsert);
}

void addBillingList(Build& b, const std::string& reason) {
  KeyedFileRoutine& f = b.files->billList;
  f.blank();
  f.set(rec::pbbill::clientNo, b.job.clientNo);
  f.set(rec::pbbill::jobNo, b.job.jobNo);
  f.set(rec::pbbill::reasonCode, reason);
  std::string fresh = f.rec;
  // A job is listed once per reason; a repeated call leaves the existing record alone.
  if (f.op(opGetEqual) == 0) return;
  f.rec = fresh;
  f.op(opInsert);
}

// The key is the bill-to client and the invoice number, so jobs that share a combined invoice add
// to a single charge. The invoice date and, when there is a discount, the discount date must be
// full yymmdd texts, as they are cut into parts here.
void writeArchiveCharge(Build& b, double amount) {
  KeyedFileRoutine& f = b.files->archive;
  const JobTotals& t = b.jobTotals;
  const std::string& date = b.run.invoiceDate;
  const std::string& discountDate = b.numbering.discountDate;
  f.blank();
  f.set(ar::clientNo, b.job.billToClient);
  f.set(ar::invoiceNo, b.jobInvoiceText());
  std::string fresh = f.rec;
  // The clock is read once, so the created and changed stamps of a new record agree to the second.
  rt::ClockTime now = rt::now();
  auto stampChanged = [&]() {
    f.set(ar::changedYear, twoDigits(now.year));
    f.set(ar::changedMonth, twoDigits(now.month));
    f.set(ar::changedDay, twoDigits(now.day));
    f.set(ar::changedHour, twoDigits(now.hour));
    f.set(ar::changedMinute, twoDigits(now.minute));
    f.set(ar::stampSeconds, twoDigits(now.second));
  };
  // The percentage as the entry holds it, right-justified in its field.
  auto setPercent = [&]() {
    // A blank percentage leaves the field as it is, so one stored by an earlier job of the invoice
    // is kept.
    if (!isBlank(t.discountPercent))
      f.setRight(ar::discountPercent, withoutBlanks(t.discountPercent));
  };
  auto setDiscount = [&]() {
    f.set(ar::discountYear, discountDate.substr(0, 2));
    f.set(ar::discountMonth, discountDate.substr(2, 2));
    f.set(ar::discountDay, discountDate.substr(4, 2));
    f.setRight(ar::discountAmount, amountText(t.discountTotal));
    setPercent();
  };
  if (f.op(opGetEqual) == 0) {
    std::string stored = f.get(ar::invoiceYear) + f.get(ar::invoiceMonth) + f.get(ar::invoiceDay);
    // A charge under the same number but with another invoice date is left untouched, and nothing
    // is added to it.
    if (stored != date) return;
    f.setRight(ar::chargeAmount, amountText(f.num(ar::chargeAmount) + amount));
    if (t.discountTotal != 0) {
      std::string storedDiscount =
          f.get(ar::discountYear) + f.get(ar::discountMonth) + f.get(ar::discountDay);
      // The earliest discount date wins. A blank or later stored date is replaced together with
      // its amount, an equal date adds the amounts, and an earlier one stays as it is. The century
      // is needed for the comparison because "000105" sorts before "991231" as plain text.
      if (isBlank(storedDiscount) || withCentury(storedDiscount) > withCentury(discountDate)) {
        setDiscount();
      } else if (storedDiscount == discountDate) {
        f.setRight(ar::discountAmount, amountText(f.num(ar::discountAmount) + t.discountTotal));
        setPercent();
      }
    }
    stampChanged();
    f.op(opUpdate);
    return;
  }
  f.rec = fresh;
  f.set(ar::chargeType, "C");
  f.set(ar::periodYear, b.run.billingYear);
  f.set(ar::periodMonth, b.run.billingMonth);
  f.set(ar::invoiceYear, date.substr(0, 2));
  f.set(ar::invoiceMonth, date.substr(2, 2));
  f.set(ar::invoiceDay, date.substr(4, 2));
  f.setRight(ar::chargeAmount, amountText(amount));
  f.set(ar::chargeSource, "P");
  f.set(ar::chargeText, b.job.description);
  f.set(ar::companyCode, b.p.companyCode);
  // The job number is stored only for clients with second-amount flag "S".
  if (b.job.clientSecondAmount == "S") f.set(ar::jobRef, b.job.jobNo);
  f.set(ar::openFlag, "Y");
  // Without a discount its date, amount and percentage stay blank, which the merge above takes as
  // no discount date yet.
  if (t.discountTotal != 0) setDiscount();
  f.set(ar::createdYear, twoDigits(now.year));
  f.set(ar::createdMonth, twoDigits(now.month));
  f.set(ar::createdDay, twoDigits(now.day));
  f.set(ar::createdHour, twoDigits(now.hour));
  f.set(ar::createdMinute, twoDigits(now.minute));
  // A new record also gets a changed stamp, equal to its created stamp.
  stampChanged();
  f.op(opInsert);
}

}  // namespace koral::invbuild
