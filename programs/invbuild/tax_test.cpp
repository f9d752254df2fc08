// Tax by jurisdiction with tax on tax, rounded to cents after each step.
#include <gtest/gtest.h>

#include "programs/invbuild/line_rules.h"

namespace koral::invbuild {
namespace {

TEST(Tax, SecondJurisdictionTaxesTheFirstsTax) {
  TaxInput in;
  in.base[0] = 100;
  in.rate[0] = 0.05;
  in.base[1] = 100;
  in.rate[1] = 0.10;
  in.taxOnTax[1] = "A";
  auto tax = taxesOf(in);
  EXPECT_DOUBLE_EQ(tax[0], 5.00);
  EXPECT_DOUBLE_EQ(tax[1], 10.50);  // (100 + 100 x 0.05) x 0.10
}

TEST(Tax, BaseAndTaxAreRoundedAsAmountTextRounds) {
  TaxInput in;
  in.base[0] = 2.5;
  in.rate[0] = 0.05;  // 0.125 gives 0.12, not 0.13
  auto tax = taxesOf(in);
  EXPECT_DOUBLE_EQ(tax[0], 0.12);
}

TEST(Tax, ZeroBaseGivesNoTaxEvenWithTaxOnTax) {
  TaxInput in;
  in.base[0] = 100;
  in.rate[0] = 0.05;
  in.rate[1] = 0.10;
  in.taxOnTax[1] = "A";
  auto tax = taxesOf(in);
  EXPECT_DOUBLE_EQ(tax[1], 0);
}

}  // namespace
}  // namespace koral::invbuild
