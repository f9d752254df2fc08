// The printed form of an invoice: heading, then per job its entry and subtotal lines by
// print section, then its totals, then the invoice total, within 80 columns. Columns:
// date 1-8, text 10-40, hours 41-47, amount 49-59, hours to date 61-67, amount to date
// 69-79; an invoice with a second-amount column narrows the text to 10-29 and puts the
// second amount at 70-80.
#include "siblings/formpr/invoice_text.h"

#include <utility>

#include "common/numbers.h"

namespace koral::formpr {
namespace {

constexpr size_t kWidth = 80;
constexpr size_t kAmountWidth = 11;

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
std::string centred(const std::string& s) {
  if (s.size() >= kWidth) return s.substr(0, kWidth);
  return trimRight(std::string((kWidth - s.size()) / 2, ' ') + s);
}

// Splits a text at blanks into pieces of at most width characters.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
  std::vector<std::string> pieces;
  std::string rest = trimmed(text);
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    pieces.push_back(trimRight(rest.substr(0, cut)));
    rest = trimmed(rest.substr(cut));
  }
  pieces.push_back(rest);
  return pieces;
}

// The columns of one invoice: the text width, and whether a second-amount column follows.
struct Columns {
  size_t text = 31;
  bool second = false;
};

Columns columnsOf(const Invoice& inv) {
  for (const Job& job : inv.jobs)
    if (job.secondColumn) return {20, true};
  return {};
}

struct Cells {
  std::string date, text, hours, amount, toDateHours, toDateAmount, amount2;
};

std::string row(const Columns& c, const Cells& v) {
  std::string s = left(v.date, 9) + left(v.text, c.text) + right(v.hours, 7) + " " +
                  right(v.amount, kAmountWidth) + " " + right(v.toDateHours, 7) + " " +
                  right(v.toDateAmount, kAmountWidth);
  if (c.second) s += " " + right(v.amount2, kAmountWidth);
  return trimRight(s);
}

// A text with amounts on its first row; the rest of the text wraps below, indented.
void addText(std::vector<std::string>& out, const Columns& c, Cells cells) {
  std::vector<std::string> pieces = wrapped(cells.text, c.text);
  cells.text = pieces[0];
  out.push_back(row(c, cells));
  for (size_t i = 1; i < pieces.size(); ++i) out.push_back(std::string(9, ' ') + pieces[i]);
}

void addRow(std::vector<std::string>& out, const Columns& c, const Line& l, const std::string& text,
            bool withDate) {
  addText(
      out, c,
      {withDate ? l.date : "", text, l.hours, l.amount, l.toDateHours, l.toDateAmount, l.amount2});
}

// The title of the second-amount column in two rows of at most 11 characters: the control
// record's text of it when it fits so, split at a blank; otherwise "Second" over "amount".
std::pair<std::string, std::string> secondTitle(const std::string& text) {
  std::string t = trimmed(text);
  if (!t.empty() && t.size() <= kAmountWidth) return {"", t};
  for (size_t cut = t.rfind(' ', kAmountWidth); cut != std::string::npos && cut > 0;
       cut = t.rfind(' ', cut - 1)) {
    std::string top = trimmed(t.substr(0, cut)), bottom = trimmed(t.substr(cut));
    if (top.size() <= kAmountWidth && bottom.size() <= kAmountWidth) return {top, bottom};
    if (bottom.size() > kAmountWidth) break;  // a shorter top only makes the bottom longer
  }
  return {"Second", "amount"};
}

bool jobLevel(const Line& l) { return l.category == "000"; }
bool isBody(const Line& l) {
  if (l.advanceDeduction) return false;
  return ((l.type == "T" || l.type == "H") && !jobLevel(l)) || l.type == "N";
}

void addBody(std::vector<std::string>& out, const Columns& c, const Job& job) {
  char section = 0;
  for (const Line& l : job.lines) {
    if (!isBody(l)) continue;
    if (l.code != section) {
      if (section != 0) out.emplace_back();
      int n = l.code - '0';
      if (n >= 1 && n <= 6 && n <= static_cast<int>(job.sectionHeadings.size()) &&
          !trimmed(job.sectionHeadings[n - 1]).empty())
        for (const std::string& piece : wrapped(job.sectionHeadings[n - 1], kWidth))
          out.push_back(piece);
      section = l.code;
    }
    if (l.type == "H")
      addRow(out, c, l, trimmed(l.categoryName) + " total", false);
    else
      addRow(out, c, l, l.description, true);
  }
}

