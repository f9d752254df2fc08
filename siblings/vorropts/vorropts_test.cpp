// The options forms: checks, run options layouts, and a scripted billing form run.
#include "siblings/vorropts/options_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/koral/tool_test_support.h"

namespace koral::vorropts {
namespace {

TEST(OptionsForm, DatesAreCheckedAsCalendarDates) {
  struct Case {
    const char* date;
    bool valid;
  } cases[] = {{"031524", true},  {"022924", true}, {"022923", false}, {"022900", true},
               {"022999", false}, {"123199", true}, {"133124", false}, {"000124", false},
               {"043124", false}, {"0315", false},  {"03152a", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(validDate(c.date), c.valid) << c.date;
}

TEST(OptionsForm, EveryHelpLineFitsTheHelpRow) {
  for (FormKind kind : {FormKind::kBilling, FormKind::kMonthEnd, FormKind::kOnOwn})
    for (bool midMonth : {false, true})
      for (const auto& f : makeForm(kind, Defaults{"031524", "0324", midMonth}))
        EXPECT_LE(f.help.size(), 78u) << f.label;
}

// The mid-month option goes straight to the reports, past the checklist and the
// restriction checks: its form must not start a close of the month.
TEST(OptionsForm, TheMidMonthFormTakesOnlyM) {
  struct Case {
    bool midMonth;
    const char* run;
    bool valid;
  } cases[] = {{true, "M", true},  {true, "E", false}, {true, "X", false},
               {false, "E", true}, {false, "M", true}, {false, "X", false}};
  for (const auto& c : cases) {
    auto f = makeForm(FormKind::kMonthEnd, Defaults{"031524", "0324", c.midMonth});
    f[0].value = c.run;
    std::string reason;
    EXPECT_EQ(firstInvalid(f, reason), c.valid ? -1 : 0) << c.midMonth << " " << c.run;
  }
  auto f = makeForm(FormKind::kMonthEnd, Defaults{"031524", "0324", true});
  f[0].value = "E";
  std::string reason;
  firstInvalid(f, reason);
  EXPECT_EQ(reason, "Enter M: End of Month on the menu closes the month.");
}

TEST(OptionsForm, RunOptionsLayouts) {
  Defaults d{"031524", "0324", false};
  auto billing = makeForm(FormKind::kBilling, d);
  billing[0].value = "2";
  billing[2].value = "031024";
  EXPECT_EQ(runOptionsFrom(FormKind::kBilling, billing), "2031524031024032424");
  billing[2].value = "";
  EXPECT_EQ(runOptionsFrom(FormKind::kBilling, billing), "2031524      032424");

  auto monthEnd = makeForm(FormKind::kMonthEnd, d);
  monthEnd[1].value = "N";  // employee time
  monthEnd[3].value = "N";  // accruals
  monthEnd[4].value = "3";
  monthEnd[5].value = "2";
  monthEnd[6].value = "Y";
  monthEnd[7].value = "12";
  std::string expected = "EYNNYN3002" + std::string(15, ' ') + "Y012";
  EXPECT_EQ(runOptionsFrom(FormKind::kMonthEnd, monthEnd), expected);
  EXPECT_EQ(runOptionsFrom(FormKind::kMonthEnd, monthEnd).size(), 29u);
  EXPECT_EQ(makeForm(FormKind::kMonthEnd, Defaults{"031524", "0324", true})[0].value, "M");

  auto onOwn = makeForm(FormKind::kOnOwn, d);
  onOwn[0].value = "S";
  EXPECT_EQ(runOptionsFrom(FormKind::kOnOwn, onOwn), "S001" + std::string(15, ' ') + "N000");
}

TEST(OptionsForm, InvalidFieldsAreFound) {
  auto f = makeForm(FormKind::kBilling, Defaults{"031524", "0324", false});
  std::string reason;
  EXPECT_EQ(firstInvalid(f, reason), -1);
  struct Case {
    size_t field;
    const char* value;
  } cases[] = {{0, "3"}, {1, "023024"}, {2, "1"}, {3, "1324"}, {3, ""}};
  for (const auto& c : cases) {
    auto g = f;
    g[c.field].value = c.value;
    EXPECT_EQ(firstInvalid(g, reason), static_cast<int>(c.field)) << c.value;
    EXPECT_FALSE(reason.empty());
  }
  EXPECT_EQ(formFor("INVSETUP"), FormKind::kBilling);
  EXPECT_EQ(formFor("MONSTART"), FormKind::kMonthEnd);
  EXPECT_EQ(formFor("MONADVQT"), FormKind::kOnOwn);
  EXPECT_EQ(formFor("FORMPR"), FormKind::kNone);
}

// Runs VORROPTS from a program directory where INVSETUP is the menu stand-in, so the
// chain stops right after the form.
class BillingForm : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string real = std::getenv("KORAL_BIN");
    ::mkdir(bin.c_str(), 0755);
    ASSERT_EQ(::symlink((real + "/koral").c_str(), (bin + "/koral").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/VORROPTS").c_str(), (bin + "/VORROPTS").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/KORMENU").c_str(), (bin + "/KORMENU").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/KORMENU").c_str(), (bin + "/INVSETUP").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/KORMENU").c_str(), (bin + "/MONSTART").c_str()), 0);
    ::setenv("KORAL_BIN", bin.c_str(), 1);
    ::setenv("KORAL_CLOCK", "2024-03-15 10:00:00", 1);
    ASSERT_EQ(tool::test::koral({"init", dir}).status, 0);
    ASSERT_EQ(tool::test::koral({"load", dir, "PBCONTRL", "--replace"},
                                "periodMonth,periodYear\n02,2024\n")
                  .status,
              0);
  }
  void TearDown() override {
    ::setenv("KORAL_BIN", real.c_str(), 1);
    ::unsetenv("KORAL_CLOCK");
  }
  tool::test::Result form(const std::string& keys) {
    return tool::test::koral({"run", dir, "VORROPTS", "--set", "runProgram=INVSETUP", "--set",
                              "nextProgram=INVSETUP", "--keys", keys});
  }
  std::string line(const std::string& out, const std::string& name) {
    size_t at = out.find("\n" + name + "=");
    return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  }
  std::string real = std::getenv("KORAL_BIN");
  tool::test::ScratchDir scratch;
  std::string bin = scratch.file("bin");
  std::string dir = scratch.file("data");
};

