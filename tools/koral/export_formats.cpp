// Journal and receivable exports: records read through their layouts, classified and
// derived by the journal-line rules of the month-end reports, written as CSV rows or
// journal transactions.
#include "tools/koral/export_formats.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "programs/monreports/decimal_text.h"
#include "programs/monreports/journal_line.h"
#include "records/archarg.h"
#include "records/csv.h"
#include "records/layout.h"
#include "runtime/codepage437.h"

namespace koral::tool {

namespace {

namespace ar = rec::archarg;
using journal::LineKind;

// Strips blanks but not tabs or other white space; an all-blank text gives an empty one.
std::string trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A stored text as UTF-8, without its blanks at either end.
std::string text(const std::string& stored) { return trimmed(rt::cp437ToUtf8(stored)); }

// The empty test is needed because all_of is true for an empty text, which would then reach stoi
// in isoDate.
bool digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Blanks, an optional "-", digits with an optional point, blanks; or all blank (zero).
bool isDecimalText(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  // Nothing but blanks is accepted, as is an empty text.
  if (i == n) return true;
  if (s[i] == '-') ++i;
  // Records that a digit was seen on either side of the point: "5." and ".5" pass, "-" and "." do
  // not. In the loop below, any = ++i sets it because i is at least 1 after the step.
  bool any = false;
  while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) any = ++i;
  if (i < n && s[i] == '.')
    for (++i; i < n && std::isdigit(static_cast<unsigned char>(s[i])); ++i) any = true;
  while (i < n && s[i] == ' ') ++i;
  // Stopping short of the end means a stray character or a second number, as in "1 2".
  return any && i == n;
}

// The amount with exactly two decimals.
std::string twoDecimals(const std::string& amount) {
  // decimalTextOp leaves its result in its second argument, so the amount is added to a zero. The
  // arithmetic stays in decimal text, without binary rounding.
  std::string result = "0.00";
  decimalTextOp(amount, result, opAdd, 2);
  return result;
}

// The test is on text, so a zero that kept a minus sign has to be named as well.
bool isZero(const std::string& twoDecimalText) {
  return twoDecimalText == "0.00" || twoDecimalText == "-0.00";
}

// The month must be 1 to 12, as it indexes the table; isoDate tests that first. By the century
// rule 2000 has a 29 February and 2100 has not.
int daysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD" from two-digit parts; "" for a blank date; false for anything else.
bool isoDate(const std::string& yy, const std::string& mm, const std::string& dd,
             std::string& out) {
  out.clear();
  // A blank date is valid and leaves out empty, so a caller that must have a date also tests for
  // the empty text.
  if (trimmed(yy + mm + dd).empty()) return true;
  if (!digits(yy) || !digits(mm) || !digits(dd) || yy.size() != 2 || mm.size() != 2 ||
      dd.size() != 2)
    return false;
  std::string year = journal::fourDigitYear(yy);
  int month = std::stoi(mm), day = std::stoi(dd);
  // The month is tested before daysIn uses it. For "24", "02", "30" the year is 2024, daysIn gives
  // 29, and the date is refused.
  if (month < 1 || month > 12 || day < 1 || day > daysIn(month, std::stoi(year))) return false;
  out = year + "-" + mm + "-" + dd;
  return true;
}

// description and kindOrder compare these words, so a change here must be made there too.
const char* kindName(LineKind kind) {
  switch (kind) {
    case LineKind::kAccrual:
      return "accrual";
    case LineKind::kConversion:
      return "conversion";
    case LineKind::kBilling:
      break;
  }
  return "billing";
}

// Names a line by account, client, job and invoice, so that an error message leads the user to the
// record.
std::string lineName(const journal::JournalLine& l) {
  return "the line of account " + text(l.glAccount) + ", client " + text(l.clientNo) + ", job " +
         text(l.jobNo) + ", invoice " +
         (journal::isAccrualMarker(l.invoiceNo) ? "ACCRUAL" : text(l.invoiceNo));
}

bool exportedLine(const journal::JournalLine& l, const Names& accounts, ExportedLine& out,
                  std::string& error) {
  std::string date;
  // A journal line has month and year only, so the first of the month serves as its date. A blank
  // period passes isoDate and is caught by the empty test.
  if (!isoDate(l.glYear, l.glMonth, "01", date) || date.empty()) {
    error = lineName(l) + ": period \"" + l.glMonth + "-" + l.glYear + "\" is not a month";
    return false;
  }
  // The three amounts are checked before deriveColumns and the decimal arithmetic work with them.
  for (const std::string* amount : {&l.glAmount, &l.accrualAmount, &l.reversalAmount})
    if (!isDecimalText(*amount)) {
      error = lineName(l) + ": amount \"" + *amount + "\" is not a decimal number";
      return false;
    }
  journal::LineColumns c = journal::deriveColumns(l, journal::ReportSource::kLedger);
  // Searched with the account as stored, blanks included, because the names were entered under
  // that form. An unknown account gets an empty name.
  auto name = accounts.find(l.glAccount);
  out.period = l.glMonth + "-" + journal::fourDigitYear(l.glYear);
  out.date = date;
  // The accrual marker is no invoice number, so it becomes an empty invoice; the kind column still
  // tells accruals apart.
  out.invoice = journal::isAccrualMarker(l.invoiceNo) ? "" : text(l.invoiceNo);
  out.client = text(l.clientNo);
  out.job = text(l.jobNo);
  out.account = text(l.glAccount);
  out.accountName = name == accounts.end() ? "" : name->second;
  out.debit = twoDecimals(c.debitText);
  out.credit = twoDecimals(c.creditText);
  out.kind = kindName(c.kind);
  return true;
}

// The account of a posting: its number and name, the name's blank runs made single (two
// blanks end an account name) and colons (which start sub-accounts) made dashes.
std::string postingAccount(const ExportedLine& l) {
  std::string account = l.account;
  if (l.accountName.empty()) return account;
  account += ' ';
  for (char c : l.accountName) {
    if (c == ':') c = '-';
    if (c == '\t') c = ' ';
    // Tabs are already blanks here, so mixed runs shrink too, and a blank at the start of the name
    // joins the one after the number. Account 4000 with "Fees:  Net" becomes "4000 Fees- Net".
    if (c == ' ' && account.back() == ' ') continue;
    account += c;
  }
  return account;
}

// A tag value ends at a comma.
std::string tagValue(std::string value) {
  std::replace(value.begin(), value.end(), ',', '_');
  // An empty value is written as "-", so the tag still shows something.
  return value.empty() ? "-" : value;
}

std::string description(const ExportedLine& l) {
  if (l.kind == "accrual") return "Accrual";
  if (l.kind == "conversion") return "Conversion";
  return l.invoice.empty() ? "Billing without invoice" : "Invoice " + l.invoice;
}

// Sets the order within one date: billing, then conversion, then accrual. It is part of the
// transaction key.
int kindOrder(const std::string& kind) {
  return kind == "billing" ? 0 : kind == "conversion" ? 1 : 2;
}

using TransactionKey = std::tuple<std::string, int, std::string, std::string, std::string>;

}  // namespace

