// The value rules of the billing run set-up: options, starting number, profit check,
// copy list.
#include <gtest/gtest.h>

#include "programs/invsetup/invsetup.h"

namespace koral::invsetup {
namespace {

// Takes options of different lengths through the filling rule. The invoice date is 011525 in each
// case, so a cutoff or profit date that shows this value was filled in and not read.
TEST(RunOptionsTest, DatesFillFromEachOther) {
  struct Case {
    const char* label;
    const char* options;
    const char* status;
    bool all;
    const char* cutoff;
    const char* profit;
    int period;
    bool preview;
  };
  // "blank cutoff" leaves six blanks in the middle, which proves that the profit date is read by
  // position. "blank profit" simply ends early, and must behave as if blanks followed. The periods
  // are written as year times 12 plus month to show the rule.
  const Case cases[] = {
      {"all dates", "1011525021525031525", "", true, "021525", "031525", 2025 * 12 + 2, false},
      {"blank cutoff", "2011525      031525", "", false, "011525", "031525", 2025 * 12 + 1, false},
      {"blank profit", "1011525021525", "5", true, "021525", "021525", 2025 * 12 + 2, true},
      {"both blank", "0011525", "", false, "011525", "011525", 2025 * 12 + 1, false},
      {"status not 5", "1011525", "55", true, "011525", "011525", 2025 * 12 + 1, false},
  };
  for (const Case& c : cases) {
    RunOptions o = readRunOptions(c.options, c.status);
    EXPECT_EQ(o.billAllJobs, c.all) << c.label;
    EXPECT_EQ(o.billApprovedOnly, !c.all) << c.label;
    EXPECT_EQ(o.invoiceDate, "011525") << c.label;
    EXPECT_EQ(o.cutoffDate, c.cutoff) << c.label;
    EXPECT_EQ(o.profitDate, c.profit) << c.label;
    EXPECT_EQ(o.billThruPeriod, c.period) << c.label;
    EXPECT_EQ(o.previewMode, c.preview) << c.label;
  }
}

TEST(StartingNumberTest, AnswerRule) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // "12345" is the longest answer allowed and "123456" the first one refused. "000" and "abc" have
  // the value 0 and are asked again, while an empty answer takes the default.
  const Case cases[] = {{"", "1000"}, {"123456", "0"}, {"12345", "12345"},
                        {"0", "0"},   {"000", "0"},    {"abc", "0"},
                        {"77", "77"}, {" 5", " 5"},    {"1000", "1000"}};
  for (const Case& c : cases) EXPECT_EQ(startingNumberAnswer(c.typed), c.stored) << c.typed;
}

// The place of the blank decides: "1000 " is unset but " 1000" is not. "0    " shows that a zero
// counts as unset even when the field is not blank.
TEST(StartingNumberTest, WhenToAsk) {
  EXPECT_TRUE(invoiceNumberUnset("1000 "));
  EXPECT_TRUE(invoiceNumberUnset("     "));
  EXPECT_TRUE(invoiceNumberUnset("0    "));
  EXPECT_FALSE(invoiceNumberUnset(" 1000"));
  EXPECT_FALSE(invoiceNumberUnset("1001 "));
}

// December 2024 comes before January 2025 although 12 is greater than 01, so the year must be
// compared first. The day is ignored within a month, and 0100 follows 1299 because 00 is read as
// 2000.
TEST(ProfitDateTest, MonthBeforeCutoff) {
  EXPECT_TRUE(profitMonthBeforeCutoff("123124", "011525"));
  EXPECT_FALSE(profitMonthBeforeCutoff("010125", "013125"));  // same month
  EXPECT_FALSE(profitMonthBeforeCutoff("021525", "011525"));
  EXPECT_FALSE(profitMonthBeforeCutoff("010100", "123199"));  // the century turns
  EXPECT_EQ(shownDate("013125", 1), "01-31-25");
  EXPECT_EQ(shownDate("013125", 0), "31-01-25");
}

TEST(CopyListTest, LinesFollowTheFlags) {
  CommonBlock cb;
  cb.arInstalled = cb.profitPostInstalled = cb.glInstalled = 1;
  const std::vector<std::string> all = {
      R"("ARCHARG.DAT","ARCHNEW.DAT",256)",  R"("ARCHARG.IDX","ARCHNEW.IDX",256)",
      R"("PRPOST.DAT","PRPOSTN.DAT",48)",    R"("PB2GL.DAT","PB2GLNEW.DAT",48)",
      R"("PB2GL.IDX","PB2GLNEW.IDX",256)",   R"("PBGLJRL.DAT","PBGLJRLN.DAT",96)",
      R"("PBGLJRL.IDX","PBGLJRLN.IDX",256)", R"("PBMASTER.DAT","PBMASTN.DAT",160)",
      R"("PBMASTER.IDX","PBMASTN.IDX",256)"};
  EXPECT_EQ(copyListLines(cb), all);
  cb.arInstalled = cb.profitPostInstalled = cb.glInstalled = 0;
  // The first five lines belong to the three flags, so with all flags off the list starts at the
  // sixth, PBGLJRL.DAT.
  EXPECT_EQ(copyListLines(cb), std::vector<std::string>(all.begin() + 5, all.end()));
  cb.profitPostInstalled = 1;
  // The profit line is the third of the full list; it must come before the fixed lines, not after
  // them.
  std::vector<std::string> withProfit = {all[2]};
  withProfit.insert(withProfit.end(), all.begin() + 5, all.end());
  EXPECT_EQ(copyListLines(cb), withProfit);
  EXPECT_EQ(copyListName("001"), "VORCOPY.001");
}

}  // namespace
}  // namespace koral::invsetup
