// The kept centuries of two-digit years.
#include "programs/monreports/century_years.h"

#include "common/numbers.h"

namespace koral {

// Puts a century before a two-character year and looks each byte pair up in a kept table; texts of
// other lengths bypass it, because centuryOf reads exactly two bytes.
std::string CenturyYears::withCentury(std::string_view yy, std::string_view rest) {
  std::string text;
  if (yy.size() != 2) return koral::withCentury(std::string(yy).append(rest));
  text.reserve(4 + rest.size());
  text.append(centuryOf(yy)).append(yy).append(rest);
  return text;
}

std::string_view CenturyYears::centuryOf(std::string_view yy) {
  // Unsigned bytes keep the index within 0 to 65535: "79" gives 55 * 256 + 57 = 14137.
  unsigned index = static_cast<unsigned char>(yy[0]) << 8 | static_cast<unsigned char>(yy[1]);
  char& century = century_[index];
  if (century == 0) century = fullYear(yy)[0];
  return century == '2' ? "20" : "19";
}

}  // namespace koral