// The size test guards the fixed positions. The year goes through the two-digit window and must
// come back unchanged: "03-2024" gives 2024-03-01 and passes, while "03-1924" also gives 2024 and
// is refused.
bool isPeriodText(const std::string& period) {
  std::string date;
  return period.size() == 7 && period[2] == '-' && digits(period.substr(3)) &&
         isoDate(period.substr(5), period.substr(0, 2), "01", date) && !date.empty() &&
         date.substr(0, 4) == period.substr(3);
}

bool exportedJournal(const std::vector<std::string>& records, const Names& accounts,
                     const std::string& period, std::vector<ExportedLine>& lines,
                     std::string& error) {
  lines.clear();
  for (const std::string& record : records) {
    ExportedLine line;
    // Checked before the period filter, so a bad line of another month stops the export as well.
    if (!exportedLine(journal::journalLineOf(record), accounts, line, error)) return false;
    if (period.empty() || line.period == period) lines.push_back(std::move(line));
  }
  // "YYYY-MM-DD" sorts as text in date order. The stable sort keeps the order of the records
  // within a month, here that of the key they were read by.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ExportedLine& a, const ExportedLine& b) { return a.date < b.date; });
  return true;
}

// The fields of a row must stay in the order of the heading; nothing else ties the two together.
std::string journalCsv(const std::vector<ExportedLine>& lines) {
  std::string csv = rec::csvJoin({"period", "invoice", "client", "job", "account", "account_name",
                                  "debit", "credit", "kind"}) +
                    "\n";
  for (const ExportedLine& l : lines)
    csv += rec::csvJoin({l.period, l.invoice, l.client, l.job, l.account, l.accountName, l.debit,
                         l.credit, l.kind}) +
           "\n";
  return csv;
}

