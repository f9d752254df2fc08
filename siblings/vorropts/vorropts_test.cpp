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

// The February cases cover both centuries: 022900 is valid because 2000 was a leap year, while
// 022999 falls in 1999, which was not. Letters, short text and empty text must fail before a month
// or day is read from them.
TEST(OptionsForm, DatesAreCheckedAsCalendarDates) {
  struct Case {
    const char* date;
    bool valid;
  } cases[] = {{"031524", true},  {"022924", true}, {"022923", false}, {"022900", true},
               {"022999", false}, {"123199", true}, {"133124", false}, {"000124", false},
               {"043124", false}, {"0315", false},  {"03152a", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(validDate(c.date), c.valid) << c.date;
}

// Both month-end variants are built, since their run fields differ in label and help.
TEST(OptionsForm, EveryHelpLineFitsTheHelpRow) {
  for (bool midMonth : {false, true})
    for (FormKind kind : {FormKind::kBilling, FormKind::kMonthEnd, FormKind::kOnOwn})
      for (const auto& f : makeForm(kind, Defaults{"031524", "0324", midMonth, "03-2024"})) {
        // drawLine cuts its text to 78 characters, so a longer help line would lose its end on the
        // screen.
        EXPECT_LE(f.help.size(), 78u) << f.label;
        // Labels start at column 3 and values at column 58. A label of 54 characters ends at
        // column 56, leaving one blank between them.
        EXPECT_LE(f.label.size(), 54u) << f.label << ": ends before the value column";
      }
}

// The mid-month entry's form keeps its run at M: the field is there but fixed.
TEST(OptionsForm, MidMonthEntryOffersOnlyTheMidMonthRun) {
  auto entry = makeForm(FormKind::kMonthEnd, Defaults{"031524", "0324", true, "03-2024"});
  // An assertion rather than an expectation, because the next lines index the first field.
  ASSERT_FALSE(entry.empty());
  EXPECT_EQ(entry[0].value, "M");
  EXPECT_TRUE(entry[0].fixed);
  // Just the run is locked; the reports and printer settings stay open to the mid-month user.
  for (size_t i = 1; i < entry.size(); ++i) EXPECT_FALSE(entry[i].fixed) << entry[i].label;
  EXPECT_EQ(runOptionsFrom(FormKind::kMonthEnd, entry).substr(0, 1), "M");
  auto monthEnd = makeForm(FormKind::kMonthEnd, Defaults{"031524", "0324", false, "03-2024"});
  EXPECT_EQ(monthEnd[0].value, "E");
  EXPECT_FALSE(monthEnd[0].fixed);
  // Equal sizes matter because runOptionsFrom uses the same indexes for both variants.
  EXPECT_EQ(monthEnd.size(), entry.size());
}

// Covers the rollover at months 12 and 13, a month that is not a number, and the cases that give
// no notice: no control record, an empty run field, another form.
TEST(OptionsForm, MonthEndNoticeNamesThePeriod) {
  struct Case {
    const char* label;
    FormKind kind;
    const char* run;
    const char* periodText;
    const char* notice;
  } cases[] = {
      {"close", FormKind::kMonthEnd, "E", "03-2024",
       "Period to be closed: 03-2024 (the billing month then becomes 04-2024)."},
      {"close in December", FormKind::kMonthEnd, "E", "12-1999",
       "Period to be closed: 12-1999 (the billing month then becomes 01-2000)."},
      {"month 13", FormKind::kMonthEnd, "E", "13-1991",
       "Period to be closed: 13-1991 (the billing month then becomes 01-1992)."},
      {"odd month text", FormKind::kMonthEnd, "E", "x3-2024", "Period to be closed: x3-2024."},
      {"mid-month", FormKind::kMonthEnd, "M", "03-2024",
       "Mid-month reports for 03-2024: the period stays open."},
      {"no control record", FormKind::kMonthEnd, "E", "", ""},
      {"run not typed yet", FormKind::kMonthEnd, "", "03-2024", ""},
      {"billing form", FormKind::kBilling, "1", "03-2024", ""},
  };
  for (const Case& c : cases) {
    Defaults d{"031524", "0324", false, c.periodText};
    auto fields = makeForm(c.kind, d);
    // Stands in for typing: the notice follows the field's present value, not the default the form
    // was made with.
    fields[0].value = c.run;
    EXPECT_EQ(formNotice(c.kind, fields, d), c.notice) << c.label;
    // The notice goes through drawLine too, so it has the same limit of 78 characters as the help.
    EXPECT_LE(formNotice(c.kind, fields, d).size(), 78u) << c.label;
  }
}

// Pins the exact character positions of the three layouts, where a shift by one would move each
// later value.
TEST(OptionsForm, RunOptionsLayouts) {
  Defaults d{"031524", "0324", false, ""};
  auto billing = makeForm(FormKind::kBilling, d);
  billing[0].value = "2";
  billing[2].value = "031024";
  // The pieces are "2", invoice date 031524, bill-through date 031024, month 03, and year 24
  // twice.
  EXPECT_EQ(runOptionsFrom(FormKind::kBilling, billing), "2031524031024032424");
  billing[2].value = "";
  // The emptied date must leave six blanks, or the period would slide forward to its place.
  EXPECT_EQ(runOptionsFrom(FormKind::kBilling, billing), "2031524      032424");

  auto monthEnd = makeForm(FormKind::kMonthEnd, d);
  monthEnd[1].value = "N";  // employee time
  monthEnd[3].value = "N";  // accruals
  monthEnd[4].value = "3";
  monthEnd[5].value = "2";
  monthEnd[6].value = "Y";
  monthEnd[7].value = "12";
  // In order: run E, accounting Y, accruals N, employee time N, accounting Y and accruals N again,
  // printer 3, copies 002. Differing answers are used so that a swapped index shows up.
  std::string expected = "EYNNYN3002" + std::string(15, ' ') + "Y012";
  EXPECT_EQ(runOptionsFrom(FormKind::kMonthEnd, monthEnd), expected);
  // Ten characters, 15 blanks and four more.
  EXPECT_EQ(runOptionsFrom(FormKind::kMonthEnd, monthEnd).size(), 29u);
  EXPECT_EQ(makeForm(FormKind::kMonthEnd, Defaults{"031524", "0324", true, ""})[0].value, "M");

  auto onOwn = makeForm(FormKind::kOnOwn, d);
  onOwn[0].value = "S";
  // With just the destination changed, the tail shows the printer defaults: one copy, no banner,
  // form 0.
  EXPECT_EQ(runOptionsFrom(FormKind::kOnOwn, onOwn), "S001" + std::string(15, ' ') + "N000");
}

TEST(OptionsForm, InvalidFieldsAreFound) {
  auto f = makeForm(FormKind::kBilling, Defaults{"031524", "0324", false, ""});
  std::string reason;
  // The untouched defaults must pass, so that each failure below comes from the one value the case
  // changes.
  EXPECT_EQ(firstInvalid(f, reason), -1);
  struct Case {
    size_t field;
    const char* value;
  } cases[] = {{0, "3"}, {1, "023024"}, {2, "1"}, {3, "1324"}, {3, ""}};
  for (const auto& c : cases) {
    // A fresh copy for each case: an earlier bad value left in place would be found first and hide
    // the later field.
    auto g = f;
    g[c.field].value = c.value;
    // The cases are a selection outside 1 and 2, 30 February, a date too short for a field that
    // may be blank, month 13, and a blank period, which is not allowed.
    EXPECT_EQ(firstInvalid(g, reason), static_cast<int>(c.field)) << c.value;
    EXPECT_FALSE(reason.empty());
  }
  EXPECT_EQ(formFor("INVSETUP"), FormKind::kBilling);
  EXPECT_EQ(formFor("MONSTART"), FormKind::kMonthEnd);
  EXPECT_EQ(formFor("MONADVQT"), FormKind::kOnOwn);
  // A program without a form gets kNone, which sends run straight on to it.
  EXPECT_EQ(formFor("FORMPR"), FormKind::kNone);
}

// Runs VORROPTS from a program directory where INVSETUP and MONSTART are the menu
// stand-in, so the chain stops right after the form.
class BillingForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // KORAL_BIN must be set in the environment, as a std::string cannot be built from null. It is
    // read before the variable is pointed at the scratch directory.
    std::string real = std::getenv("KORAL_BIN");
    ::mkdir(bin.c_str(), 0755);
    // A failed assertion in SetUp skips the test body, so no test runs with a half-built program
    // directory.
    ASSERT_EQ(::symlink((real + "/koral").c_str(), (bin + "/koral").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/VORROPTS").c_str(), (bin + "/VORROPTS").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/KORMENU").c_str(), (bin + "/KORMENU").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/KORMENU").c_str(), (bin + "/INVSETUP").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/KORMENU").c_str(), (bin + "/MONSTART").c_str()), 0);
    ::setenv("KORAL_BIN", bin.c_str(), 1);
    ::setenv("KORAL_CLOCK", "2024-03-15 10:00:00", 1);
    ASSERT_EQ(tool::test::koral({"init", dir}).status, 0);
    // The control record says February while the clock says March. A default of 0224 therefore
    // proves that the period came from the record and not from the clock.
    ASSERT_EQ(tool::test::koral({"load", dir, "PBCONTRL", "--replace"},
                                "periodMonth,periodYear\n02,2024\n")
                  .status,
              0);
  }
  // Puts back the directory saved when the fixture was constructed. Otherwise the next test would
  // make its links to this test's scratch directory.
  void TearDown() override {
    ::setenv("KORAL_BIN", real.c_str(), 1);
    ::unsetenv("KORAL_CLOCK");
  }
  // No run title is set here; the billing form does not depend on one for its fields.
  tool::test::Result form(const std::string& keys) {
    return tool::test::koral({"run", dir, "VORROPTS", "--set", "runProgram=INVSETUP", "--set",
                              "nextProgram=INVSETUP", "--keys", keys});
  }
  // The form as the menu's option of that title (or MONCLOSE's hand-off) shows it.
  tool::test::Result monthEndForm(const std::string& title, const std::string& keys,
                                  const std::string& screenLog = "") {
    std::vector<std::string> args = {"run",
                                     dir,
                                     "VORROPTS",
                                     "--set",
                                     "runProgram=MONSTART",
                                     "--set",
                                     "nextProgram=MONSTART",
                                     "--set",
                                     "runTitle=" + title,
                                     "--keys",
                                     keys};
    // Screens are logged just for the tests that pass a log file.
    if (!screenLog.empty()) args.insert(args.end(), {"--screen", screenLog});
    return tool::test::koral(args);
  }
  // In the log a line of 80 equals signs ends each screen. Text after the last such line is not
  // returned.
  std::vector<std::string> screens(const std::string& log) {
    std::string text = tool::test::readFile(log), rule = std::string(80, '=') + "\n";
    std::vector<std::string> shown;
    for (size_t at = 0, end; (end = text.find(rule, at)) != std::string::npos;
         at = end + rule.size())
      shown.push_back(text.substr(at, end - at));
    return shown;
  }
  // Rows count from 1, as on the screen, and the screen must have at least n lines.
  static std::string row(const std::string& screen, int n) {
    size_t at = 0;
    for (int i = 1; i < n; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  }
  // The newline in front of the name ties the match to the start of a line, so a longer name with
  // the same ending is not taken. A missing field gives "", while an empty one gives "name=",
  // which lets tests tell them apart.
  std::string line(const std::string& out, const std::string& name) {
    size_t at = out.find("\n" + name + "=");
    return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  }
  // Initialized before SetUp changes KORAL_BIN. Further down, scratch must stay declared ahead of
  // bin and dir, whose initializers use it.
  std::string real = std::getenv("KORAL_BIN");
  tool::test::ScratchDir scratch;
  std::string bin = scratch.file("bin");
  std::string dir = scratch.file("data");
};

