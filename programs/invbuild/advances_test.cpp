// The amount of advance applied at job close.
#include "programs/invbuild/advances.h"

#include <gtest/gtest.h>

namespace koral::invbuild {
namespace {

// Only the amounts and the sum already applied are filled in, as advanceToApply reads no other
// total.
TEST(AdvanceToApply, LeftOverAdvanceAgainstTheCharges) {
  struct Case {
    const char* label;
    double amounts, applied, charges;
    bool finalBilling;
    double want;
  };
  // The first and third cases share their numbers, 800 left against charges of 300, so the final
  // billing flag alone changes the result from 300 to 800.
  const Case cases[] = {
      {"advance larger than the charges: only the charges", 1000, 200, 300, false, 300},
      {"charges larger than what is left: all that is left", 500, 200, 900, false, 300},
      {"final billing: all that is left, beyond the charges", 1000, 200, 300, true, 800},
      {"negative charges apply nothing", 500, 0, -10, false, 0},
      {"more applied than advanced applies nothing", 100, 150, 50, false, 0},
      {"rounded to cents", 100.004, 0, 200, false, 100},
  };
  for (const Case& c : cases) {
    // Fresh totals for each case keep one row's values from reaching the next.
    AdvanceTotals t;
    t.amounts = c.amounts;
    t.applied = c.applied;
    EXPECT_DOUBLE_EQ(advanceToApply(t, c.charges, c.finalBilling), c.want) << c.label;
  }
}

}  // namespace
}  // namespace koral::invbuild
