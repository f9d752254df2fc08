// Descriptions, sort keys, numbers, codes and rounding of the billing build.
#include "programs/invbuild/line_rules.h"

#include <cmath>
#include <cstring>

#include "common/numbers.h"

namespace koral::invbuild {

std::string lineDescriptionOf(const std::string& description) {
  size_t at = description.find("~~");
  if (at == std::string::npos) return description;
  // Without the test for 0, at - 1 would wrap to a huge length and return the whole text, hidden
  // part included.
  return at == 0 ? std::string() : description.substr(0, at - 1);
}

std::string sortKeyOf(char letter, const std::string& name, const std::string& code,
                      const std::string& date) {
  std::string key;
  if (letter == 'A') key = name.substr(0, 7);
  if (letter == 'N') key = "    " + code;
  if (letter == 'D') key = " " + date;
  // Pads or cuts to exactly seven characters, so "Ad" gets five blanks.
  key.resize(7, ' ');
  return key;
}

long nextInvoiceNumber(long number) { return number + 1 > 99999 ? 1000 : number + 1; }

std::string invoiceNumberText(long number) {
  // Keeps the last five digits: 1000 becomes "000001000" and then "01000".
  std::string s = "00000" + std::to_string(number);
  return s.substr(s.size() - 5);
}

std::string postingCodeFor(const std::string& code, const std::string& categoryDefault) {
  if (!isBlank(code) && code != "000") return code;
  if (!isBlank(categoryDefault)) return categoryDefault;
  return {};
}

bool profitPostingWanted(int flag, bool onlyWhenFlagIsOne) {
  return onlyWhenFlagIsOne ? flag == 1 : flag != 0;
}

double roundedToCents(double amount) { return val(amountText(amount)); }

double paymentDiscount(double percent, double amount) {
  // The double whose bits are 3FE000002C000000.
  const uint64_t bits = 0x3FE000002C000000ULL;
  double half;
  std::memcpy(&half, &bits, sizeof half);
  // The percentage is a whole number, so the product is already in cents: 1.5 x 35 = 52.5, which
  // floors to 53 with the constant added, giving 0.53.
  return std::floor(percent * amount + half) / 100;
}

std::array<double, 18> taxesOf(TaxInput in) {
  std::array<double, 18> tax{};
  for (int n = 0; n < 18; ++n) {
    if (in.base[n] == 0) continue;
    for (char letter : in.taxOnTax[n]) {
      int other = letter - 'A';
      if (other < 0 || other >= 18) continue;
      // Order matters: an earlier jurisdiction's base is already grown and rounded, a later one's
      // is as passed in. With bases of 100, A at 0.05 and B at 0.10 naming A, B's base becomes 105
      // and its tax 10.50.
      in.base[n] += in.base[other] * in.rate[other];
    }
    in.base[n] = roundedToCents(in.base[n]);
    tax[n] = roundedToCents(in.base[n] * in.rate[n]);
  }
  return tax;
}

}  // namespace koral::invbuild
