// Sales tax at job close: the jurisdictions "A" to "R" in order, tax on tax, the tax
// lines, their summary records, postings and profit postings.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"

namespace koral::invbuild {

namespace {

namespace tx = rec::pbtax;

// The name given to the line of a tax that was charged; a line without new tax carries "SALES TAX"
// instead.
const std::string kSevenMarks(7, '\xFE');

// Categories count down from 997: "A" (0) gives 997, "B" gives 996 and "R" (17) gives 980.
std::string categoryOf(int n) { return std::to_string(997 - n); }

struct Jurisdiction {
  std::string name, account, taxOnTax;
};

// A missing jurisdiction raises error 99, so callers can use the result unchecked. Blanks are
// dropped from the tax-on-tax letters: "A C" becomes "AC".
Jurisdiction readJurisdiction(Build& b, int n) {
  KeyedFileRoutine& t = b.files->pbtax;
  t.blank();
  std::string letter(1, static_cast<char>('A' + n));
  t.set(tx::taxLetter, letter);
  if (t.op(opGetEqual) != 0) raiseError(99, "tax jurisdiction " + letter + " not in PBTAX");
  std::string list = t.get(tx::taxOnTaxLetters);
  std::string letters;
  for (char c : list)
    if (c != ' ') letters += c;
  return {t.get(tx::taxName), t.get(tx::taxIncomeAccount), letters};
}

void writeTaxLine(Build& b, int n, const std::string& name, const std::string& description,
                  double tax) {
  Line line;
  line.category = categoryOf(n);
  line.number = 997 - n;
  line.name = name;
  line.description = description;
  line.type = "X";
  line.amount = tax;
  // The job's tax before this invoice plus the new tax; with a tax of 0 the line shows the earlier
  // tax alone.
  line.toDateAmount = b.jobTotals.taxToDate[static_cast<size_t>(n)] + tax;
  line.code = "9";
  writeLine(b, line);
}

}  // namespace

// The first loop collects the bases, rates and tax-on-tax letters that the calculation needs
// together; the second writes the results in jurisdiction order.
void computeTax(Build& b) {
  JobTotals& t = b.jobTotals;
  TaxInput input;
  std::array<Jurisdiction, kJurisdictions> names;
  for (int n = 0; n < kJurisdictions; ++n) {
    size_t i = static_cast<size_t>(n);
    input.base[i] = t.taxBase[i];
    input.rate[i] = b.tables.taxRate[i];
    // Without a base no tax arises, even with tax on tax, so the jurisdiction need not be in PBTAX
    // and its entry in names stays empty.
    if (t.taxBase[i] == 0) continue;
    names[i] = readJurisdiction(b, n);
    input.taxOnTax[i] = names[i].taxOnTax;
  }
  std::array<double, kJurisdictions> taxes = taxesOf(input);
  for (int n = 0; n < kJurisdictions; ++n) {
    size_t i = static_cast<size_t>(n);
    double tax = taxes[i];
    t.taxTotal += tax;
    // Tests for nonzero, not positive, so a negative tax is recorded and posted too.
    if (tax != 0) {
      SummaryValues v;
      v.invoice = true;
      v.amount = tax;
      writeSummary(b, categoryOf(n), v);
      t.charges += tax;
      writeTaxLine(b, n, kSevenMarks, names[i].name, tax);
      postGl(b, b.ctl.receivable, names[i].account, tax, b.jobInvoiceText());
      postProfit(b, "005", amountText(tax), "");
    } else if (t.taxBase[i] == 0 && t.taxToDate[i] != 0 && b.job.emptyCategoryLines) {
      // The first loop skipped this jurisdiction because its base is zero, so its name has to be
      // read here.
      Jurisdiction j = readJurisdiction(b, n);
      writeTaxLine(b, n, "SALES TAX", j.name, 0);
    }
  }
}

}  // namespace koral::invbuild
