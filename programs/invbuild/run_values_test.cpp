// Run options and the values derived from them.
#include "programs/invbuild/run_values.h"

#include <gtest/gtest.h>

namespace koral::invbuild {
namespace {

// The option text splits into "1" for all jobs, 011525 and 013125. Characters 14 to 17 are absent,
// so the profit period falls back to the bill-through month, 01 of 25.
TEST(RunValues, DatesAndPeriods) {
  RunValues v = readRunValues("1011525013125", "");
  EXPECT_TRUE(v.allJobs);
  EXPECT_FALSE(v.previewRun);
  EXPECT_EQ(v.selectionText, "all jobs");
  EXPECT_EQ(v.invoiceDate, "250115");
  EXPECT_EQ(v.invoiceDateShown, "01-15-25");
  EXPECT_EQ(v.billThroughDate, "250131");
  EXPECT_EQ(v.profitMonth, "01");
  EXPECT_EQ(v.profitYear, "25");
  EXPECT_EQ(v.billingPeriod, 2025 * 12 + 1);
  // The default discount date lies ten days after the invoice date: 250115 gives 250125.
  EXPECT_EQ(v.defaultDiscountDate, "250125");
}

TEST(RunValues, BlankBillThroughIsTheInvoiceDate) {
  RunValues v = readRunValues("2122825", "5");
  EXPECT_FALSE(v.allJobs);
  EXPECT_TRUE(v.previewRun);
  EXPECT_EQ(v.selectionText, "only approved jobs");
  EXPECT_EQ(v.billThroughDate, "251228");
  // The ten days carry over month and year: 251228 gives 260107.
  EXPECT_EQ(v.defaultDiscountDate, "260107");
}

TEST(RunValues, ProfitPeriodFromTheOptions) {
  RunValues v = readRunValues("10115250131250225", "");
  EXPECT_EQ(v.profitMonth, "02");
  EXPECT_EQ(v.profitYear, "25");
}

TEST(RunValues, BillingPeriodIsRaisedToTheControlPeriod) {
  RunValues v = readRunValues("1011525", "");
  applyControlPeriod(v, 2025 * 12 + 3);
  EXPECT_EQ(v.billingYear, "25");
  EXPECT_EQ(v.billingMonth, "03");
  // 2024 * 12 + 12 is 24300, below the 24303 already set, so the billing period stays: it is
  // raised but never lowered.
  applyControlPeriod(v, 2024 * 12 + 12);
  EXPECT_EQ(v.billingMonth, "03");
  // December is the edge case: 89 * 12 + 12 is 1080, which plain division by 12 would split into
  // year 90, month 0.
  EXPECT_EQ(periodMonthText(89 * 12 + 12), "12");
  EXPECT_EQ(periodYearText(89 * 12 + 12), "89");
}

// At the turn of the century: December 1999 lies before the bill-through date of
// 01-05-00 and the control period 12-1999 before the billing period 01-2000.
TEST(RunValues, BillThroughAndPeriodsAcrossTheCentury) {
  RunValues v = readRunValues("1010500010500", "");
  struct Case {
    const char* date;
    bool after;
  } cases[] = {{"991220", false}, {"000105", false}, {"000106", true}, {"790101", true}};
  // 991220 is read as 1999 and so lies before the year-2000 bill-through date, while 790101 is
  // read as 2079 and lies after it.
  for (const auto& c : cases) EXPECT_EQ(afterBillThrough(v, c.date), c.after) << c.date;
  applyControlPeriod(v, 1999 * 12 + 12);
  EXPECT_EQ(v.billingYear + v.billingMonth, "0001");
  applyControlPeriod(v, 2000 * 12 + 2);
  EXPECT_EQ(v.billingYear + v.billingMonth, "0002");
}

}  // namespace
}  // namespace koral::invbuild
