// What koral demo reports about a data directory between runs: the billing period, the
// invoices in the receivable archive, the journal's balance per invoice, and which
// live files a run changed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace koral::tool {

// The records of a keyed file in key 0 order; empty when it cannot be read.
std::vector<std::string> keyedRecords(const std::string& dir, const std::string& file);

// "mm-yyyy" of the control record.
std::string billingPeriod(const std::string& dir);

struct Invoices {
  std::set<std::string> numbers;  // invoice numbers
  long long totalCents = 0;
};
// The receivable charges of ARCHARG.
Invoices archiveInvoices(const std::string& dir);
// The invoice numbers of the invoice detail file PBINVDET.
std::set<std::string> detailInvoices(const std::string& dir);

// Journal amounts (cents) per client + job + invoice that do not sum to zero.
std::map<std::string, long long> unbalancedJournal(const std::string& dir, const std::string& file);

// The reports in a printer file: each title with the line its first page starts on;
// invoices count as one entry "INVOICES" at the first and the number printed.
struct PrintedReport {
  std::string title;
  int line = 0;
  int count = 1;
};
std::vector<PrintedReport> printedReports(const std::string& path);

// A fingerprint of every live data file (working copies left out), by file name.
std::map<std::string, std::string> fileFingerprints(const std::string& dir);
// The names whose fingerprint differs (added, changed or removed).
std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after);

// Cents of a decimal amount text ("-12.50", blank = 0).
long long amountCents(const std::string& text);
std::string centsText(long long cents);

}  // namespace koral::tool
