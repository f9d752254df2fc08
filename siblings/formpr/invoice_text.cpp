// The printed form of an invoice: header, then per job its entry and subtotal lines by
// print section, then its totals, on 80 columns. Columns: date 1-8, text 10-40, hours
// 41-47, amount 49-59, hours to date 61-67, amount to date 69-79, and for a job whose
// format has one, the second amount 81-91.
#include "siblings/formpr/invoice_text.h"

namespace koral::formpr {
namespace {

constexpr size_t kTextWidth = 31;

std::string trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
std::string trimRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
std::string left(const std::string& s, size_t width) {
  std::string t = s.substr(0, width);
  return t + std::string(width - t.size(), ' ');
}
std::string right(const std::string& s, size_t width) {
  std::string t = trimmed(s).substr(0, width);
  return std::string(width - t.size(), ' ') + t;
}
std::string centred(const std::string& s) { return std::string((80 - s.size()) / 2, ' ') + s; }

// Splits a text at blanks into pieces of at most kTextWidth characters.
std::vector<std::string> wrapped(const std::string& text) {
  std::vector<std::string> pieces;
  std::string rest = trimmed(text);
  while (rest.size() > kTextWidth) {
    size_t cut = rest.rfind(' ', kTextWidth);
    if (cut == std::string::npos || cut == 0) cut = kTextWidth;
    pieces.push_back(trimRight(rest.substr(0, cut)));
    rest = trimmed(rest.substr(cut));
  }
  pieces.push_back(rest);
  return pieces;
}

void addRow(std::vector<std::string>& out, const Job& job, const Line& l, const std::string& text,
            bool withDate) {
  std::vector<std::string> pieces = wrapped(text);
  out.push_back(trimRight(left(withDate ? l.date : "", 9) + left(pieces[0], kTextWidth) +
                          right(l.hours, 7) + " " + right(l.amount, 11) + " " +
                          right(l.toDateHours, 7) + " " + right(l.toDateAmount, 11) +
                          (job.secondColumn ? " " + right(l.amount2, 11) : "")));
  for (size_t i = 1; i < pieces.size(); ++i) out.push_back(std::string(9, ' ') + pieces[i]);
}

bool jobLevel(const Line& l) { return l.category == "000"; }
bool isBody(const Line& l) {
  if (l.advanceDeduction) return false;
  return ((l.type == "T" || l.type == "H") && !jobLevel(l)) || l.type == "N";
}

void addBody(std::vector<std::string>& out, const Job& job) {
  char section = 0;
  for (const Line& l : job.lines) {
    if (!isBody(l)) continue;
    if (l.code != section) {
      if (section != 0) out.emplace_back();
      int n = l.code - '0';
      if (n >= 1 && n <= 6 && n <= static_cast<int>(job.sectionHeadings.size()) &&
          !trimmed(job.sectionHeadings[n - 1]).empty())
        out.push_back(trimmed(job.sectionHeadings[n - 1]));
      section = l.code;
    }
    if (l.type == "H")
      addRow(out, job, l, trimmed(l.categoryName) + " total", false);
    else
      addRow(out, job, l, l.description, true);
  }
}

void addTotals(std::vector<std::string>& out, const Job& job) {
  bool first = true;
  auto each = [&](auto wanted, auto text, bool withDate) {
    for (const Line& l : job.lines) {
      if (isBody(l) || !wanted(l)) continue;
      if (first) out.emplace_back();
      first = false;
      addRow(out, job, l, text(l), withDate);
    }
  };
  auto description = [](const Line& l) { return l.description; };
  each([](const Line& l) { return l.type == "U"; }, description, false);
  each([](const Line& l) { return l.type == "X"; }, description, false);
  each([](const Line& l) { return l.type == "H" && jobLevel(l); },
       [](const Line&) { return std::string("Time total"); }, false);
  each([](const Line& l) { return l.type == "T" && jobLevel(l); },
       [](const Line&) { return std::string("Charges"); }, false);
  bool total = false;
  for (const Line& l : job.lines) total |= l.type == "J" && !l.advanceDeduction;
  if (total) {
    if (first) out.emplace_back();
    first = false;
    out.push_back(std::string(40, ' ') + "------- -----------");
  }
  each([](const Line& l) { return l.type == "J" && !l.advanceDeduction; },
       [](const Line&) { return std::string("Job total"); }, false);
  each([](const Line& l) { return l.advanceDeduction; }, description, false);
  each([](const Line& l) { return l.type == "D"; }, description, true);
  each(
      [](const Line& l) {
        return !l.advanceDeduction && l.type != "U" && l.type != "X" && l.type != "H" &&
               l.type != "T" && l.type != "J" && l.type != "D";
      },
      description, true);
}

bool secondColumn(const Invoice& inv) {
  for (const Job& job : inv.jobs)
    if (job.secondColumn) return true;
  return false;
}

std::vector<std::string> header(const Invoice& inv, int page) {
  const Address& a = inv.billTo;
  return {
      inv.preview ? centred("*** PREVIEW ***") : "",
      centred("I N V O I C E"),
      "",
      trimRight(left(trimRight(a.name), 50) + "Invoice no.   " + inv.number),
      trimRight(left(trimRight(a.line1), 50) + "Invoice date  " + inv.date),
      trimRight(left(trimRight(a.line2), 50) + "Page          " + std::to_string(page)),
      trimRight(a.line3),
      "",
      std::string(60, ' ') + "----- To date -----",
      "Date     Description                      Hours      Amount   Hours      Amount" +
          std::string(secondColumn(inv) ? "  2nd Amount" : ""),
      "",
  };
}

}  // namespace

std::vector<std::vector<std::string>> invoicePages(const Invoice& invoice) {
  std::vector<std::string> body;
  for (size_t j = 0; j < invoice.jobs.size(); ++j) {
    const Job& job = invoice.jobs[j];
    if (j > 0) body.emplace_back();
    body.push_back(trimRight("Job " + job.client + "-" + job.job + "  " + trimmed(job.title)));
    body.emplace_back();
    addBody(body, job);
    addTotals(body, job);
  }
  std::vector<std::vector<std::string>> pages;
  size_t room = kLinesPerPage - header(invoice, 1).size();
  for (size_t at = 0; at < body.size() || pages.empty(); at += room) {
    pages.push_back(header(invoice, static_cast<int>(pages.size()) + 1));
    for (size_t i = at; i < body.size() && i < at + room; ++i) pages.back().push_back(body[i]);
  }
  return pages;
}

}  // namespace koral::formpr