TEST_F(BillingForm, DefaultsAndTypedValuesMakeTheRunOptions) {
  auto r = form("{ENTER}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "chain: VORROPTS KORMENU");
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=1031524031524022424");
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=INVSETUP");
  // Approved jobs, bill through 10 March, an invalid period corrected before Enter counts.
  r = form("2{TAB}{TAB}031024{TAB}1324{ENTER}0324{ENTER}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=2031524031024032424");
}

TEST_F(BillingForm, HelpLineSaysWhereTheProfitPeriodGoes) {
  const std::string log = scratch.file("screen.log");
  auto r = tool::test::koral({"run", dir, "VORROPTS", "--set", "runProgram=INVSETUP", "--set",
                              "nextProgram=INVSETUP", "--keys", "{TAB}{TAB}{TAB}{ESC}", "--screen",
                              log});
  ASSERT_EQ(r.status, 0) << r.err;
  // One screen per wait; on the fourth the period field is current and row 22 explains it.
  std::string screens = tool::test::readFile(log), rule = std::string(80, '=') + "\n";
  std::vector<std::string> shown;
  for (size_t at = 0, end; (end = screens.find(rule, at)) != std::string::npos;
       at = end + rule.size())
    shown.push_back(screens.substr(at, end - at));
  ASSERT_EQ(shown.size(), 4u) << screens;
  auto row = [&](const std::string& screen, int n) {
    size_t at = 0;
    for (int i = 1; i < n; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  };
  const std::string help =
      " Run options 14-15 month, 16-17 and 18-19 year: set-up and build both read it.";
  EXPECT_EQ(row(shown[3], 22), help) << shown[3];
  EXPECT_NE(row(shown[0], 22), help) << shown[0];
}

// The month-end form as the menu's mid-month option opens it, and as the end of month
// opens it after its checks.
TEST_F(BillingForm, OnlyTheEndOfMonthFormClosesTheMonth) {
  auto monthEnd = [&](const std::string& title, const std::string& keys) {
    return tool::test::koral({"run", dir, "VORROPTS", "--set", "runProgram=MONSTART", "--set",
                              "nextProgram=MONSTART", "--set", "runTitle=" + title, "--keys",
                              keys});
  };
  const std::string midMonth = "Production Billing Mid-month Reports";
  auto r = monthEnd(midMonth, "E{ENTER}{ESC}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=KORMENU");
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=");
  r = monthEnd(midMonth, "E{ENTER}M{ENTER}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=MONSTART");
  EXPECT_EQ(line(r.out, "runOptions").substr(0, 12), "runOptions=M");
  r = monthEnd("Production Billing End of Month", "{ENTER}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line(r.out, "runOptions").substr(0, 12), "runOptions=E");
}

TEST_F(BillingForm, EscReturnsToTheMenu) {
  auto r = form("{TAB}{ESC}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=");
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=KORMENU");
}

}  // namespace
}  // namespace koral::vorropts
