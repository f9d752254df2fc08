// Periods of two-digit years as four-digit texts, for reports that compare the periods
// of every record they read: the century of each two-character year text is worked out
// once (as fullYear does it) and kept.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace koral {

class CenturyYears {
 public:
  // What withCentury(yy + rest) gives: "20" or "19", then yy and rest.
  std::string withCentury(std::string_view yy, std::string_view rest);
  // The "20" or "19" withCentury puts before a two-character year text.
  std::string_view centuryOf(std::string_view yy);

 private:
  std::array<char, 65536> century_{};  // '2' or '1' by the year's two bytes; 0: not yet known
};

}  // namespace koral
