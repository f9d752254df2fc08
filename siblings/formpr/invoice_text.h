// The printed form of an invoice: the lines of one invoice number, grouped by job and
// print section, laid out on 80 columns (91 with a second-amount column) with page breaks. No file
// access here.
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
  std::vector<Line> lines;                   // in print-code and sort-key order
  std::vector<std::string> sectionHeadings;  // headings of sections 1 to 6 (may be empty)
  bool secondColumn = false;                 // the job's format shows a second amount
};

struct Invoice {
  std::string number, date;  // date as shown
  bool preview = false;
  Address billTo;
  std::vector<Job> jobs;
};

inline constexpr int kLinesPerPage = 60;

// The pages of an invoice, each a list of printed lines.
std::vector<std::vector<std::string>> invoicePages(const Invoice& invoice);

}  // namespace koral::formpr
