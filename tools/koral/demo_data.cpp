// The sample agency: a few clients and jobs with time, cost, purchase, retainer and
// advance entries waiting to be billed in the current period.
#include "tools/koral/demo_data.h"

#include "records/billcat.h"
#include "records/client.h"
#include "records/control.h"
#include "records/job.h"
#include "records/pbmaster.h"
#include "records/pbtax.h"
#include "runtime/keyed_engine.h"
#include "tools/koral/data_files.h"

namespace koral::tool {

namespace {

namespace r = koral::rec;

// Record builders start from a string of exactly the record's length, so a field that is not set
// afterwards stays spaces.
std::string blank(int length) { return std::string(static_cast<size_t>(length), ' '); }

// Client numbers are four digits here, and jobs and billing entries repeat the same text, so a
// changed number has to be changed in those records too.
std::string client(const char* no, const char* name, const char* street, const char* town) {
  std::string c = blank(r::client::length);
  r::set(c, r::client::clientNo, no);
  r::set(c, r::client::clientName, name);
  r::set(c, r::client::addressLine1, street);
  r::set(c, r::client::addressLine2, town);
  r::set(c, r::client::noChargeFlag, "N");
  return c;
}

// The one title fills both the description and the title field. The opening date is fixed at
// 24-01-15, which is earlier than the dates of the sample entries, and only the retainer flag
// depends on the caller: true gives "Y", false gives "N".
std::string job(const char* clientNo, const char* jobNo, const char* title, bool retainer) {
  std::string j = blank(r::job::length);
  r::set(j, r::job::jobClientNo, clientNo);
  r::set(j, r::job::jobNo, jobNo);
  r::set(j, r::job::jobDescription, title);
  r::set(j, r::job::jobTitle, title);
  r::set(j, r::job::openedYear, "24");
  r::set(j, r::job::openedMonth, "01");
  r::set(j, r::job::openedDay, "15");
  r::set(j, r::job::retainerFlag, retainer ? "Y" : "N");
  r::set(j, r::job::closeOutFlag, "B");
  r::set(j, r::job::jobTaxFlags, "A");
  return j;
}

// The code doubles as the category's default posting code, and the one account goes into both
// income account fields. The "A" in the tax flags is the letter of the one tax record in
// demoAgency.
std::string category(const char* code, const char* name, const char* account) {
  std::string b = blank(r::billcat::length);
  r::set(b, r::billcat::categoryCode, code);
  r::set(b, r::billcat::categoryName, name);
  r::set(b, r::billcat::defaultPostingCode, code);
  r::set(b, r::billcat::categoryIncomeAccount, account);
  r::set(b, r::billcat::categoryIncomeAccount2, account);
  r::set(b, r::billcat::categoryTaxFlags, "A");
  return b;
}

// The rate is text with two decimals, "6.00" in the sample, and goes through setRight as the
// amounts and hours do, while codes and names go through set.
std::string tax(const char* letter, const char* name, const char* account, const char* rate) {
  std::string t = blank(r::pbtax::length);
  r::set(t, r::pbtax::taxLetter, letter);
  r::set(t, r::pbtax::taxName, name);
  r::set(t, r::pbtax::taxIncomeAccount, account);
  r::setRight(t, r::pbtax::taxRate, rate);
  return t;
}

std::string control() {
  namespace c = r::control;
  std::string k = blank(c::length);
  // Pairs of a field's address and its text, so that one loop can fill the record. The category
  // ranges have to cover the codes in demoAgency: 100 and 110 lie in 100-199, 200 in 200-299, 300
  // in 300-399 and 400 in 400-499, while 900 is named singly as the advance category. The period,
  // month 03 of 2024, is the one the sample entries are dated in, and the last invoice date,
  // 24-02-29, comes just before it.
  const std::pair<const r::Field*, const char*> values[] = {
      {&c::timeCategoryLow, "100"},
      {&c::timeCategoryHigh, "199"},
      {&c::costOnlyCategoryLow, "200"},
      {&c::costOnlyCategoryHigh, "299"},
      {&c::secondCategoryLow, "300"},
      {&c::secondCategoryHigh, "399"},
      {&c::thirdCategoryLow, "400"},
      {&c::thirdCategoryHigh, "499"},
      {&c::advanceCategory, "900"},
      {&c::periodMonth, "03"},
      {&c::periodYear, "2024"},
      {&c::receivableAccount, "1200000"},
      {&c::estimateAccount, "2300000"},
      {&c::costCloseOutAccount, "5900000"},
      {&c::purchaseCloseOutAccount, "5910000"},
      {&c::writeOffAccount, "5920000"},
      {&c::costCloseOutCode, "CCO"},
      {&c::purchaseCloseOutCode, "PCO"},
      {&c::writeOffCode, "WOF"},
      {&c::lastInvoiceYear, "24"},
      {&c::lastInvoiceMonth, "02"},
      {&c::lastInvoiceDay, "29"}};
  for (const auto& [field, value] : values) r::set(k, *field, value);
  r::setRight(k, c::entryCounter, "1");
  return k;
}

// The header every billing master entry has; date is yymmdd.
std::string entry(const char* clientNo, const char* jobNo, const char* categoryCode,
                  const char* type, const char* entryNo) {
  namespace m = r::pbmaster;
  // The type, "1" to "5", tells which layout the rest of the record has: time, cost, purchase,
  // retainer or advance. The builders below pass the type that matches the fields they go on to
  // fill, and the two must stay in step.
  std::string e = blank(m::length);
  r::set(e, m::clientNo, clientNo);
  r::set(e, m::jobNo, jobNo);
  r::set(e, m::categoryCode, categoryCode);
  r::set(e, m::recordType, type);
  r::setRight(e, m::entryNo, entryNo);
  r::set(e, m::billingStatus, "B");
  return e;
}

void date(std::string& e, const r::Field& y, const r::Field& m, const r::Field& d,
          const char* yymmdd) {
  // Cuts the text by position: "240304" gives year 24, month 03 and day 04. The text must have all
  // six digits, since substr throws when it is shorter than the start position.
  std::string t = yymmdd;
  r::set(e, y, t.substr(0, 2));
  r::set(e, m, t.substr(2, 2));
  r::set(e, d, t.substr(4, 2));
}

// The category is used as the posting code as well. The amount is stored as given and not worked
// out from the hours, so both must be changed together: the sample entries keep to 75.00 an hour,
// as 6.50 hours make 487.50.
std::string timeEntry(const char* cl, const char* jb, const char* cat, const char* no,
                      const char* yymmdd, const char* employee, const char* text, const char* hours,
                      const char* amount) {
  namespace t = r::pbmaster::time;
  std::string e = entry(cl, jb, cat, "1", no);
  date(e, t::entryYear, t::entryMonth, t::entryDay, yymmdd);
  r::set(e, t::employeeNo, employee);
  r::set(e, t::description, text);
  r::setRight(e, t::hours, hours);
  r::set(e, t::postingCode, cat);
  r::setRight(e, t::cost, "0.00");
  r::setRight(e, t::amount, amount);
  return e;
}

std::string costEntry(const char* cl, const char* jb, const char* cat, const char* no,
                      const char* yymmdd, const char* vendor, const char* text,
                      const char* amount) {
  namespace c = r::pbmaster::cost;
  std::string e = entry(cl, jb, cat, "2", no);
  date(e, c::entryYear, c::entryMonth, c::entryDay, yymmdd);
  r::set(e, c::vendorNo, vendor);
  // The vendor's invoice number is built from the entry number, so entry 3 gets "V3"; purchases
  // use "P" in the same way.
  r::set(e, c::vendorInvoiceNo, "V" + std::string(no));
  r::set(e, c::description, text);
  r::setRight(e, c::amount, amount);
  r::set(e, c::postingCode, cat);
  // The period is fixed and not taken from yymmdd. A new entry dated outside March 2024 would
  // still carry period 24/03, the same month as in the control record.
  r::set(e, c::periodYear, "24");
  r::set(e, c::periodMonth, "03");
  return e;
}

// Takes two amounts, both posted to the category's code; the radio sample has 1800.00 and 180.00.
// The vendor is the same for every purchase.
std::string purchaseEntry(const char* cl, const char* jb, const char* cat, const char* no,
                          const char* yymmdd, const char* text, const char* amount,
                          const char* amount2) {
  namespace p = r::pbmaster::purchase;
  std::string e = entry(cl, jb, cat, "3", no);
  date(e, p::entryYear, p::entryMonth, p::entryDay, yymmdd);
  r::set(e, p::vendorNo, "0042");
  r::set(e, p::vendorInvoiceNo, "P" + std::string(no));
  r::set(e, p::description, text);
  r::setRight(e, p::amount, amount);
  r::set(e, p::postingCode, cat);
  r::set(e, p::periodYear, "24");
  r::set(e, p::periodMonth, "03");
  r::setRight(e, p::amount2, amount2);
  r::set(e, p::postingCode2, cat);
  return e;
}

// Has a span of months instead of an entry date, January to December 2024. The years have four
// digits here, unlike the two-digit years of the cost and purchase periods.
std::string retainerEntry(const char* cl, const char* jb, const char* cat, const char* no,
                          const char* text, const char* amount) {
  namespace t = r::pbmaster::retainer;
  std::string e = entry(cl, jb, cat, "4", no);
  r::set(e, t::description, text);
  r::setRight(e, t::amount, amount);
  r::set(e, t::fromYear, "2024");
  r::set(e, t::fromMonth, "01");
  r::set(e, t::toYear, "2024");
  r::set(e, t::toMonth, "12");
  r::set(e, t::billedFlag, "N");
  return e;
}

// Starts as an advance not yet billed, with nothing of it applied.
std::string advanceEntry(const char* cl, const char* jb, const char* cat, const char* no,
                         const char* yymmdd, const char* text, const char* amount) {
  namespace a = r::pbmaster::advance;
  std::string e = entry(cl, jb, cat, "5", no);
  date(e, a::entryYear, a::entryMonth, a::entryDay, yymmdd);
  r::set(e, a::description, text);
  r::setRight(e, a::amount, amount);
  r::set(e, a::advanceBilled, "N");
  r::setRight(e, a::appliedAmount, "0.00");
  return e;
}

}  // namespace

// Keys are the names of the data files, and each value holds that file's complete records. The
// control record is not among them, because loadDemoAgency updates it in place instead of
// inserting it.
std::map<std::string, std::vector<std::string>> demoAgency() {
  std::map<std::string, std::vector<std::string>> files;
  files["CLIENT"] = {client("0001", "Harbour Foods Ltd", "12 Quay Street", "Portsmouth"),
                     client("0002", "Northwind Travel", "4 Station Road", "Bristol"),
                     client("0003", "Bluebell Dairy", "Mill Lane Farm", "Taunton")};
  files["JOB"] = {job("0001", "0101", "Spring catalogue", false),
                  job("0001", "0102", "Radio campaign", false),
                  job("0002", "0201", "Brochure reprint", false),
                  job("0003", "0301", "Monthly retainer", true)};
  files["BILLCAT"] = {
      category("100", "Creative time", "4100000"), category("110", "Account service", "4110000"),
      category("200", "Printing", "4200000"),      category("300", "Media", "4300000"),
      category("400", "Retainer fees", "4400000"), category("900", "Advance billing", "4900000")};
  files["PBTAX"] = {tax("A", "Sales tax", "2200000", "6.00")};
  // Entry numbers run from 1 to 7 across all clients and types. Each client, job and category used
  // here must also be in the lists above.
  files["PBMASTER"] = {
      timeEntry("0001", "0101", "100", "1", "240304", "007", "Catalogue layout", "6.50", "487.50"),
      timeEntry("0001", "0101", "110", "2", "240305", "012", "Client meeting", "2.00", "150.00"),
      costEntry("0001", "0101", "200", "3", "240311", "0042", "Proof prints", "212.40"),
      purchaseEntry("0001", "0102", "300", "4", "240312", "Radio air time", "1800.00", "180.00"),
      timeEntry("0002", "0201", "100", "5", "240318", "007", "Brochure copy changes", "3.25",
                "243.75"),
      advanceEntry("0002", "0201", "900", "6", "240301", "Advance on reprint", "500.00"),
      retainerEntry("0003", "0301", "400", "7", "Monthly retainer fee", "750.00")};
  return files;
}

// Stops at the first failure and returns false with the reason in error; records added before that
// stay in the files. Pass error in empty, because text already in it would hide the message for a
// failed control record.
bool loadDemoAgency(const std::string& dir, std::string& error) {
  std::string prefix = dirPrefix(dir);
  // The map is walked in name order, not in the order demoAgency fills it: BILLCAT, CLIENT, JOB,
  // PBMASTER, PBTAX.
  for (const auto& [name, records] : demoAgency()) {
    int status = 0;
    auto f = rt::KeyedFile::open(prefix + name, rt::OpenMode::kSingleUser, status, error);
    if (!f) return false;
    for (const auto& rec : records) {
      if ((status = f->insert(rec)) != 0) {
        error = "cannot add a record to " + name + " (status " + std::to_string(status) + ")";
        return false;
      }
    }
    f->flush();
  }
  int status = 0;
  auto k = rt::KeyedFile::open(prefix + "PBCONTRL", rt::OpenMode::kSingleUser, status, error);
  std::string old;
  // The order matters: the file must be open and its first record read before update, which is
  // given only the new contents and no key. PBCONTRL must therefore hold a record already. What
  // was read into old is not used, so the new record replaces the former contents completely.
  if (!k || k->getFirst(0, old) != 0 || k->update(control()) != 0 || k->flush() != 0) {
    // Keeps a more exact reason if the open call has already given one.
    if (error.empty()) error = "cannot write the control record";
    return false;
  }
  return true;
}

}  // namespace koral::tool
