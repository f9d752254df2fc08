// Job close: the summary-invoice line, the second-amount total, tax, the time total,
// the job total, the advance deduction, the archive charge and the discount line; or
// the removal of the job's lines when it produced no invoice.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"

namespace koral::invbuild {

namespace {

namespace d = rec::pbinvdet;

Line jobLevelLine(const std::string& type, const std::string& lineClass) {
  Line line;
  line.category = "000";
  line.type = type;
  line.lineClass = lineClass;
  line.code = "0";
  return line;
}

// Puts the current charges and hours in both the current and the to-date columns. It then clears
// the to-date totals, so the job total written later shows the current charges alone, and copies
// all hours into timeHours, which writeJobTotal prints.
void writeSummaryInvoiceLine(Build& b) {
  JobTotals& t = b.jobTotals;
  Line line = jobLevelLine("T", "");
  line.amount = t.charges;
  line.hours = t.hours;
  line.toDateAmount = t.charges;
  line.toDateHours = t.hours;
  line.date = b.run.invoiceDate;
  writeLine(b, line);
  t.toDateAmount = 0;
  t.toDateHours = 0;
  t.secondAmounts = 0;
  t.timeHours = t.hours;
}

void writeSecondAmountLine(Build& b) {
  Line line;
  line.category = "998";
  line.number = 998;
  // The high bytes put this line behind ordinary names when the format sorts by name, since that
  // key takes the first seven characters.
  line.name = std::string(7, '\xFE');
  line.description = b.ctl.secondAmountText;
  line.type = "U";
  line.lineClass = "P";
  line.amount = b.jobTotals.secondAmounts;
  line.toDateAmount = b.jobTotals.secondAmounts;
  line.code = "7";
  writeLine(b, line);
}

void writeTimeTotal(Build& b) {
  const JobTotals& t = b.jobTotals;
  if (t.timeCharges == 0 && t.timeHours == 0 && t.timeToDateAmount == 0) return;
  Line line = jobLevelLine("H", "T");
  line.amount = t.timeCharges;
  line.hours = t.timeHours;
  // The stored to-date total leaves out the current charges, so they are added here: 400 before
  // and 100 now give 500.
  line.toDateAmount = t.timeToDateAmount + t.timeCharges;
  line.toDateHours = t.timeToDateHours + t.timeHours;
  writeLine(b, line);
}

void writeJobTotal(Build& b, double applied, double summaryAmount) {
  const JobTotals& t = b.jobTotals;
  if (t.charges == 0 && t.toDateAmount == 0) return;
  Line line = jobLevelLine("J", "J");
  line.category = "   ";
  // Outside summary invoices the total is net of applied advances and tax: 1000 charged, 200
  // applied and 50 tax give 750.
  line.amount = b.job.summaryInvoice ? summaryAmount : t.charges - applied - t.taxTotal;
  line.hours = t.timeHours;
  line.toDateAmount = t.toDateAmount + t.charges;
  line.toDateHours = t.toDateHours + t.hours;
  writeLine(b, line);
}

void writeDiscountLine(Build& b) {
  if (b.jobTotals.discountTotal == 0) return;
  Line line;
  line.category = std::string(3, '\xFE');
  line.number = -1;
  line.name = "DISCOUNT";
  line.description = b.ctl.discountTerms;
  line.type = "D";
  line.amount = b.jobTotals.discountTotal;
  line.date = b.numbering.discountDate;
  line.code = std::string(1, '\xFE');
  writeLine(b, line);
}

void removeJobLines(Build& b) {
  KeyedFileRoutine& f = b.files->detail;
  for (;;) {
    // The key is rebuilt on each pass with its remaining fields blank, so the search finds the
    // first line still left for the job.
    f.blank();
    f.set(d::clientNo, b.job.clientNo);
    f.set(d::jobNo, b.job.jobNo);
    if (f.op(opGetGreaterOrEqual) != 0) return;
    // The search may land on the next job's first line; this check keeps that job's lines from
    // being deleted.
    if (f.get(d::clientNo) != b.job.clientNo || f.get(d::jobNo) != b.job.jobNo) return;
    f.op(opDelete);
  }
}

}  // namespace

void closeJob(Build& b) {
  JobTotals& t = b.jobTotals;
  if (t.hasLines || t.toDateAmount != 0) {
    // Taken before computeTax runs, so the job total of a summary invoice shows the charges as
    // they stood at this point.
    double summaryAmount = t.charges;
    // This has to precede the second-amount check: it zeroes secondAmounts, so a summary invoice
    // gets no second-amount line.
    if (b.job.summaryInvoice) writeSummaryInvoiceLine(b);
    if (b.job.clientSecondAmount == "S" && !b.job.format.secondColumn && t.secondAmounts != 0)
      writeSecondAmountLine(b);
    computeTax(b);
    if (!b.job.summaryInvoice) writeTimeTotal(b);
    double applied = b.advances->applyAtJobClose(b);
    writeJobTotal(b, applied, summaryAmount);
    b.advances->writeDeduction(b);
    if (t.hasLines) {
      // The archive receives what is still owed: 1000 charged, 200 applied and 50 of archive
      // credits leave 750.
      writeArchiveCharge(b, t.charges - applied - b.advances->archiveCredits());
      writeDiscountLine(b);
    } else {
      // A job with only to-date amounts has had totals written above; they go too, together with
      // its other detail lines.
      removeJobLines(b);
    }
  }
  // Runs for each job closed, even one with neither lines nor to-date amounts.
  b.advances->finishJob(b);
}

}  // namespace koral::invbuild