TEST_F(BillingForm, DefaultsAndTypedValuesMakeTheRunOptions) {
  auto r = form("{ENTER}");
  EXPECT_EQ(r.status, 0) << r.err;
  // KORMENU appears because INVSETUP is a link to it here. It is nextProgram below that tells an
  // accepted form from one left with Esc.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "chain: VORROPTS KORMENU");
  // Selection 1, both dates from the clock, and the period from the control record.
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=1031524031524022424");
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=INVSETUP");
  // Approved jobs, bill through 10 March, an invalid period corrected before Enter counts.
  r = form("2{TAB}{TAB}031024{TAB}1324{ENTER}0324{ENTER}");
  EXPECT_EQ(r.status, 0) << r.err;
  // The first character typed replaces the default, and two tabs pass over the invoice date. Enter
  // on 1324 leaves the cursor on the period with its value ready to be replaced, so 0324 needs no
  // backspaces.
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=2031524031024032424");
}

TEST_F(BillingForm, HelpLineSaysWhatTheProfitPeriodIs) {
  const std::string log = scratch.file("screen.log");
  auto r = tool::test::koral({"run", dir, "VORROPTS", "--set", "runProgram=INVSETUP", "--set",
                              "nextProgram=INVSETUP", "--keys", "{TAB}{TAB}{TAB}{ESC}", "--screen",
                              log});
  ASSERT_EQ(r.status, 0) << r.err;
  // One screen per wait; on the fourth the period field is current and row 23 explains it.
  std::vector<std::string> shown = screens(log);
  // Three tabs and the Esc are four waits for a key.
  ASSERT_EQ(shown.size(), 4u);
  // The leading blank is column 1: drawLine starts at column 2.
  const std::string help = " The month and year the profit postings of this run are reported in.";
  EXPECT_EQ(row(shown[3], 23), help) << shown[3];
  EXPECT_NE(row(shown[0], 23), help) << shown[0];
  // An empty notice is still drawn, as blanks, and reads back from the log as an empty row.
  EXPECT_EQ(row(shown[0], 22), "") << "no notice on the billing form";
}

