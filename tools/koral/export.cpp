// koral export: the general-ledger journal (PBGLJRL, or the month-end working copy
// PBGLJRLN) as CSV or as an hledger journal, and the receivable charges (ARCHARG) as CSV,
// for other accounting tools. Arguments are checked and the whole output built before
// anything is written; --out is written through a temporary beside it.
#include "records/client.h"
#include "records/glacctnn.h"
#include "records/layout.h"
#include "runtime/codepage437.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"
#include "tools/koral/export_formats.h"

namespace koral::tool {

namespace {

constexpr int kByJob = 1;  // PBGLJRL key 1: client, job, invoice, account

// Looks the name up, then reads it in the order of the given key. On failure error holds the
// reason, and the caller adds the file's name where it needs to.
bool readFile(const std::string& dir, const std::string& name, int key,
              std::vector<std::string>& records, std::string& error) {
  DataFile file;
  if (!findDataFile(name, file, error)) return false;
  std::string base = dirPrefix(dir) + file.name;
  // Tested apart from the read so that a directory without the file gets a message naming both.
  if (!pathExists(base + ".DAT")) {
    error = dir + " has no " + file.name;
    return false;
  }
  return keyedRecords(base, file, key, records, error);
}

// Names from a master file, as UTF-8; a directory without the file gives none.
bool readNames(const std::string& dir, const std::string& name, const rec::Field& number,
               const rec::Field& text, Names& names, std::string& error) {
  // Names are an extra to the export: without the master file the name columns stay empty and the
  // export goes on. A file that exists but cannot be read is still an error.
  if (!pathExists(dirPrefix(dir) + name + ".DAT")) return true;
  std::vector<std::string> records;
  if (!readFile(dir, name, 0, records, error)) return false;
  for (const std::string& r : records) {
    std::string value = rt::cp437ToUtf8(rec::get(r, text));
    // For an all-blank name find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
    // erased.
    value.erase(value.find_last_not_of(' ') + 1);
    // The key keeps its stored blanks, because the lookups use the untrimmed number field of the
    // journal or charge record. A repeated number takes the later name.
    names[rec::get(r, number)] = value;
  }
  return true;
}

// Checks the options against each other before a record is read, so a mistake in the call ends
// with status 2 and not as a data error.
bool checkArguments(const ExportOptions& o, std::string& error) {
  if (!pathExists(o.dir)) {
    error = "no data directory " + o.dir;
    return false;
  }
  if (o.what == "journal") {
    if (o.format != "csv" && o.format != "hledger") {
      error = "unknown format \"" + o.format + "\" for the journal (csv or hledger)";
      return false;
    }
    if (!o.period.empty() && !isPeriodText(o.period)) {
      error = "--period \"" + o.period + "\" is not a month MM-YYYY (01-1980 to 12-2079)";
      return false;
    }
    return true;
  }
  if (o.what == "invoices") {
    if (o.format != "csv") {
      error = "unknown format \"" + o.format + "\" for the invoices (csv)";
      return false;
    }
    // Options that have no effect on invoices are refused rather than ignored, so a caller does
    // not take the full list for one month's.
    if (!o.period.empty() || o.working) {
      error = std::string(o.working ? "--working" : "--period") + " is for the journal only";
      return false;
    }
    return true;
  }
  error = "unknown export \"" + o.what + "\" (journal or invoices)";
  return false;
}

// Reads the records and account names, turns them into checked lines, then formats them. Both
// formats start from the same lines, so they agree on period, kind and amounts.
bool journalExport(const ExportOptions& o, std::string& out, std::string& error) {
  std::string file = o.working ? "PBGLJRLN" : "PBGLJRL";
  std::vector<std::string> records;
  Names accounts;
  std::vector<ExportedLine> lines;
  if (!readFile(o.dir, file, kByJob, records, error) ||
      !readNames(o.dir, "GLACCTNN", rec::glacctnn::accountNo, rec::glacctnn::accountName, accounts,
                 error))
    return false;
  if (!exportedJournal(records, accounts, o.period, lines, error)) {
    error = file + ": " + error;
    return false;
  }
  if (o.format == "csv") {
    out = journalCsv(lines);
    return true;
  }
  std::vector<std::string> unbalanced;
  out = journalHledger(lines, unbalanced);
  // A transaction that does not balance is reported but stays in the output, and the export still
  // succeeds.
  for (const std::string& t : unbalanced) complain("export: warning: " + t);
  return true;
}

bool invoicesExport(const ExportOptions& o, std::string& out, std::string& error) {
  std::vector<std::string> records;
  Names clients;
  if (!readFile(o.dir, "ARCHARG", 0, records, error) ||
      !readNames(o.dir, "CLIENT", rec::client::clientNo, rec::client::clientName, clients, error))
    return false;
  // Client names come from CLIENT, since the charge record supplies only the client number here.
  if (!invoicesCsv(records, clients, out, error)) {
    error = "ARCHARG: " + error;
    return false;
  }
  return true;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when reading, building or writing fails, and 0 on success.
int exportCommand(const ExportOptions& options) {
  std::string error, out;
  if (!checkArguments(options, error)) {
    complain("export: " + error);
    return 2;
  }
  // checkArguments lets through two values of what, so anything but "journal" means invoices here.
  // A new kind of export needs a branch in both places.
  bool built = options.what == "journal" ? journalExport(options, out, error)
                                         : invoicesExport(options, out, error);
  if (!built) {
    complain("export: " + error);
    return 1;
  }
  // Reached only with the complete text in out, so a bad record leaves an earlier output file as
  // it was.
  if (!writeOutput(options.out, out, error)) {
    complain("export: " + error);
    return 1;
  }
  return 0;
}

}  // namespace koral::tool
