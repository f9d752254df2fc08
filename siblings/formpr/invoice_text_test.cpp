// The invoice layout without files: every line within 80 columns whatever the texts, the
// title of the second-amount column, and the end of an invoice kept on one page.
#include "siblings/formpr/invoice_text.h"

#include <gtest/gtest.h>

namespace koral::formpr {
namespace {

Line line(const std::string& type, const std::string& category, const std::string& description,
          const std::string& amount) {
  Line l;
  l.client = "0001";
  l.job = "0010";
  l.category = category;
  l.categoryName = "PRINTING";
  l.description = description;
  l.amount = amount;
  l.toDateAmount = amount;
  l.amount2 = type == "T" ? "99999999.99" : "";
  l.code = '1';
  l.type = type;
  l.date = type == "T" || type == "D" ? "03-20-24" : "";
  return l;
}

Invoice invoice(bool secondColumn, const std::string& secondAmountText) {
  Invoice inv;
  inv.number = "01000";
  inv.date = "03-31-24";
  inv.company = std::string(30, 'C');
  inv.secondAmountText = secondAmountText;
  inv.discountTerms = "Less 2% if paid within ten days of the invoice date, please";
  inv.billTo = {std::string(40, 'N'), std::string(40, 'A'), "", ""};
  Job job;
  job.client = "0001";
  job.job = "0010";
  job.title = std::string(44, 'T');
  job.billTo = "0001";
  job.secondColumn = secondColumn;
  job.sectionHeadings = {std::string(70, 'S') + " and a heading that runs past the edge"};
  job.lines = {
      line("T", "520", "A description of fifty characters, the most it has", "-9999999.99"),
      line("H", "520", "", "-9999999.99"), line("X", "997", "STATE SALES TAX", "1.00"),
      line("J", "   ", "", "-9999999.99"), line("D", "\xFE\xFE\xFE", inv.discountTerms, "1.60")};
  inv.jobs = {job};
  inv.charges = {{"-9999999.99", "1.60", "04-10-24"}};
  return inv;
}

TEST(InvoiceText, EveryLineWithinEightyColumns) {
  for (bool second : {false, true}) {
    Invoice inv = invoice(second, "Commission on media purchases");
    for (const auto& page : invoicePages(inv))
      for (const std::string& text : page) EXPECT_LE(text.size(), 80u) << second << ": " << text;
  }
}

// The column title comes in two rows over the column, split at a blank, when the control
// record's text fits so; otherwise it reads "Second amount".
TEST(InvoiceText, SecondAmountColumnTitle) {
  struct Case {
    const char* text;
    const char* top;
    const char* bottom;
  } cases[] = {{"Media commission", "Media", "commission"},
               {"Fee", "", "Fee"},
               {"Agency service fee", "Agency", "service fee"},
               {"", "Second", "amount"},
               {"Commission on media purchases", "Second", "amount"},
               {"Extraordinarily", "Second", "amount"}};
  for (const auto& c : cases) {
    std::vector<std::string> heading = invoiceHeading(invoice(true, c.text), 1);
    auto column = [](const std::string& row) {
      return row.size() > 69 ? row.substr(69) : std::string();
    };
    std::string top = std::string(11 - std::string(c.top).size(), ' ') + c.top;
    std::string bottom = std::string(11 - std::string(c.bottom).size(), ' ') + c.bottom;
    EXPECT_EQ(column(heading[9]), std::string(c.top).empty() ? "" : top) << c.text;
    EXPECT_EQ(column(heading[10]), bottom) << c.text;
  }
  EXPECT_EQ(invoiceHeading(invoice(false, "Media commission"), 1)[10],
            "Date     Description                      Hours      Amount   Hours      Amount");
}

// A body that leaves one free line on the page sends the whole end of the invoice (blank,
// rule, total, discount) to the next page.
TEST(InvoiceText, EndOfTheInvoiceKeptOnOnePage) {
  Invoice inv = invoice(false, "");
  inv.discountTerms = "2% 10 days";
  inv.jobs[0].sectionHeadings.clear();
  inv.jobs[0].lines.clear();
  size_t heading = invoiceHeading(inv, 1).size();
  size_t job = 2;  // the job line and a blank line
  for (size_t i = 0; i + heading + job + 1 < static_cast<size_t>(kLinesPerPage); ++i)
    inv.jobs[0].lines.push_back(line("T", "520", "Entry", "1.00"));
  auto pages = invoicePages(inv);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), static_cast<size_t>(kLinesPerPage) - 1);
  std::vector<std::string> end = invoiceEnd(inv);
  ASSERT_EQ(end.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(pages[1].begin() + static_cast<long>(heading), pages[1].end()),
            end);
  EXPECT_EQ(end[2], std::string(9, ' ') + "Invoice total" + std::string(26, ' ') + "-9999999.99");
}

}  // namespace
}  // namespace koral::formpr
