// The journal line rules the three journal reports share: what kind of line a journal
// record is (billing, accrual, conversion), its invoice-column label, the debit, credit
// and "CR" columns derived from its amounts for each report, and the period filter.
// Every amount stays a decimal text; sums go through decimalTextOp, or AmountTotal, which
// keeps the same sums in hundredths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koral::journal {

// The accrual marker in invoiceNo: five bytes of value 255.
inline const std::string kAccrualMarker(5, '\xff');

enum class LineKind { kBilling, kAccrual, kConversion };

// The fields of a journal record the reports use.
struct JournalLine {
  std::string glAccount, glYear, glMonth, clientNo, jobNo, invoiceNo;
  std::string glAmount, accrualAmount, reversalAmount;
};
JournalLine journalLineOf(const std::string& record);

bool isAccrualMarker(const std::string& invoiceNo);
// Accrual test first; client "0000" with job "0000" is a conversion line and wins.
LineKind classifyLine(const JournalLine& line);
// "ACCRUAL", "CONVERT", or the invoice number itself.
std::string lineLabel(const JournalLine& line);

// The report (and mode) a line is derived for: they differ in which lines are
// accrual-like, in the accrual and reversal sources, and in conversion handling.
enum class ReportSource { kLedger, kAccountingMonthEnd, kAccountingOnOwn, kAccruals };

struct LineColumns {
  LineKind kind = LineKind::kBilling;
  bool accrualLike = false;
  std::string label;
  std::string accrualSource, reversalSource;  // signed, as read
  std::string accrualMark, reversalMark;      // "CR" or two blanks
  std::string debitText, creditText;          // the resulting journal entry
};
LineColumns deriveColumns(const JournalLine& line, ReportSource source);

// The text after the first "-" (the whole text when it has none).
std::string magnitude(const std::string& signedText);
// Decided on the numeric value: blank, empty and zero count as 0 or more.
bool isNegative(const std::string& signedText);

// total := amount + total (add, two decimals).
void addTo(std::string& total, const std::string& amount);

// A plain amount of a journal field: blanks, an optional "-", digits with at most two
// decimals after a point, blanks (at most 13 digits; all blanks is zero). False for any other
// text, which only decimalTextOp reads.
bool readPlainAmount(std::string_view text, int64_t& hundredths);

// A total in hundredths that holds what addTo gives on its text: "0.00" at first, every sum
// rounded to two decimals, "OVERFLOW" once a sum reaches 10^14, and an overflowed total
// reading as zero in the next sum.
class AmountTotal {
 public:
  // total := amount + total, for an amount of any text.
  void add(std::string_view amount);
  // The same for a plain amount already read.
  void addPlain(int64_t hundredths);
  // total := other + total.
  void add(const AmountTotal& other);
  void reset() { *this = AmountTotal(); }

  bool overflowed() const { return overflowed_; }
  // The total as a picture prints it: an overflowed total prints as zero.
  int64_t printed() const { return overflowed_ ? 0 : hundredths_; }
  // The text addTo would hold.
  std::string text() const;

 private:
  void sum(int64_t hundredths);
  int64_t hundredths_ = 0;
  bool overflowed_ = false;
};

// Marks after a signed account total: the accrual total is "CR" unless it holds a "-",
// the reversal total is "CR" only when it holds one.
std::string accrualTotalMark(const std::string& total);
std::string reversalTotalMark(const std::string& total);

// The four-digit year of a journal line: "20" + glYear below 80, else "19" + glYear.
std::string fourDigitYear(const std::string& glYear);

// Period filter against the control record's month ("01".."12") and four-digit year.
// Four-digit form: the line's year is "20" + glYear below 80, else "19" + glYear.
// Two-digit form: glYear against the last two digits of the control year.
enum class YearForm { kFourDigit, kTwoDigit };
bool inPeriod(const JournalLine& line, const std::string& periodMonth,
              const std::string& periodYear, YearForm form);

}  // namespace koral::journal
