// Decimal amount arithmetic of the month-end reports: sums and differences of decimal
// texts computed on scaled integers and written back as text, never held in a binary
// running total.
#pragma once

#include <string>

namespace koral {

inline constexpr int opMultiply = 1;
inline constexpr int opAdd = 2;
inline constexpr int opSubtract = 3;

// second = first (op) second, rounded half away from zero to `decimals` places:
// "-" when negative, digits, "." and exactly `decimals` digits. Empty or non-numeric
// operands ("OVERFLOW" among them) count as zero. A scaled result of 10^16 or more
// gives "OVERFLOW". Any other op gives the first operand, rounded and rewritten.
void decimalTextOp(const std::string& first, std::string& second, int op, int decimals);
// The same on strings for every operand; decimalTextOp leaves long operands and multiply to
// it (and the tests compare the two).
void decimalTextOpGeneral(const std::string& first, std::string& second, int op, int decimals);

}  // namespace koral