// The job's totals; its payment-discount lines belong to the end of the invoice.
void addTotals(std::vector<std::string>& out, const Columns& c, const Job& job) {
  bool first = true;
  auto each = [&](auto wanted, auto text, bool withDate) {
    for (const Line& l : job.lines) {
      if (isBody(l) || !wanted(l)) continue;
      if (first) out.emplace_back();
      first = false;
      addRow(out, c, l, text(l), withDate);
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
    out.push_back(std::string(9 + c.text, ' ') + "------- -----------");
  }
  each([](const Line& l) { return l.type == "J" && !l.advanceDeduction; },
       [](const Line&) { return std::string("Job total"); }, false);
  each([](const Line& l) { return l.advanceDeduction; }, description, false);
  each(
      [](const Line& l) {
        return !l.advanceDeduction && l.type != "U" && l.type != "X" && l.type != "H" &&
               l.type != "T" && l.type != "J" && l.type != "D";
      },
      description, true);
}

// The sum of the charges' amounts, as amount text.
std::string totalOf(const std::vector<Charge>& charges) {
  if (charges.size() == 1) return trimmed(charges[0].amount);
  double sum = 0;
  for (const Charge& ch : charges) sum += val(ch.amount);
  return amountText(sum);
}

}  // namespace

std::vector<std::string> invoiceHeading(const Invoice& inv, int page) {
  const Columns c = columnsOf(inv);
  const Address& a = inv.billTo;
  std::pair<std::string, std::string> title = secondTitle(inv.secondAmountText);
  std::string toDate = std::string(9 + c.text + 20, ' ') + "----- To date -----";
  if (c.second) toDate += " " + right(title.first, kAmountWidth);
  return {
      inv.preview ? centred("*** PREVIEW ***") : "",
      centred(trimmed(inv.company)),
      centred("I N V O I C E"),
      "",
      trimRight(left(trimRight(a.name), 50) + "Invoice no.   " + inv.number),
      trimRight(left(trimRight(a.line1), 50) + "Invoice date  " + inv.date),
      trimRight(left(trimRight(a.line2), 50) + "Page          " + std::to_string(page)),
      trimRight(a.line3),
      "",
      trimRight(toDate),
      row(c, {"Date", "Description", "Hours", "Amount", "Hours", "Amount", title.second}),
      "",
  };
}

std::vector<std::string> invoiceBody(const Invoice& inv) {
  const Columns c = columnsOf(inv);
  std::vector<std::string> body;
  for (size_t j = 0; j < inv.jobs.size(); ++j) {
    const Job& job = inv.jobs[j];
    if (j > 0) body.emplace_back();
    body.push_back(trimRight("Job " + job.client + "-" + job.job + "  " + trimmed(job.title)));
    body.emplace_back();
    addBody(body, c, job);
    addTotals(body, c, job);
  }
  return body;
}

std::vector<std::string> invoiceEnd(const Invoice& inv) {
  const Columns c = columnsOf(inv);
  std::vector<std::string> out;
  if (inv.charges.empty()) {
    // Without the receivable charge the discount lines stand as the billing wrote them.
    for (const Job& job : inv.jobs)
      for (const Line& l : job.lines)
        if (l.type == "D") {
          if (out.empty()) out.emplace_back();
          addRow(out, c, l, l.description, true);
        }
    return out;
  }
  out.emplace_back();
  out.push_back(std::string(9 + c.text + 8, ' ') + std::string(kAmountWidth, '-'));
  out.push_back(row(c, {"", "Invoice total", "", totalOf(inv.charges), "", "", ""}));
  for (const Charge& ch : inv.charges)
    if (val(ch.discountAmount) != 0)
      addText(out, c, {ch.discountDate, inv.discountTerms, "", ch.discountAmount, "", "", ""});
  return out;
}

std::vector<std::vector<std::string>> invoicePages(const Invoice& invoice) {
  std::vector<std::vector<std::string>> pages;
  size_t headingSize = 0;
  auto newPage = [&]() {
    pages.push_back(invoiceHeading(invoice, static_cast<int>(pages.size()) + 1));
    headingSize = pages.back().size();
  };
  auto add = [&](const std::string& line) {
    if (pages.back().size() >= static_cast<size_t>(kLinesPerPage)) newPage();
    pages.back().push_back(line);
  };
  newPage();
  for (const std::string& line : invoiceBody(invoice)) add(line);
  // The end of the invoice is kept on one page.
  std::vector<std::string> end = invoiceEnd(invoice);
  size_t room = static_cast<size_t>(kLinesPerPage) - headingSize;
  if (pages.back().size() > headingSize &&
      pages.back().size() + end.size() > static_cast<size_t>(kLinesPerPage) && end.size() <= room)
    newPage();
  for (const std::string& line : end) add(line);
  return pages;
}

}  // namespace koral::formpr
