// Reading the figures koral demo prints from a data directory.
#include "tools/koral/demo_figures.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <functional>

#include "records/archarg.h"
#include "records/control.h"
#include "records/layout.h"
#include "records/pbgljrl.h"
#include "records/pbinvdet.h"
#include "tools/koral/data_files.h"

namespace koral::tool {

namespace r = koral::rec;

// Gives a missing, unknown or unreadable file the same answer, an empty list, so the figures built
// on it come out as zero or empty instead of failing.
std::vector<std::string> keyedRecords(const std::string& dir, const std::string& file) {
  std::vector<std::string> out;
  std::string base = dirPrefix(dir) + file, error;
  DataFile found;
  // The tests stop at the first failure, so no read is tried without the .DAT file. Whatever a
  // failed read may have left in out is cleared.
  if (!pathExists(base + ".DAT") || !findDataFile(file, found, error) ||
      !keyedRecords(base, found, 0, out, error))
    out.clear();
  return out;
}

// Uses the first record of PBCONTRL; "?" stands for a control file that is missing, unreadable or
// empty.
std::string billingPeriod(const std::string& dir) {
  auto records = keyedRecords(dir, "PBCONTRL");
  if (records.empty()) return "?";
  return r::get(records[0], r::control::periodMonth) + "-" +
         r::get(records[0], r::control::periodYear);
}

// Works in whole cents, so sums are exact and can be compared with zero. " -12.5" loses its blank,
// then its sign, splits into "12" and "5", and gives -1250.
long long amountCents(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += c;
  if (t.empty()) return 0;
  bool negative = t[0] == '-';
  // The sign is taken off before the split because the whole part of "-0.50" is zero and could not
  // carry it; the result is negated at the end.
  if (negative) t.erase(0, 1);
  size_t point = t.find('.');
  std::string whole = point == std::string::npos ? t : t.substr(0, point);
  std::string frac = point == std::string::npos ? "" : t.substr(point + 1);
  // Padding and cutting leave two digits: "" becomes "00", "5" becomes "50", and "129" becomes
  // "12" without rounding.
  frac = (frac + "00").substr(0, 2);
  long long v = std::atoll(whole.c_str()) * 100 + std::atoll(frac.c_str());
  return negative ? -v : v;
}

// The sign is written apart from the digits because -5 / 100 is 0 and would lose it: -5 gives
// "-0.05".
std::string centsText(long long cents) {
  std::string sign = cents < 0 ? "-" : "";
  long long a = std::llabs(cents);
  std::string frac = std::to_string(a % 100);
  return sign + std::to_string(a / 100) + "." + (frac.size() < 2 ? "0" : "") + frac;
}

Invoices archiveInvoices(const std::string& dir) {
  Invoices inv;
  for (const auto& rec : keyedRecords(dir, "ARCHARG")) {
    // The set holds a number once even if several charges carry it, while each charge adds to the
    // total.
    inv.numbers.insert(r::get(rec, r::archarg::invoiceNo));
    inv.totalCents += amountCents(r::get(rec, r::archarg::chargeAmount));
  }
  return inv;
}

std::set<std::string> detailInvoices(const std::string& dir) {
  std::set<std::string> numbers;
  for (const auto& rec : keyedRecords(dir, "PBINVDET"))
    numbers.insert(r::get(rec, r::pbinvdet::invoiceNo));
  return numbers;
}

std::map<std::string, long long> unbalancedJournal(const std::string& dir,
                                                   const std::string& file) {
  namespace j = r::pbgljrl;
  // Debits and credits carry opposite signs, so a balanced client, job and invoice adds up to zero
  // and is left out of the result below.
  std::map<std::string, long long> sums;
  for (const auto& rec : keyedRecords(dir, file))
    sums[r::get(rec, j::clientNo) + "/" + r::get(rec, j::jobNo) + "/" +
         r::get(rec, j::invoiceNo)] += amountCents(r::get(rec, j::glAmount));
  std::map<std::string, long long> out;
  for (const auto& [key, sum] : sums)
    if (sum != 0) out[key] = sum;
  return out;
}

namespace {

// The length test comes first, so the loop cannot index past the end of a short line.
bool digitsAt(const std::string& s, size_t at, size_t count) {
  if (s.size() < at + count) return false;
  for (size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The title of a report's first heading line ("29MAR24  17:00   TITLE   Page    1"),
// or an empty text.
std::string firstPageTitle(std::string line) {
  // A form feed before the heading would shift the fixed columns tested below by one.
  if (!line.empty() && line[0] == '\f') line.erase(0, 1);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  // Columns 0-1 and 5-6 hold day and year, 9-10 and 12-13 the time. The order matters: the digit
  // test at 5 proves the line long enough for compare at 7, and the size test precedes line[11].
  if (!digitsAt(line, 0, 2) || !digitsAt(line, 5, 2) || line.compare(7, 2, "  ") != 0 ||
      !digitsAt(line, 9, 2) || line.size() < 15 || line[11] != ':' || !digitsAt(line, 12, 2))
    return "";
  // The last "Page" is taken, so a title containing that word is not cut short.
  size_t page = line.rfind("Page");
  if (page == std::string::npos || page < 15) return "";
  std::string number = line.substr(page + 4);
  number.erase(0, number.find_first_not_of(' '));
  // Headings of later pages have another number and give no title, which keeps a report to one
  // entry.
  if (number != "1") return "";
  std::string title = line.substr(14, page - 14);
  size_t first = title.find_first_not_of(' '), last = title.find_last_not_of(' ');
  return first == std::string::npos ? "" : title.substr(first, last - first + 1);
}

}  // namespace

std::vector<PrintedReport> printedReports(const std::string& path) {
  std::vector<PrintedReport> reports;
  std::string bytes, error;
  if (!readWholeFile(path, bytes, error)) return reports;
  int number = 0;
  // True while the last entry is "INVOICES", so reports.back() is the one to count up. A report
  // title resets it, and invoices after that title open a new entry.
  bool inInvoices = false;
  for (const auto& line : splitLines(bytes)) {
    ++number;
    if (std::string title = firstPageTitle(line); !title.empty()) {
      reports.push_back({title, number, 1});
      inInvoices = false;
    } else if (line.find("I N V O I C E") != std::string::npos) {
      if (inInvoices) {
        ++reports.back().count;
      } else {
        reports.push_back({"INVOICES", number, 1});
        inInvoices = true;
      }
    }
  }
  return reports;
}

namespace {

// Working copies, hand-over and scratch files: not live data.
bool isWorkingFile(const std::string& name) {
  static const std::set<std::string> working = {
      "PBMASTN",  "ARCHNEW",  "PRPOSTN",  "PB2GLNEW", "PBGLJRLN", "PBINVDET", "PBBILL",  "PBEOMMAS",
      "PBEOMJOB", "PBUNAPCR", "PBJOBKEY", "APXREFN",  "PBCONTRN", "PBTRINTN", "PBTIMADN"};
  return working.count(name) > 0;
}

}  // namespace

std::map<std::string, std::string> fileFingerprints(const std::string& dir) {
  std::map<std::string, std::string> prints;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return prints;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    // The size test keeps the substr from starting before the name and drops a bare ".DAT".
    if (name.size() < 5 || name.substr(name.size() - 4) != ".DAT") continue;
    if (isWorkingFile(name.substr(0, name.size() - 4))) continue;
    std::string bytes, error;
    if (!readWholeFile(dirPrefix(dir) + name, bytes, error)) continue;
    // Size and hash stand for the contents. std::hash promises equal results only within one run
    // of a program, so prints must not be stored and compared later.
    prints[name.substr(0, name.size() - 4)] =
        std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }
  ::closedir(d);
  return prints;
}

// The first pass finds added and changed names, the second removed ones; each pass is in name
// order, so removed names come last.
std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, print] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != print) names.push_back(name);
  }
  for (const auto& [name, print] : before)
    if (!after.count(name)) names.push_back(name + " (removed)");
  return names;
}

}  // namespace koral::tool