// Option 4's form: the run field shows M and the cursor passes over it, so a run typed
// anywhere on the form stays the mid-month reports.
TEST_F(BillingForm, MidMonthEntryKeepsItsRunAtM) {
  const std::string log = scratch.file("mid.log");
  auto r = monthEndForm("Production Billing Mid-month Reports", "E{BKSP}Y{UP}5{ENTER}", log);
  ASSERT_EQ(r.status, 0) << r.err;
  // E lands in employee time, is deleted and becomes Y. Up then skips the fixed run field and
  // wraps to the last one, where 5 replaces 0 and is written as 005.
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=MYYYYYP001" + std::string(15, ' ') + "N005")
      << "E went into the first field the cursor stops at, Up went round to the form number";
  std::vector<std::string> shown = screens(log);
  ASSERT_FALSE(shown.empty());
  // Two blanks, a label of 27 characters and 28 blanks put the M at column 58.
  EXPECT_EQ(row(shown[0], 6), "  Run (M = mid-month reports)" + std::string(28, ' ') + "M");
  EXPECT_EQ(row(shown[0], 22), " Mid-month reports for 02-2024: the period stays open.");
}

TEST_F(BillingForm, MonthEndFormShowsThePeriodToBeClosed) {
  const std::string log = scratch.file("close.log");
  // This exact title is what makes the form offer the close; with another one the run would be
  // fixed at M.
  auto r = monthEndForm("Production Billing End of Month", "M{BKSP}E{ENTER}", log);
  ASSERT_EQ(r.status, 0) << r.err;
  // Twelve characters reach just past the equals sign to the run letter, leaving the other options
  // to the layout test.
  EXPECT_EQ(line(r.out, "runOptions").substr(0, 12), "runOptions=E");
  std::vector<std::string> shown = screens(log);
  // M, backspace, E and Enter each have one screen before them, so shown[n] is the form after n
  // keys.
  ASSERT_EQ(shown.size(), 4u);
  const std::string closing =
      " Period to be closed: 02-2024 (the billing month then becomes 03-2024).";
  const std::string midMonth = " Mid-month reports for 02-2024: the period stays open.";
  EXPECT_EQ(row(shown[0], 22), closing);
  EXPECT_EQ(row(shown[1], 22), midMonth) << "M typed";
  EXPECT_EQ(row(shown[2], 22), "") << "nothing typed yet";
  EXPECT_EQ(row(shown[3], 22), closing) << "E typed";
}

