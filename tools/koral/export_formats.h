// The forms other accounting tools read, built from records: the general-ledger journal
// as CSV or as a plain-text accounting journal (the hledger format), and the receivable
// charges as CSV. Every amount stays a decimal text (sums through decimalTextOp); texts
// of the PC's character set come out as UTF-8. Nothing here reads or writes files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace koral::tool {

// Account number -> account name, or client number -> client name (UTF-8, trimmed).
using Names = std::map<std::string, std::string>;

// One journal record as exported: the journal-line rules of the reports decide its kind
// and its debit and credit.
struct ExportedLine {
  std::string period;  // "MM-YYYY"
  std::string date;    // the first day of the period, "YYYY-MM-01"
  std::string invoice, client, job, account, accountName;
  std::string debit, credit;  // two decimals
  std::string kind;           // "billing", "accrual" or "conversion"
};

// The journal records (in key order) as exported lines, only those of period ("MM-YYYY")
// when it is not empty. false with a message naming the record when one has no real
// period or an amount that is not a decimal number.
bool exportedJournal(const std::vector<std::string>& records, const Names& accounts,
                     const std::string& period, std::vector<ExportedLine>& lines,
                     std::string& error);

// "MM-YYYY" with a month from 01 to 12.
bool isPeriodText(const std::string& period);

std::string journalCsv(const std::vector<ExportedLine>& lines);

// One transaction per invoice (and job) of a period, dated the first day of the period,
// tagged client:, job: and kind:; accrual and conversion lines make transactions of their
// own. Each line is a posting of debit less credit to "account name". The transactions
// whose postings do not add up to zero are named in unbalanced.
std::string journalHledger(const std::vector<ExportedLine>& lines,
                           std::vector<std::string>& unbalanced);

// The receivable charges as CSV, in invoice-number order. false with a message naming the
// record when a date or an amount cannot be read.
bool invoicesCsv(const std::vector<std::string>& records, const Names& clients, std::string& csv,
                 std::string& error);

}  // namespace koral::tool
