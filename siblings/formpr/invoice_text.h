// The printed form of an invoice: the lines of one invoice number, grouped by job and
// print section, laid out within 80 columns with page breaks, ending with what the client
// owes. No file access here.
#pragma once

#include <string>
#include <vector>

namespace koral::formpr {

struct Address {
  std::string name, line1, line2, line3;
};

// One invoice detail record, as the billing build wrote it.
struct Line {
  std::string client, job, category, categoryName, description;
  std::string hours, amount, toDateHours, toDateAmount;  // right-justified as written
  std::string amount2;  // the second-amount column, printed when the job's format has it
  char code = ' ';
  bool advanceDeduction = false;
  std::string type, date;  // date mm-dd-yy as shown, or empty
};

struct Job {
  std::string client, job, title;
  std::string billTo;                        // the client the job is invoiced to
  std::vector<Line> lines;                   // in print-code and sort-key order
  std::vector<std::string> sectionHeadings;  // headings of sections 1 to 6 (may be empty)
  bool secondColumn = false;                 // the job's format shows a second amount
};

// A receivable charge of the invoice, as the billing left it in the archive.
struct Charge {
  std::string amount;          // right-justified as written
  std::string discountAmount;  // blank or zero: no payment discount
  std::string discountDate;    // as shown, or empty
};

struct Invoice {
  std::string number, date;  // date as shown
  bool preview = false;
  std::string company;           // the agency's company heading
  std::string secondAmountText;  // what the second-amount column holds
  std::string discountTerms;     // text of the payment-discount line
  Address billTo;
  std::vector<Job> jobs;
  // One per bill-to client of the jobs; empty when the receivable charge is not known
  // (no archive, or no charge of this run for the invoice).
  std::vector<Charge> charges;
};

inline constexpr int kLinesPerPage = 60;

// The heading of each page of an invoice.
std::vector<std::string> invoiceHeading(const Invoice& invoice, int page);
// The jobs of an invoice: per job its entry and subtotal lines by section, then its totals.
std::vector<std::string> invoiceBody(const Invoice& invoice);
// After the last job: the invoice total and the payment discount.
std::vector<std::string> invoiceEnd(const Invoice& invoice);

// The pages of an invoice, each a list of printed lines.
std::vector<std::vector<std::string>> invoicePages(const Invoice& invoice);

}  // namespace koral::formpr