// F1 shows the help of the run whose form it is, then the form is back as it was.
TEST_F(BillingForm, F1ShowsTheHelpOfTheRun) {
  const std::string log = scratch.file("help.log");
  // The x closes the help and must not reach the form as typed text; Esc then leaves the form.
  auto r = monthEndForm("Production Billing Mid-month Reports", "{F1}x{ESC}", log);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> shown = screens(log);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(row(shown[1], 3).find("Help: Production Billing Mid-month Reports"), std::string::npos)
      << shown[1];
  EXPECT_EQ(row(shown[1], 6), "  What it does");
  EXPECT_EQ(row(shown[1], 25), "Press any key to return.");
  // Equality of the whole screen shows two things: the help put back what it covered, and the x
  // changed no field.
  EXPECT_EQ(shown[2], shown[0]);
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=KORMENU") << "Esc after the help";
}

TEST_F(BillingForm, EscReturnsToTheMenu) {
  auto r = form("{TAB}{ESC}");
  EXPECT_EQ(r.status, 0) << r.err;
  // The options are present but empty, so nothing of the abandoned form is handed on.
  EXPECT_EQ(line(r.out, "runOptions"), "runOptions=");
  // Esc replaces the INVSETUP passed in with the menu program.
  EXPECT_EQ(line(r.out, "nextProgram"), "nextProgram=KORMENU");
}

}  // namespace
}  // namespace koral::vorropts
