// Run options and the values derived from them.
#include "programs/invbuild/run_values.h"

#include <gtest/gtest.h>

namespace koral::invbuild {
namespace {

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
  EXPECT_EQ(v.billingPeriod, 25 * 12 + 1);
  EXPECT_EQ(v.defaultDiscountDate, "250125");
}

TEST(RunValues, BlankBillThroughIsTheInvoiceDate) {
  RunValues v = readRunValues("2122825", "5");
  EXPECT_FALSE(v.allJobs);
  EXPECT_TRUE(v.previewRun);
  EXPECT_EQ(v.selectionText, "only approved jobs");
  EXPECT_EQ(v.billThroughDate, "251228");
  EXPECT_EQ(v.defaultDiscountDate, "260107");
}

TEST(RunValues, ProfitPeriodFromTheOptions) {
  RunValues v = readRunValues("10115250131250225", "");
  EXPECT_EQ(v.profitMonth, "02");
  EXPECT_EQ(v.profitYear, "25");
}

TEST(RunValues, BillingPeriodIsRaisedToTheControlPeriod) {
  RunValues v = readRunValues("1011525", "");
  applyControlPeriod(v, 25 * 12 + 3);
  EXPECT_EQ(v.billingYear, "25");
  EXPECT_EQ(v.billingMonth, "03");
  applyControlPeriod(v, 24 * 12 + 12);
  EXPECT_EQ(v.billingMonth, "03");
  EXPECT_EQ(periodMonthText(89 * 12 + 12), "12");
  EXPECT_EQ(periodYearText(89 * 12 + 12), "89");
}

}  // namespace
}  // namespace koral::invbuild