std::string journalHledger(const std::vector<ExportedLine>& lines,
                           std::vector<std::string>& unbalanced) {
  // Lines with the same date, kind, invoice, client and job form one transaction, and the map's
  // order is the order of output. The pointers refer into lines, which must not change meanwhile.
  std::map<TransactionKey, std::vector<const ExportedLine*>> transactions;
  size_t width = 0;
  for (const ExportedLine& l : lines) {
    transactions[{l.date, kindOrder(l.kind), l.invoice, l.client, l.job}].push_back(&l);
    // The widest account of the whole journal is needed before the first posting is written, so
    // that the amounts line up across transactions.
    width = std::max(width, postingAccount(l).size());
  }
  std::string out = "; general ledger journal, exported by koral\n";
  unbalanced.clear();
  for (const auto& [key, postings] : transactions) {
    const ExportedLine& first = *postings.front();
    std::string head = first.date + (first.invoice.empty() ? "" : " (" + first.invoice + ")") +
                       " " + description(first);
    out += "\n" + head + "  ; client:" + tagValue(first.client) + ", job:" + tagValue(first.job) +
           ", kind:" + first.kind + "\n";
    std::string sum = "0.00";
    for (const ExportedLine* l : postings) {
      // Starts as the credit and becomes debit less credit: a debit of 100.00 gives 100.00, a
      // credit of 40.00 gives -40.00.
      std::string amount = l->credit;
      decimalTextOp(l->debit, amount, opSubtract, 2);  // debit less credit
      decimalTextOp(amount, sum, opAdd, 2);
      std::string account = postingAccount(*l);
      // At least two blanks must follow the account, as they end its name; the rest right-aligns
      // amounts up to 14 characters. With width 20, an account of 12 and "-50.00", the gap is 20 -
      // 12 + 2 + 8 = 18.
      std::string gap(width - account.size() + 2 + (amount.size() < 14 ? 14 - amount.size() : 0),
                      ' ');
      out += "    " + account + gap + amount + "\n";
    }
    // The postings are already in the output; the caller decides what to do with the message.
    if (!isZero(sum))
      unbalanced.push_back(head + " (client " + first.client + ", job " + first.job +
                           ") is off by " + sum);
  }
  return out;
}

// Stops at the first bad record, and csv is assigned after the loop, so a failure leaves it
// untouched.
bool invoicesCsv(const std::vector<std::string>& records, const Names& clients, std::string& csv,
                 std::string& error) {
  // The stored invoice number is kept beside the finished row because the sort needs it and the
  // row is already joined text.
  std::vector<std::pair<std::string, std::string>> rows;  // invoice number, row
  for (const std::string& r : records) {
    std::string invoice = text(rec::get(r, ar::invoiceNo));
    std::string what =
        "the charge of client " + text(rec::get(r, ar::clientNo)) + ", invoice " + invoice;
    std::string invoiceDate, discountDate;
    // Blank dates pass and give empty columns, so a charge without a discount date is accepted.
    if (!isoDate(rec::get(r, ar::invoiceYear), rec::get(r, ar::invoiceMonth),
                 rec::get(r, ar::invoiceDay), invoiceDate) ||
        !isoDate(rec::get(r, ar::discountYear), rec::get(r, ar::discountMonth),
                 rec::get(r, ar::discountDay), discountDate)) {
      error = what + ": a date that is not a date";
      return false;
    }
    std::string amount = rec::get(r, ar::chargeAmount), percent = rec::get(r, ar::discountPercent);
    if (!isDecimalText(amount) || !isDecimalText(percent)) {
      error = what + ": an amount that is not a decimal number";
      return false;
    }
    std::string client = rec::get(r, ar::clientNo);
    auto name = clients.find(client);
    // A blank discount percent stays an empty column, so it can be told from a stored 0.00.
    rows.emplace_back(
        rec::get(r, ar::invoiceNo),
        rec::csvJoin({invoice, text(client), name == clients.end() ? "" : name->second,
                      text(rec::get(r, ar::jobRef)), invoiceDate, twoDecimals(amount),
                      trimmed(percent).empty() ? "" : twoDecimals(percent), discountDate,
                      text(rec::get(r, ar::chargeText))}));
  }
  // Sorts by the stored number as text; charges with the same number keep the order in which they
  // were read.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  csv = rec::csvJoin({"invoice", "client", "client_name", "job", "invoice_date", "amount",
                      "discount_percent", "discount_date", "description"}) +
        "\n";
  for (const auto& row : rows) csv += row.second + "\n";
  return true;
}

}  // namespace koral::tool
