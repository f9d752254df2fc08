// The help pages, written for the billing clerk, and the help screen.
#include "siblings/runhelp/run_help.h"

#include "common/screen.h"
#include "runtime/rtm.h"
#include "runtime/text_wrap.h"

namespace koral::runhelp {

namespace {

// Keeps the help texts as static pages, lays them out as headed rows of wrapped text and shows
// them in place of the current screen until a key is pressed. helpFor finds a page by its run
// title. rowsOf does the layout for both helpRows and showHelp, so the rows a caller gets are the
// ones the screen shows. The pages are handed out by reference to static objects, so callers
// neither own nor free them.
constexpr int kFirstRow = 6, kIndent = 4;

// The titles have to match the menu's entries letter for letter, because the menu passes its entry
// title to helpFor, which compares the whole text. A menu entry renamed without its page would
// show the options page, with no error. Adjacent literals are joined with nothing between them, so
// a piece that goes on in the next one ends with a blank.
const std::vector<HelpPage>& pages() {
  static const std::vector<HelpPage> all = {
      {"Bill Clients and Print Invoices",
       "Bills every job, or only the approved jobs, for the entries up to the bill-through "
       "date: numbers the invoices, posts to the general ledger, profit and receivables, "
       "prints the billing exception report, makes the billed files live and prints the "
       "invoices.",
       "The options form: jobs to bill, invoice date, bill-through date and profit-posting "
       "period. The starting invoice number when none is set. Enter or Esc at a warning "
       "(invoices not yet printed, approved jobs, dates). Enter when billing is done. "
       "Whether the invoices printed correctly: N prints them again.",
       "Esc on the options form or at a warning returns to the menu; nothing is billed. "
       "Once billing has started it runs to the end."},
      {"Print Preview Invoices",
       "Goes through a billing run on copies and prints the invoices marked as a preview. "
       "Nothing is billed and nothing is kept: check the invoices, then bill for real.",
       "The options form, as for billing, and Enter when the preview invoices are ready. "
       "While the last billing run's invoices are unprinted there is no preview: reprint "
       "them first (Reprint Invoices).",
       "Esc on the options form returns to the menu."},
      {"Production Billing End of Month",
       "Shows the month-end checklist and checks that the month may be closed (the time "
       "history reports printed, every retainer billed). Then prints the month-end reports "
       "and closes the month: cleans the journal, passes the time adjustments on, makes the "
       "month-end files live and moves the billing period on by one month.",
       "Y to go on after the checklist. The options form, which shows the period to be "
       "closed: E to close the month or M for the mid-month reports only, the reports to "
       "include and the printer. Whether the exception report and the journal printed "
       "correctly. A key once the month is closed.",
       "N at the checklist or Esc on the options form: nothing changes. Esc while a report "
       "prints, then Y: the month-end is cancelled and the month stays open."},
      {"Production Billing Mid-month Reports",
       "Prints the month-end reports in the middle of the month, takes the reversal amounts "
       "off the accrual lines of the journal and makes the journal and interface files live. "
       "The period stays open: the month is closed only by Production Billing End of Month.",
       "The options form: the reports to include and the printer (the run is always M, the "
       "mid-month reports). Whether the journal printed correctly. A key at the end.",
       "Esc on the options form: nothing changes. Esc while a report prints, then Y, cancels "
       "the run."},
      {"Accounting by Job",
       "Prints the accounting by job report of the general-ledger journal: per client, job "
       "and invoice the debit or credit of each account. It changes no file.",
       "The destination: S shows the report on the screen, P prints it, a digit sends it to "
       "that network printer (with the number of copies, banner page and form).",
       "Esc on the options form returns to the menu. Esc while the report prints stops it; "
       "on the screen, Esc returns to the menu."},
      {"Advance/Quote Billing Status",
       "Prints, per client and job, the advances and quotes, what is still to bill, what "
       "has been billed and applied, and the balance left. It changes no file.",
       "The destination: S shows the report on the screen, P prints it, a digit sends it to "
       "that network printer (with the number of copies, banner page and form).",
       "Esc on the options form returns to the menu. Esc while the report prints stops it; "
       "on the screen, Esc returns to the menu."},
      {"Reprint Invoices",
       "Prints the invoices of the last billing run again, when they did not print "
       "correctly the first time. It changes nothing else.",
       "Whether the invoices printed correctly: N prints them again, Y notes them as printed "
       "so that the next billing run starts without the warning. When they were printed "
       "already, whether to print them once more.",
       "When there is nothing to reprint it says why: press a key to return to the menu. "
       "After printing, Y returns to the menu."},
      {"Exit", "Leaves the menu.", "Nothing.", "Esc on the menu does the same."},
  };
  return all;
}

// The text already holds its indent; heading only chooses the colour in showHelp, and helpRows
// drops it.
struct Row {
  std::string text;
  bool heading = false;
};

void addPart(std::vector<Row>& rows, const std::string& heading, const std::string& text) {
  // The blank row goes before a part, and not before the first, so a page of three parts has two
  // blank rows and none at its start or end.
  if (!rows.empty()) rows.push_back({});
  rows.push_back({"  " + heading, true});
  // The width leaves room for the indent and one free column at the right: on 80 columns the text
  // wraps at 75 and ends by column 79. The heading, indented by two, stands out to the left of it.
  for (const std::string& line : rt::wrapWords(text, rt::kCols - 1 - kIndent))
    rows.push_back({std::string(kIndent, ' ') + line});
}

// The order of these calls is the order on the screen, and the blank rows depend on all parts
// going into the same list.
std::vector<Row> rowsOf(const HelpPage& page) {
  std::vector<Row> rows;
  addPart(rows, "What it does", page.does);
  addPart(rows, "What it asks", page.asks);
  addPart(rows, "How to leave it", page.leave);
  return rows;
}

}  // namespace

// A title without a page, an empty one included, is not an error: it gets the page for the options
// form. The caller therefore has a page to show whatever title it passes.
const HelpPage& helpFor(const std::string& runTitle) {
  for (const HelpPage& page : pages())
    if (page.title == runTitle) return page;
  // Static because a reference to it is returned; an ordinary local would be gone by the time the
  // caller read it.
  static const HelpPage form{
      "Options", "Sets the options of the run you chose before it starts.",
      "Each field in turn: type its value; the line below the fields says what it means.",
      "Tab or the arrow keys move between the fields, Enter accepts the options and starts "
      "the run, Esc returns to the menu without starting it."};
  return form;
}

// This page is not in pages(), so helpFor does not find it: asked for "Retainers Not Billed List",
// it returns the options page. A caller that wants this one has to call this function.
const HelpPage& retainerListHelp() {
  static const HelpPage page{
      "Retainers Not Billed List",
      "Prints the retainers of this period that have not been billed. The month cannot be "
      "closed until they are billed: bill them, then start the month-end again.",
      "The destination and printer settings; after printing, whether the list printed "
      "correctly.",
      "Esc on the options form returns to the menu without the list."};
  return page;
}

// Gives the rows as plain text, blank rows and indents included, without touching the console.
std::vector<std::string> helpRows(const HelpPage& page) {
  std::vector<std::string> rows;
  for (const Row& row : rowsOf(page)) rows.push_back(row.text);
  return rows;
}

void showHelp(const HelpPage& page) {
  rt::Console& con = rt::Console::get();
  // Saved before anything is drawn, so that the caller's screen can come back whole. The menu
  // relies on this: after F1 it waits for the next key without drawing its entries again.
  rt::ScreenImage saved = con.saveScreen();
  const ScreenContext& sc = screenContext();
  con.color(sc.textFg, sc.textBg);
  con.cls();
  rt::screenFrame(sc.normalFg, sc.normalBg, sc.border, sc.companyCode, "Help: " + page.title,
                  sc.dateText);
  // There is no scrolling: each row, blank ones included, takes the next screen line from
  // kFirstRow on. A longer help text has to leave the page short enough for the screen.
  int row = kFirstRow;
  for (const Row& r : rowsOf(page))
    rt::messageLine(row++, r.text, r.heading ? sc.titleFg : sc.textFg, sc.textBg);
  showStatusMessage("Press any key to return.");
  // The key is dropped, so Esc here closes the help and does not also leave the menu underneath.
  waitKey();
  con.restoreScreen(saved);
}

}  // namespace koral::runhelp
