// Kept centuries give what withCentury gives, for every two-character year text.
#include "programs/monreports/century_years.h"

#include <gtest/gtest.h>

#include "common/numbers.h"

namespace koral {
namespace {

TEST(CenturyYears, AsWithCentury) {
  CenturyYears years;
  const std::string samples[] = {"00", "24", "79", "80", "99", "  ", " 5", "5 ", "ab", "-1", "1"};
  for (int pass = 0; pass < 2; ++pass)  // worked out, then kept
    for (const std::string& yy : samples)
      for (const std::string& rest : {std::string("03"), std::string(""), std::string("1231")})
        EXPECT_EQ(years.withCentury(yy, rest), withCentury(yy + rest)) << "\"" << yy << "\"";
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; b += 7) {
      std::string yy{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(years.withCentury(yy, "12"), withCentury(yy + "12")) << a << " " << b;
    }
}

}  // namespace
}  // namespace koral
