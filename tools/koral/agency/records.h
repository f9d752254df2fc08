// Builders of single records of an agency's files, from the record layouts: masters,
// tables, the control record, billing master entries of every type, journal lines and
// time adjustments. Every builder takes a small value struct so that a generator of any
// size can fill them in a loop; a field left empty in the struct stays blank.
#pragma once

#include <string>
#include <vector>

namespace koral::agency {

struct Client {
  std::string no, name, street, town;
  std::string noCharge = "N";  // "Y" no-charge time invoiced blank, "N" closed
  std::string secondAmount;    // "S": second amounts shown apart
  std::string combined;        // "Y": consecutive jobs share one invoice
  std::string taxFlags;        // position n "Y": jurisdiction n applies
};
std::string clientRecord(const Client& c);

struct Job {
  std::string client, no, title;
  std::string state = "B";  // "B", "F", "S"; anything else is not billed
  bool retainer = false;
  std::string closeOut, noCharge;  // "B": status "C" / "N" entries processed
  std::string taxFlags, format, billTo;
  std::string summary;  // "Y": one line per job
  std::string timeDetail = "H", purchaseDetail = "B", costDetail = "B";
  std::string emptyCategory;      // "Y": subtotal even when empty
  std::string opened = "240115";  // yymmdd
};
std::string jobRecord(const Job& j);

struct Category {
  std::string code, name, account, account2, taxFlags, taxFlags2, postingCode;
};
std::string categoryRecord(const Category& c);

struct Tax {
  std::string letter, name, account, rate, taxOnTax;  // rate as "6.00"
};
std::string taxRecord(const Tax& t);

std::string employeeRecord(const std::string& no, const std::string& name);
std::string accountRecord(const std::string& no, const std::string& name);

struct Control {
  std::string periodMonth = "03", periodYear = "2024";
  std::string lastInvoice = "240229";  // yymmdd
  std::string receivable = "1200000", estimate = "2300000";
  std::string costCloseOut = "5900000", purchaseCloseOut = "5910000", writeOff = "5920000";
  std::string discountTerms = "Less 2% if paid within 10 days";
  std::string secondAmountText = "Media commission";
  std::string companyName = "Koral Sample Agency";
  int entryCounter = 1;
};
std::string controlRecord(const Control& c);

// What every billing master entry has.
struct Entry {
  std::string client, job, category;
  int no = 0;
  std::string status = "B";  // billingStatus ("A": actual applied against an estimate)
  std::string quote;         // "Q" estimate
  std::string date;          // yymmdd (types 1, 2, 3, 5)
  std::string description, amount;
  // What a billing run sets on an entry it billed (blank on entries still to bill).
  std::string invoice, postPeriod, priorStatus;  // postPeriod yymm
  std::string incomeAccount;                     // types 1, 2 and 3
};

// An estimate entry as the run that billed it leaves it: status "D", its description
// blank (the applied amounts are kept in those bytes), the invoice, the posting period
// (yymm), prior status "B" and the estimate account it was credited to.
void markBilledEstimate(Entry& e, const std::string& invoice, const std::string& postPeriod,
                        const std::string& estimateAccount);

struct TimeEntry : Entry {
  std::string employee, hours, cost = "0.00";
};
std::string timeRecord(const TimeEntry& e);

struct CostEntry : Entry {
  std::string vendor, vendorInvoice, period = "2403";  // yymm accounting period
};
std::string costRecord(const CostEntry& e);

struct PurchaseEntry : CostEntry {
  std::string amount2, discountPercent, discountDate;  // discountDate yymmdd
  int discountDays = 0;
};
std::string purchaseRecord(const PurchaseEntry& e);

struct RetainerEntry : Entry {
  std::string from = "202401", to = "202412";  // yyyymm
  std::string billed = "N";
};
std::string retainerRecord(const RetainerEntry& e);

struct AdvanceEntry : Entry {
  std::string billed = "N", applied = "0.00";
};
std::string advanceRecord(const AdvanceEntry& e);

struct JournalLine {
  std::string account, period = "2403", client, job, invoice;  // period yymm
  std::string amount, accrual, reversal;
};
std::string journalRecord(const JournalLine& l);

// A time adjustment: the code and the first bytes of a time entry.
std::string timeAdjustmentRecord(const std::string& code, const std::string& timeEntry);

// An invoice format file's bytes: sort order "A", "N" or "D", the second-amount column,
// and up to six sections of category ranges.
struct InvoiceFormatSpec {
  std::string sortOrder = "N";
  bool secondColumn = false;
  std::vector<std::vector<std::pair<int, int>>> sections;  // at most 3 ranges each
};
std::string invoiceFormatFile(const InvoiceFormatSpec& spec);

// Amount text as the records hold it: two decimals from cents.
std::string cents(long long value);

}  // namespace koral::agency
