// Journal line classification, column derivation and the period filter.
#include "programs/monreports/journal_line.h"

#include <cstdlib>

#include "programs/monreports/decimal_text.h"
#include "records/pbgljrl.h"

namespace koral::journal {

namespace rj = rec::pbgljrl;

namespace {

// Turns a journal record into the columns a report prints and keeps the totals of its amounts.
// journalLineOf cuts out the fields, classifyLine decides the kind of line, and deriveColumns uses
// that kind and the report to place unsigned amounts under debit or credit. Amounts stay text in
// the columns and are added by addTo; AmountTotal does the same sums on integers and goes back to
// decimalTextOp for texts that readPlainAmount refuses. inPeriod stands apart and compares the
// fields as text.
const std::string kNoMark = "  ";
const std::string kCreditMark = "CR";
// A column that receives no amount keeps this text with its single decimal; the first addTo
// rewrites it with two.
const std::string kStartAmount = "0.0";

}  // namespace

JournalLine journalLineOf(const std::string& record) {
  return {rec::get(record, rj::glAccount),     rec::get(record, rj::glYear),
          rec::get(record, rj::glMonth),       rec::get(record, rj::clientNo),
          rec::get(record, rj::jobNo),         rec::get(record, rj::invoiceNo),
          rec::get(record, rj::glAmount),      rec::get(record, rj::accrualAmount),
          rec::get(record, rj::reversalAmount)};
}

bool isAccrualMarker(const std::string& invoiceNo) { return invoiceNo == kAccrualMarker; }

LineKind classifyLine(const JournalLine& line) {
  LineKind kind = isAccrualMarker(line.invoiceNo) ? LineKind::kAccrual : LineKind::kBilling;
  if (line.clientNo == "0000" && line.jobNo == "0000") kind = LineKind::kConversion;
  return kind;
}

std::string lineLabel(const JournalLine& line) {
  switch (classifyLine(line)) {
    case LineKind::kAccrual:
      return "ACCRUAL";
    case LineKind::kConversion:
      return "CONVERT";
    case LineKind::kBilling:
      break;
  }
  return line.invoiceNo;
}

// Blanks before the sign go with it, so "  -12.50" gives "12.50", but an unsigned "  12.50" keeps
// its blanks.
std::string magnitude(const std::string& signedText) {
  size_t minus = signedText.find('-');
  return minus == std::string::npos ? signedText : signedText.substr(minus + 1);
}

// The whole text must be a number before its sign counts: "-0.01" is negative, while "-0.00", "-"
// and "-5x" are not.
bool isNegative(const std::string& signedText) {
  size_t i = 0, n = signedText.size();
  while (i < n && signedText[i] == ' ') ++i;
  if (i == n || signedText[i] != '-') return false;
  bool nonZero = false, digits = false;
  for (++i; i < n && signedText[i] >= '0' && signedText[i] <= '9'; ++i) {
    digits = true;
    nonZero |= signedText[i] != '0';
  }
  if (i < n && signedText[i] == '.')
    for (++i; i < n && signedText[i] >= '0' && signedText[i] <= '9'; ++i) {
      digits = true;
      nonZero |= signedText[i] != '0';
    }
  while (i < n && signedText[i] == ' ') ++i;
  return i == n && digits && nonZero;  // anything else is not a number: zero
}

void addTo(std::string& total, const std::string& amount) {
  // decimalTextOp leaves its result in the second argument, so the total has to be passed there.
  decimalTextOp(amount, total, opAdd, 2);
}

bool readPlainAmount(std::string_view t, int64_t& hundredths) {
  // The usual forms first: all blanks; blanks, "-" or not, digits, a point and two decimals.
  static constexpr std::string_view kBlankField = "                ";
  // A blank text longer than 16 characters fails this test and is still read as zero by the scan
  // further down.
  if (t.size() <= kBlankField.size() && t == kBlankField.substr(0, t.size())) {
    hundredths = 0;
    return true;
  }
  if (t.size() >= 4 && t[t.size() - 3] == '.') {
    const size_t n = t.size();
    // A character below "0" wraps round to a large unsigned value, so the single test "< 10"
    // rejects characters on both sides of the digits.
    const auto digit = [&](size_t k) { return static_cast<unsigned>(t[k] - '0'); };
    if (digit(n - 2) < 10 && digit(n - 1) < 10) {
      size_t k = n - 3;
      int64_t whole = 0, scale = 1;
      // Reads the whole part from right to left. The bound on scale stops after 11 digits, which
      // with the two decimals makes the 13 allowed; a twelfth digit is left over, fails the blank
      // test below and is refused by the later scan.
      while (k > 0 && digit(k - 1) < 10 && scale < 100000000000) {
        whole += static_cast<int64_t>(digit(--k)) * scale;
        scale *= 10;
      }
      const bool negative = k > 0 && t[k - 1] == '-';
      size_t blanks = negative ? k - 1 : k;
      while (blanks > 0 && t[blanks - 1] == ' ') --blanks;
      // Everything before the number must be blank and at least one whole digit must have been
      // read, so ".50" goes on to the later scan. " -12.50" ends here as 12 * 100 + 50 = 1250,
      // negated.
      if (blanks == 0 && k < n - 3) {
        const int64_t value = whole * 100 + digit(n - 2) * 10 + digit(n - 1);
        hundredths = negative ? -value : value;
        return true;
      }
    }
  }
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  while (n > i && t[n - 1] == ' ') --n;
  // Set before any refusal, so the caller finds zero here whenever false is returned.
  hundredths = 0;
  if (i == n) return true;
  const bool negative = t[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  size_t digits = 0, decimals = 0;
  bool point = false;
  // Leading zeros count towards the 13 digits. A third decimal is refused because it needs
  // rounding, which is left to decimalTextOp.
  for (; i < n; ++i) {
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && ++digits <= 13 && (!point || ++decimals <= 2)) {
      value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // Fills up to hundredths: "1.5" was read as 15 and becomes 150, "7" becomes 700.
  for (; decimals < 2; ++decimals) value *= 10;
  hundredths = negative ? -value : value;
  return true;
}

namespace {

constexpr int64_t kTotalLimit = 10000000000000000LL;  // 10^16 hundredths

}  // namespace

// A plain amount is below 10^13 in hundredths, so that a sum of it with an overflowed total
// (zero) never overflows.
void AmountTotal::sum(int64_t hundredths) {
  const int64_t r = (overflowed_ ? 0 : hundredths_) + hundredths;
  // A total's text has two decimals, so decimalTextOp's limit of 10^16 on the scaled value is the
  // same number of hundredths here.
  overflowed_ = r >= kTotalLimit || r <= -kTotalLimit;
  hundredths_ = overflowed_ ? 0 : r;
}

void AmountTotal::addPlain(int64_t hundredths) { sum(hundredths); }

// printed() gives zero for an overflowed total, just as addTo reads the text "OVERFLOW".
void AmountTotal::add(const AmountTotal& other) { sum(other.printed()); }

void AmountTotal::add(std::string_view amount) {
  int64_t hundredths = 0;
  if (readPlainAmount(amount, hundredths)) return sum(hundredths);
  // Going through the text gives the rounding of addTo: "1.235" added to 1.00 is 2.235, which
  // comes back as "2.24" and is stored as 224.
  std::string total = text();
  decimalTextOp(std::string(amount), total, opAdd, 2);
  if (total == "OVERFLOW") {
    hundredths_ = 0;
    overflowed_ = true;
    return;
  }
  // "-", digits, "." and two digits, below 10^16 hundredths.
  const bool negative = total[0] == '-';
  int64_t value = 0;
  for (char c : total)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  hundredths_ = negative ? -value : value;
  overflowed_ = false;
}

std::string AmountTotal::text() const {
  if (overflowed_) return "OVERFLOW";
  // The sign is written separately because the division would lose it: -5 hundredths has the whole
  // part 0 and must print as "-0.05".
  const uint64_t magnitude =
      hundredths_ < 0 ? 0 - static_cast<uint64_t>(hundredths_) : static_cast<uint64_t>(hundredths_);
  std::string digits = std::to_string(magnitude / 100);
  const char fraction[] = {'.', static_cast<char>('0' + magnitude % 100 / 10),
                           static_cast<char>('0' + magnitude % 10), '\0'};
  return (hundredths_ < 0 ? "-" : "") + digits + fraction;
}

// Looks for the character and not the value, so "-0.00" counts as negative here although
// isNegative says otherwise.
std::string accrualTotalMark(const std::string& total) {
  return total.find('-') == std::string::npos ? kCreditMark : kNoMark;
}

std::string reversalTotalMark(const std::string& total) {
  return total.find('-') == std::string::npos ? kNoMark : kCreditMark;
}

namespace {

bool isAccrualLike(LineKind kind, ReportSource source) {
  if (source == ReportSource::kAccruals) return kind == LineKind::kAccrual;
  return kind != LineKind::kBilling;
}

// The first amount is assigned and later ones are added, so the accrual has to be placed first. An
// accrual of 100.00 with a reversal of -20.00 gives credit 100.00, then 120.00, leaves debit at
// its start text and sets both marks.
void deriveAccrualLike(const JournalLine& line, ReportSource source, LineColumns& c) {
  // A positive (or zero) accrual is a credit, a positive reversal a debit.
  if (isNegative(c.accrualSource)) {
    c.debitText = magnitude(c.accrualSource);
  } else {
    c.creditText = magnitude(c.accrualSource);
    c.accrualMark = kCreditMark;
  }
  if (isNegative(c.reversalSource)) {
    addTo(c.creditText, magnitude(c.reversalSource));
    c.reversalMark = kCreditMark;
  } else {
    addTo(c.debitText, magnitude(c.reversalSource));
  }
  // A conversion line carries a ledger amount besides its accrual and reversal, and it is added to
  // the same two columns.
  if (c.kind == LineKind::kConversion && source != ReportSource::kAccruals) {
    if (isNegative(line.glAmount))
      addTo(c.creditText, magnitude(line.glAmount));
    else
      addTo(c.debitText, magnitude(line.glAmount));
  }
}

}  // namespace

LineColumns deriveColumns(const JournalLine& line, ReportSource source) {
  LineColumns c;
  c.kind = classifyLine(line);
  if (source == ReportSource::kAccruals && isAccrualMarker(line.invoiceNo))
    c.kind = LineKind::kAccrual;  // this report knows no conversion lines
  // Must follow the change of kind above: the accruals report accepts kAccrual alone, so a marked
  // line of client and job "0000" would otherwise take its columns from glAmount.
  c.accrualLike = isAccrualLike(c.kind, source);
  c.label = lineLabel(line);
  c.accrualMark = kNoMark;
  c.reversalMark = kNoMark;
  c.debitText = kStartAmount;
  c.creditText = kStartAmount;
  // The accrual amount takes the place of the reversal here, so a positive one lands under debit,
  // and the fixed zero leaves credit without an amount of its own.
  if (source == ReportSource::kAccountingOnOwn) {
    c.accrualSource = "        0.00";
    c.reversalSource = line.accrualAmount;
  } else {
    c.accrualSource = line.accrualAmount;
    c.reversalSource = line.reversalAmount;
  }
  if (c.accrualLike) {
    deriveAccrualLike(line, source, c);
  } else if (isNegative(line.glAmount)) {
    c.creditText = magnitude(line.glAmount);
  } else {
    c.debitText = magnitude(line.glAmount);
  }
  return c;
}

bool inPeriod(const JournalLine& line, const std::string& periodMonth,
              const std::string& periodYear, YearForm form) {
  // Compared as text, so a month " 1" does not match "01".
  if (line.glMonth != periodMonth) return false;
  if (form == YearForm::kTwoDigit) {
    std::string lastTwo = periodYear.size() >= 2 ? periodYear.substr(periodYear.size() - 2) : "";
    return line.glYear == lastTwo;
  }
  return fourDigitYear(line.glYear) == periodYear;
}

std::string fourDigitYear(const std::string& glYear) {
  // The number only picks the century: "79" gives "2079" and "80" gives "1980". The text is
  // appended unchanged, so " 5" gives "20 5", which does not equal "2005".
  int year = std::atoi(glYear.c_str());  // leading blanks, then digits
  return (year < 80 ? "20" : "19") + glYear;
}

}  // namespace koral::journal
