// The record builders: each starts from a blank record and sets the named fields.
#include "tools/koral/agency/records.h"

#include <cstdlib>

#include "common/invoiceformat.h"
#include "records/billcat.h"
#include "records/client.h"
#include "records/control.h"
#include "records/employee.h"
#include "records/glacctnn.h"
#include "records/job.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "records/pbtax.h"
#include "records/pbtimadj.h"

namespace koral::agency {

namespace {

namespace r = koral::rec;

// Turns plain structs into fixed-length records by writing their values into a string of spaces,
// at the places given by the layouts in records/. A field that no builder touches therefore stays
// blank. The PBMASTER builders share one header for the columns common to all entry types and then
// add the body for their own type, while the other files are filled directly. Invoice formats take
// another path: a list of numbered items that encodeInvoiceFormat turns into bytes.
std::string blank(int length) { return std::string(static_cast<size_t>(length), ' '); }

// Splits "240305" into "24", "03" and "05". A string of any other length, the empty one included,
// leaves the three fields as they are, which is how callers ask for a blank date.
void setDate(std::string& rec, const r::Field& y, const r::Field& m, const r::Field& d,
             const std::string& yymmdd) {
  if (yymmdd.size() != 6) return;
  r::set(rec, y, yymmdd.substr(0, 2));
  r::set(rec, m, yymmdd.substr(2, 2));
  r::set(rec, d, yymmdd.substr(4, 2));
}

// The caller passes the type digit, since it decides which body fields may follow: "1" time, "2"
// cost, "3" purchase, "4" retainer, "5" advance.
std::string header(const Entry& e, const char* type) {
  namespace m = r::pbmaster;
  std::string rec = blank(m::length);
  r::set(rec, m::clientNo, e.client);
  r::set(rec, m::jobNo, e.job);
  r::set(rec, m::categoryCode, e.category);
  r::set(rec, m::recordType, type);
  r::setRight(rec, m::entryNo, std::to_string(e.no));
  r::set(rec, m::quoteFlag, e.quote);
  r::set(rec, m::billingStatus, e.status);
  // The entry's own date also serves as the changed date; the body builders that have an entry
  // date write the same value there.
  setDate(rec, m::changedYear, m::changedMonth, m::changedDay, e.date);
  r::set(rec, m::invoiceNo, e.invoice);
  // The period is year and month, so "2402" gives "24" and "02". An entry that was never posted
  // has none and keeps both fields blank.
  if (e.postPeriod.size() == 4) {
    r::set(rec, m::postYear, e.postPeriod.substr(0, 2));
    r::set(rec, m::postMonth, e.postPeriod.substr(2, 2));
  }
  r::set(rec, m::priorStatus, e.priorStatus);
  return rec;
}

}  // namespace

std::string cents(long long value) {
  // The sign is taken first and the digits come from the absolute value: -5 gives "-", then 5 /
  // 100 = 0 and "05", so "-0.05".
  std::string sign = value < 0 ? "-" : "";
  long long a = std::llabs(value);
  std::string frac = std::to_string(a % 100);
  // Without the padding, 1005 would come out as "10.5" instead of "10.05".
  if (frac.size() < 2) frac = "0" + frac;
  return sign + std::to_string(a / 100) + "." + frac;
}

std::string clientRecord(const Client& c) {
  namespace f = r::client;
  std::string rec = blank(f::length);
  r::set(rec, f::clientNo, c.no);
  r::set(rec, f::clientName, c.name);
  r::set(rec, f::addressLine1, c.street);
  r::set(rec, f::addressLine2, c.town);
  r::set(rec, f::noChargeFlag, c.noCharge);
  r::set(rec, f::secondAmountFlag, c.secondAmount);
  r::set(rec, f::combinedInvoiceFlag, c.combined);
  r::set(rec, f::clientTaxFlags, c.taxFlags);
  return rec;
}

std::string jobRecord(const Job& j) {
  namespace f = r::job;
  std::string rec = blank(f::length);
  r::set(rec, f::jobClientNo, j.client);
  r::set(rec, f::jobNo, j.no);
  r::set(rec, f::jobDescription, j.title);
  // The one title goes into both the description and the title field.
  r::set(rec, f::jobTitle, j.title);
  r::set(rec, f::billToClientNo, j.billTo);
  r::set(rec, f::emptyCategoryFlag, j.emptyCategory);
  setDate(rec, f::openedYear, f::openedMonth, f::openedDay, j.opened);
  r::set(rec, f::jobBillingState, j.state);
  // The flag is written as "N" when unset, not left blank.
  r::set(rec, f::retainerFlag, j.retainer ? "Y" : "N");
  r::set(rec, f::closeOutFlag, j.closeOut);
  r::set(rec, f::noChargeJobFlag, j.noCharge);
  r::set(rec, f::jobTaxFlags, j.taxFlags);
  r::set(rec, f::invoiceFormatName, j.format);
  r::set(rec, f::summaryInvoiceFlag, j.summary);
  r::set(rec, f::timeDetailCode, j.timeDetail);
  r::set(rec, f::purchaseDetailCode, j.purchaseDetail);
  r::set(rec, f::costDetailCode, j.costDetail);
  return rec;
}

std::string categoryRecord(const Category& c) {
  namespace f = r::billcat;
  std::string rec = blank(f::length);
  r::set(rec, f::categoryCode, c.code);
  r::set(rec, f::categoryName, c.name);
  // The posting code, second account and second tax flags fall back to the category code and the
  // first values when empty, so a caller can't get a blank one by leaving it out.
  r::set(rec, f::defaultPostingCode, c.postingCode.empty() ? c.code : c.postingCode);
  r::set(rec, f::categoryIncomeAccount, c.account);
  r::set(rec, f::categoryIncomeAccount2, c.account2.empty() ? c.account : c.account2);
  r::set(rec, f::categoryTaxFlags, c.taxFlags);
  r::set(rec, f::categoryTaxFlags2, c.taxFlags2.empty() ? c.taxFlags : c.taxFlags2);
  return rec;
}

std::string taxRecord(const Tax& t) {
  namespace f = r::pbtax;
  std::string rec = blank(f::length);
  r::set(rec, f::taxLetter, t.letter);
  r::set(rec, f::taxName, t.name);
  r::set(rec, f::taxIncomeAccount, t.account);
  r::setRight(rec, f::taxRate, t.rate);
  r::set(rec, f::taxOnTaxLetters, t.taxOnTax);
  return rec;
}

std::string employeeRecord(const std::string& no, const std::string& name) {
  std::string rec = blank(r::employee::length);
  r::set(rec, r::employee::employeeNo, no);
  r::set(rec, r::employee::employeeName, name);
  return rec;
}

std::string accountRecord(const std::string& no, const std::string& name) {
  std::string rec = blank(r::glacctnn::length);
  r::set(rec, r::glacctnn::accountNo, no);
  r::set(rec, r::glacctnn::accountName, name);
  return rec;
}

// The category ranges are fixed here, and entries must use codes that fit them: time from 100 to
// 199, with 190 to 199 inside it as cost-only, then the 200s, the 300s and 900 for advances.
// Changing a bound means changing the codes the generator draws as well.
std::string controlRecord(const Control& c) {
  namespace f = r::control;
  std::string rec = blank(f::length);
  // Pairs each field with its value so that one loop can write them all. The date and the entry
  // counter stay outside because they are written by setDate and setRight.
  const std::pair<const r::Field*, std::string> values[] = {
      {&f::timeCategoryLow, "100"},
      {&f::timeCategoryHigh, "199"},
      {&f::costOnlyCategoryLow, "190"},
      {&f::costOnlyCategoryHigh, "199"},
      {&f::secondCategoryLow, "200"},
      {&f::secondCategoryHigh, "299"},
      {&f::thirdCategoryLow, "300"},
      {&f::thirdCategoryHigh, "399"},
      {&f::advanceCategory, "900"},
      {&f::periodMonth, c.periodMonth},
      {&f::periodYear, c.periodYear},
      {&f::receivableAccount, c.receivable},
      {&f::estimateAccount, c.estimate},
      {&f::costCloseOutAccount, c.costCloseOut},
      {&f::purchaseCloseOutAccount, c.purchaseCloseOut},
      {&f::writeOffAccount, c.writeOff},
      {&f::costCloseOutCode, "021"},
      {&f::purchaseCloseOutCode, "031"},
      {&f::writeOffCode, "041"},
      {&f::discountTermsText, c.discountTerms},
      {&f::secondAmountText, c.secondAmountText},
      {&f::controlName1, c.companyName}};
  for (const auto& [field, value] : values) r::set(rec, *field, value);
  setDate(rec, f::lastInvoiceYear, f::lastInvoiceMonth, f::lastInvoiceDay, c.lastInvoice);
  r::setRight(rec, f::entryCounter, std::to_string(c.entryCounter));
  return rec;
}

// Works on the struct, so it has to be called before the record is built. It takes the common
// Entry, which lets time and cost estimates share it, and it overwrites the status, description
// and income account set earlier.
void markBilledEstimate(Entry& e, const std::string& invoice, const std::string& postPeriod,
                        const std::string& estimateAccount) {
  e.quote = "Q";
  e.status = "D";
  e.description.clear();
  e.invoice = invoice;
  e.postPeriod = postPeriod;
  e.priorStatus = "B";
  e.incomeAccount = estimateAccount;
}

std::string timeRecord(const TimeEntry& e) {
  namespace t = r::pbmaster::time;
  std::string rec = header(e, "1");
  setDate(rec, t::entryYear, t::entryMonth, t::entryDay, e.date);
  r::set(rec, t::employeeNo, e.employee);
  r::set(rec, t::description, e.description);
  r::setRight(rec, t::hours, e.hours);
  // The category doubles as the posting code here, as it does for costs and purchases.
  r::set(rec, t::postingCode, e.category);
  r::setRight(rec, t::cost, e.cost);
  r::setRight(rec, t::amount, e.amount);
  r::set(rec, t::incomeAccount, e.incomeAccount);
  return rec;
}

namespace {

// Cost and purchase entries have the same fields under the same names in two separate layouts.
// Body supplies the layout, so the code is written once and a missing field fails to compile.
template <typename Body>
void costBody(std::string& rec, const CostEntry& e) {
  setDate(rec, Body::entryYear, Body::entryMonth, Body::entryDay, e.date);
  r::set(rec, Body::vendorNo, e.vendor);
  r::set(rec, Body::vendorInvoiceNo, e.vendorInvoice);
  r::set(rec, Body::description, e.description);
  r::setRight(rec, Body::amount, e.amount);
  r::set(rec, Body::postingCode, e.category);
  r::set(rec, Body::periodYear, e.period.substr(0, 2));
  // The period must have at least two characters, because substr throws std::out_of_range when it
  // starts past the end of the string.
  r::set(rec, Body::periodMonth, e.period.substr(2, 2));
  r::set(rec, Body::incomeAccount, e.incomeAccount);
}

// A namespace can't be a template argument, so this struct offers the layout's fields as static
// members. They are references to the layout constants, not copies, so a change in the layout
// carries through.
struct CostFields {
  static constexpr const r::Field& entryYear = r::pbmaster::cost::entryYear;
  static constexpr const r::Field& entryMonth = r::pbmaster::cost::entryMonth;
  static constexpr const r::Field& entryDay = r::pbmaster::cost::entryDay;
  static constexpr const r::Field& vendorNo = r::pbmaster::cost::vendorNo;
  static constexpr const r::Field& vendorInvoiceNo = r::pbmaster::cost::vendorInvoiceNo;
  static constexpr const r::Field& description = r::pbmaster::cost::description;
  static constexpr const r::Field& amount = r::pbmaster::cost::amount;
  static constexpr const r::Field& postingCode = r::pbmaster::cost::postingCode;
  static constexpr const r::Field& periodYear = r::pbmaster::cost::periodYear;
  static constexpr const r::Field& periodMonth = r::pbmaster::cost::periodMonth;
  static constexpr const r::Field& incomeAccount = r::pbmaster::cost::incomeAccount;
};

// The same names as in CostFields, bound to the purchase layout. A field added to costBody needs a
// member in both.
struct PurchaseFields {
  static constexpr const r::Field& entryYear = r::pbmaster::purchase::entryYear;
  static constexpr const r::Field& entryMonth = r::pbmaster::purchase::entryMonth;
  static constexpr const r::Field& entryDay = r::pbmaster::purchase::entryDay;
  static constexpr const r::Field& vendorNo = r::pbmaster::purchase::vendorNo;
  static constexpr const r::Field& vendorInvoiceNo = r::pbmaster::purchase::vendorInvoiceNo;
  static constexpr const r::Field& description = r::pbmaster::purchase::description;
  static constexpr const r::Field& amount = r::pbmaster::purchase::amount;
  static constexpr const r::Field& postingCode = r::pbmaster::purchase::postingCode;
  static constexpr const r::Field& periodYear = r::pbmaster::purchase::periodYear;
  static constexpr const r::Field& periodMonth = r::pbmaster::purchase::periodMonth;
  static constexpr const r::Field& incomeAccount = r::pbmaster::purchase::incomeAccount;
};

}  // namespace

std::string costRecord(const CostEntry& e) {
  std::string rec = header(e, "2");
  costBody<CostFields>(rec, e);
  return rec;
}

std::string purchaseRecord(const PurchaseEntry& e) {
  namespace p = r::pbmaster::purchase;
  std::string rec = header(e, "3");
  costBody<PurchaseFields>(rec, e);
  r::setRight(rec, p::amount2, e.amount2);
  // The second posting code belongs to the second amount and stays blank without one.
  if (!e.amount2.empty()) r::set(rec, p::postingCode2, e.category);
  r::setRight(rec, p::discountPercent, e.discountPercent);
  setDate(rec, p::discountYear, p::discountMonth, p::discountDay, e.discountDate);
  // Zero means that no number of days was given, and the field stays blank instead of showing 0.
  if (e.discountDays > 0) r::setRight(rec, p::discountDays, std::to_string(e.discountDays));
  return rec;
}

std::string retainerRecord(const RetainerEntry& e) {
  namespace t = r::pbmaster::retainer;
  std::string rec = header(e, "4");
  r::set(rec, t::description, e.description);
  r::setRight(rec, t::amount, e.amount);
  // Unlike the other periods, these have a four-digit year: "202403" gives "2024" and "03". Fewer
  // than four characters make the month's substr throw.
  r::set(rec, t::fromYear, e.from.substr(0, 4));
  r::set(rec, t::fromMonth, e.from.substr(4, 2));
  r::set(rec, t::toYear, e.to.substr(0, 4));
  r::set(rec, t::toMonth, e.to.substr(4, 2));
  r::set(rec, t::billedFlag, e.billed);
  return rec;
}

std::string advanceRecord(const AdvanceEntry& e) {
  namespace a = r::pbmaster::advance;
  std::string rec = header(e, "5");
  setDate(rec, a::entryYear, a::entryMonth, a::entryDay, e.date);
  r::set(rec, a::description, e.description);
  r::setRight(rec, a::amount, e.amount);
  r::set(rec, a::advanceBilled, e.billed);
  r::setRight(rec, a::appliedAmount, e.applied);
  return rec;
}

// The period is year and month as in "2403". The ordinary, accrual and reversal amounts have a
// column each, and callers pass an empty string for those a line doesn't use.
std::string journalRecord(const JournalLine& l) {
  namespace j = r::pbgljrl;
  std::string rec = blank(j::length);
  r::set(rec, j::glAccount, l.account);
  r::set(rec, j::glYear, l.period.substr(0, 2));
  r::set(rec, j::glMonth, l.period.substr(2, 2));
  r::set(rec, j::clientNo, l.client);
  r::set(rec, j::jobNo, l.job);
  r::set(rec, j::invoiceNo, l.invoice);
  r::setRight(rec, j::glAmount, l.amount);
  r::setRight(rec, j::accrualAmount, l.accrual);
  r::setRight(rec, j::reversalAmount, l.reversal);
  return rec;
}

std::string timeAdjustmentRecord(const std::string& code, const std::string& timeEntry) {
  std::string rec = blank(r::pbtimadj::length);
  r::set(rec, r::pbtimadj::adjustmentCode, code);
  // The first byte keeps the code and the time record follows, shifted by one and cut at the end
  // to fit. The time record must have at least the adjustment's length less one, or the result
  // would come out short.
  rec.replace(1, rec.size() - 1, timeEntry.substr(0, rec.size() - 1));
  return rec;
}

std::string invoiceFormatFile(const InvoiceFormatSpec& spec) {
  // The items are found by position: 140 texts, the second column flag at 140, the sort order at
  // 167 and six sections of ten from 168, which end exactly at 228. Items 141 to 166 stay empty.
  std::vector<std::string> items(228);
  for (int i = 0; i < 140; ++i)
    items[static_cast<size_t>(i)] = "\"item " + std::to_string(i + 1) + "\"";
  items[140] = spec.secondColumn ? "-1" : "0";
  // Text items have quotes around them, while flags and range bounds are bare numbers.
  items[167] = "\"" + spec.sortOrder + "\"";
  for (size_t s = 0; s < 6; ++s) {
    size_t base = 168 + 10 * s;
    items[base] = "\"Section " + std::to_string(s + 1) + "\"";
    // The zeros go in before the ranges, so that sections and ranges the spec leaves out read back
    // as 0 to 0.
    for (size_t k = 0; k < 9; ++k) items[base + 1 + k] = "0";
    if (s >= spec.sections.size()) continue;
    // Only three ranges fit, and further ones are dropped. For the second section base is 178, so
    // the ranges 200 to 299 and 300 to 310 fill items 179 to 182.
    for (size_t k = 0; k < spec.sections[s].size() && k < 3; ++k) {
      items[base + 1 + 2 * k] = std::to_string(spec.sections[s][k].first);
      items[base + 2 + 2 * k] = std::to_string(spec.sections[s][k].second);
    }
  }
  return encodeInvoiceFormat(items);
}

}  // namespace koral::agency
