// The help pages: one for every run of the menu, each fitting the screen between the
// frame and the status lines, and the help screen shown over the screen and taken away.
#include "siblings/runhelp/run_help.h"

#include <gtest/gtest.h>

#include "common/screen.h"

namespace koral::runhelp {
namespace {

// Checks the help pages in two ways: as data, where titles are looked up and the rows built from
// them are measured, and as a screen drawn over a headless console. This list drives the first
// test, so a run whose title is not in it gets no check there. The layout test builds a page of
// its own, and the screen test installs a console fed by a key script.
const char* const kMenuTitles[] = {"Bill Clients and Print Invoices",
                                   "Print Preview Invoices",
                                   "Production Billing End of Month",
                                   "Production Billing Mid-month Reports",
                                   "Accounting by Job",
                                   "Advance/Quote Billing Status",
                                   "Reprint Invoices",
                                   "Exit"};

TEST(RunHelp, EveryRunHasItsOwnPageThatFitsTheScreen) {
  std::vector<const HelpPage*> seen;
  for (const char* title : kMenuTitles) {
    const HelpPage& page = helpFor(title);
    EXPECT_EQ(page.title, title);
    seen.push_back(&page);
  }
  // The general page and the retainer list are not reached by a menu title, so they join the list
  // by hand to get the same size and heading checks.
  seen.push_back(&helpFor("no such run"));
  seen.push_back(&retainerListHelp());
  for (const HelpPage* page : seen) {
    std::vector<std::string> rows = helpRows(*page);
    // Rows 6 to 23 are 23 - 6 + 1 = 18 rows.
    EXPECT_LE(rows.size(), 18u) << page->title << ": rows 6 to 23";
    for (const std::string& row : rows) EXPECT_LE(row.size(), 79u) << page->title << ": " << row;
    for (const char* heading : {"  What it does", "  What it asks", "  How to leave it"})
      EXPECT_NE(std::find(rows.begin(), rows.end(), heading), rows.end()) << page->title;
  }
  EXPECT_EQ(helpFor("no such run").title, "Options");
}

TEST(RunHelp, RowsAreTheHeadingsAndTheirWrappedText) {
  // With the indent, the last part would need 4 + 40 + 1 + 40 = 85 columns on one row, so it must
  // break at the blank, and its second row gets the same indent.
  HelpPage page{"T", "One.", "Two words.", std::string(40, 'a') + " " + std::string(40, 'b')};
  std::vector<std::string> expected = {"  What it does",
                                       "    One.",
                                       "",
                                       "  What it asks",
                                       "    Two words.",
                                       "",
                                       "  How to leave it",
                                       "    " + std::string(40, 'a'),
                                       "    " + std::string(40, 'b')};
  EXPECT_EQ(helpRows(page), expected);
}

TEST(RunHelp, TheScreenComesBackAfterAKey) {
  std::vector<rt::ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(rt::parseKeyScript("x", keys, error));
  // The one scripted key answers the wait inside showHelp.
  rt::Console::install(rt::makeHeadlessConsole(std::move(keys), ""));
  rt::Console& con = rt::Console::get();
  // Text and cursor are set first, so a screen that came back blank would not pass for the old
  // one.
  con.locate(12, 5);
  con.print("underneath");
  std::string before;
  for (int r = 1; r <= rt::kRows; ++r) before += con.rowText(r);
  showHelp(helpFor("Exit"));
  std::string after;
  for (int r = 1; r <= rt::kRows; ++r) after += con.rowText(r);
  EXPECT_EQ(after, before);
  EXPECT_EQ(con.row(), 12);
}

}  // namespace
}  // namespace koral::runhelp
