// Descriptions, sort keys, invoice numbers, posting codes and the build's rounding.
#include "programs/invbuild/line_rules.h"

#include <gtest/gtest.h>

namespace koral::invbuild {
namespace {

// The character before the tildes is dropped with them, so "Layout x~~note" keeps its trailing
// blank but loses the "x". The cases "~~hidden" and "a~~" cover tildes at positions 0 and 1, where
// nothing is left to keep.
TEST(LineRules, DescriptionStopsBeforeTheCharacterAheadOfTildes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Layout work", "Layout work"},
               {"Layout x~~note", "Layout "},
               {"~~hidden", ""},
               {"a~~", ""},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(lineDescriptionOf(c.in), c.out) << c.in;
}

// Each expected key is seven characters long. "Design work" is cut after its blank.
TEST(LineRules, SortKeys) {
  EXPECT_EQ(sortKeyOf('N', "Design", "120", "250115"), "    120");
  EXPECT_EQ(sortKeyOf('A', "Design work", "120", "250115"), "Design ");
  EXPECT_EQ(sortKeyOf('D', "Design", "120", "250115"), " 250115");
  // A letter of 0 matches none of the orders and gives seven blanks, so such lines all share one
  // key.
  EXPECT_EQ(sortKeyOf(0, "Design", "120", "250115"), "       ");
}

TEST(LineRules, InvoiceNumbersWrapAbove99999) {
  EXPECT_EQ(nextInvoiceNumber(1000), 1001);
  EXPECT_EQ(nextInvoiceNumber(99998), 99999);
  // 99999 is still a usable number; only the step past it wraps, and it goes to 1000 rather than
  // 1.
  EXPECT_EQ(nextInvoiceNumber(99999), 1000);
  EXPECT_EQ(invoiceNumberText(1000), "01000");
  EXPECT_EQ(invoiceNumberText(99999), "99999");
}

// "000" and blanks both count as no code. When the default is blank too, the result is empty, and
// postProfit then writes nothing.
TEST(LineRules, PostingCodeFallsBackToTheCategoryDefault) {
  EXPECT_EQ(postingCodeFor("101", "200"), "101");
  EXPECT_EQ(postingCodeFor("000", "200"), "200");
  EXPECT_EQ(postingCodeFor("   ", "200"), "200");
  EXPECT_EQ(postingCodeFor("000", "   "), "");
}

TEST(LineRules, RoundingFollowsTheSinglePrecisionHalfCent) {
  // 0.125 + 0.004999999888 stays below 0.13: decimal rounding would give 0.13.
  EXPECT_DOUBLE_EQ(roundedToCents(0.125), 0.12);
  EXPECT_DOUBLE_EQ(roundedToCents(2.675), 2.67);  // 2.675 is 2.67499999... in binary
  // A negative amount must come back from its text form with sign and cents unchanged.
  EXPECT_DOUBLE_EQ(roundedToCents(-12.3), -12.3);
  // 1.006 + 0.004999999888 is just under 1.011, which is cut to 1.01.
  EXPECT_DOUBLE_EQ(roundedToCents(1.006), 1.01);
}

// The products are in cents before the division by 100, so 2 percent of 100 is 200 and gives 2.0.
TEST(LineRules, PaymentDiscountRoundsHalfUpWithItsConstant) {
  EXPECT_DOUBLE_EQ(paymentDiscount(2, 100), 2.0);
  EXPECT_DOUBLE_EQ(paymentDiscount(2.5, 10.1), 0.25);  // 25.25 -> 25
  EXPECT_DOUBLE_EQ(paymentDiscount(1.5, 35), 0.53);    // 52.5 -> 53
  EXPECT_DOUBLE_EQ(paymentDiscount(2, 0.25), 0.01);    // 0.5 -> 1
}

// Applied entries and estimate write-offs post only under flag 1; all others under any
// flag but 0.
TEST(LineRules, ProfitPostingFlag) {
  // Flags 2 and -1 show that any value other than 0 posts billed entries, while the restricted
  // kind needs exactly 1.
  struct Case {
    const char* label;
    int flag;
    bool onlyWhenOne, wanted;
  } cases[] = {{"not installed, billed entry", 0, false, false},
               {"not installed, applied entry", 0, true, false},
               {"flag 1, billed entry", 1, false, true},
               {"flag 1, applied entry", 1, true, true},
               {"flag 2, billed entry", 2, false, true},
               {"flag 2, applied entry", 2, true, false},
               {"flag -1, billed entry", -1, false, true},
               {"flag -1, write-off", -1, true, false}};
  // The label is printed on failure, so the failing row can be told from the others.
  for (const Case& c : cases)
    EXPECT_EQ(profitPostingWanted(c.flag, c.onlyWhenOne), c.wanted) << c.label;
}

}  // namespace
}  // namespace koral::invbuild
