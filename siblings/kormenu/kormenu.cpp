// The menu loop and the hand-over of a chosen run.
#include "siblings/kormenu/kormenu.h"

#include <cstdlib>
#include <cstring>

#include "common/clearance.h"
#include "common/screen.h"
#include "runtime/printer_device.h"
#include "runtime/run_lock.h"
#include "siblings/runhelp/run_help.h"

namespace koral::kormenu {

namespace {

// Draws the numbered entries of one static table, waits for a key and hands the chosen run on
// through the common block. run picks the starting option from environment characters 300 and 301,
// chooseOption returns a number from 1, and prepareRun must fill the hand-over fields before the
// chain to VORROPTS. The last entry is the exit, so entryCount() is both the number of entries and
// the exit option. The table's order fixes the numbers that resumeOption and kReprintOption rely
// on.
constexpr int kFirstRow = 8;
// Position 1-7 is also where the month-end's retainer list returns: after it, as after a
// reprint, billing comes next.
constexpr int kReprintOption = 7;
// An arrow key is two characters, a NUL and then 72 or 80; the brace form keeps the leading NUL,
// at which a plain string literal would end.
const rt::Key kUp{'\0', 72}, kDown{'\0', 80}, kEnter = "\r", kEsc = "\x1b";

int entryCount() { return static_cast<int>(menuEntries().size()); }

void drawEntry(const Program& p, int option, bool current) {
  rt::Console& con = rt::Console::get();
  const ScreenContext& sc = screenContext();
  if (current)
    con.color(sc.barFg, sc.barBg);
  else
    con.color(p.colourNormalFg, p.colourNormalBg);
  std::string text =
      " " + std::to_string(option) + ".  " + menuEntries()[static_cast<size_t>(option - 1)].title;
  // Padding to 44 columns gives the highlight bar one width; the longest entry, option 4, takes
  // 41.
  text.resize(44, ' ');
  con.locate(kFirstRow + 2 * (option - 1), 18);
  con.print(text);
}

void drawMenu(const Program& p, int current) {
  screenContext().runTitle = "Production Billing";
  screenContext().runTitleSource = nullptr;  // the menu's own title, not the block's
  drawTitleScreen();
  for (int i = 1; i <= entryCount(); ++i) drawEntry(p, i, i == current);
  showStatusMessage("Arrow keys or option number to choose, Enter to start.  F1: help  Esc: Exit");
}

// The option the operator starts; the Exit option for Esc.
int chooseOption(const Program& p, int current) {
  drawMenu(p, current);
  for (;;) {
    rt::Key key = waitKey();
    int moved = current;
    if (key == kEnter) return current;
    if (key == kEsc) return entryCount();
    // With eight entries the digits 1 to 8 are taken, and 8 is Exit. A digit starts its option at
    // once, without Enter.
    if (key.size() == 1 && key[0] >= '1' && key[0] < '1' + entryCount()) return key[0] - '0';
    if (key == runhelp::kF1)
      runhelp::showHelp(runhelp::helpFor(menuEntries()[static_cast<size_t>(current - 1)].title));
    else if (key == kUp)
      moved = current > 1 ? current - 1 : entryCount();
    else if (key == kDown)
      moved = current < entryCount() ? current + 1 : 1;
    else
      rt::Console::get().beep();
    // Only the two rows that change are drawn again. Help and a refused key leave moved equal to
    // current, so nothing is redrawn.
    if (moved != current) {
      drawEntry(p, current, false);
      drawEntry(p, moved, true);
      current = moved;
    }
  }
}

}  // namespace

const std::vector<MenuEntry>& menuEntries() {
  static const std::vector<MenuEntry> entries = {
      {"Bill Clients and Print Invoices", "INVSETUP", ""},
      {"Print Preview Invoices", "INVSETUP", "5"},
      {"Production Billing End of Month", "MONCLOSE", ""},
      {"Production Billing Mid-month Reports", "MONSTART", ""},
      {"Accounting by Job", "MONACCTG", ""},
      {"Advance/Quote Billing Status", "MONADVQT", ""},
      {"Reprint Invoices", "FORMPR", ""},
      {"Exit", "", ""},
  };
  return entries;
}

int resumeOption(int level, int option) {
  const int runs = entryCount() - 1;
  // This test has to come before the range test below, which option 7 would also pass.
  if (level == 1 && option == kReprintOption) return 1;
  if (level == 1 && option >= 1 && option <= runs) return option;
  if (level == 2) return 3;
  return 1;
}

void prepareRun(Program& p, int option) {
  // at() throws for a number outside the table; option 0 wraps to a huge index and throws too.
  const MenuEntry& e = menuEntries().at(static_cast<size_t>(option - 1));
  CommonBlock& b = p.cb;
  b.chainStep = "MENU";
  b.runTitle = e.title;
  b.runProgram = e.program;
  b.nextProgram = e.program;
  b.runStatus = e.status;
  b.runOptions.clear();
  b.workFileName.clear();
  b.sortFileName.clear();
  b.setEnvCode(160, 0);
  // run reads these two back when the menu returns: after option 4 they hold 1 and 4, and
  // resumeOption gives 4.
  b.setEnvCode(300, 1);
  b.setEnvCode(301, option);
  rt::setPrintJobOptions({});  // a run starts without the print set-up of an earlier one
}

void run(Program& p) {
  rt::releaseRunLock();  // back at the menu: the run that held the data directory is over
  const char* stop = std::getenv("KORAL_STOP_AT_MENU");
  if (stop && std::strcmp(stop, "1") == 0) endProgram(0);
  int option = chooseOption(p, resumeOption(p.cb.envCode(300), p.cb.envCode(301)));
  if (option == entryCount()) {
    clearScreen();
    endProgram(0);
  }
  prepareRun(p, option);
  startNewChain();
  chainTo("VORROPTS");
}

void abortToMenu(Program& p) {
  (void)p;
  cannotRecover();
}

}  // namespace koral::kormenu
