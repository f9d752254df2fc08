// The small rules of invoice lines and amounts that need no files: descriptions, sort
// keys, invoice numbers, posting codes, tax and payment-discount rounding.
#pragma once

#include <array>
#include <string>

namespace koral::invbuild {

// An entry's description up to the first "~~", less the one character before it.
std::string lineDescriptionOf(const std::string& description);

// Sort key by order letter: "A" name (7 characters), "N" four blanks and the code,
// "D" a blank and the date yymmdd; any other letter an empty key.
std::string sortKeyOf(char letter, const std::string& name, const std::string& code,
                      const std::string& date);

// The number after `number`; above 99999 it wraps to 1000.
long nextInvoiceNumber(long number);
std::string invoiceNumberText(long number);

// The posting code to use: the given one, else (blank or "000") the category default;
// empty when both are blank.
std::string postingCodeFor(const std::string& code, const std::string& categoryDefault);

// Whether a profit posting is written under the installed flag: never with flag 0; those of
// applied entries and estimate write-offs only with flag 1, all others with any other flag.
bool profitPostingWanted(int flag, bool onlyWhenFlagIsOne);

// Rounded to cents as the amount-to-text function rounds.
double roundedToCents(double amount);

// The payment discount of an amount: INT(percent x amount + 0.5000000819563866) / 100.
double paymentDiscount(double percent, double amount);

// Tax of the jurisdictions in order: base n grows by the current base times rate of each
// jurisdiction its list names (letters "A" to "R"), is rounded, and gives tax n rounded.
// Jurisdictions with a zero base are passed over (tax 0).
struct TaxInput {
  std::array<double, 18> base{};
  std::array<double, 18> rate{};
  std::array<std::string, 18> taxOnTax;
};
std::array<double, 18> taxesOf(TaxInput input);

}  // namespace koral::invbuild
