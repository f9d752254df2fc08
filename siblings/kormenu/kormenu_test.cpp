// The menu's hand-over of a chosen run.
#include "siblings/kormenu/kormenu.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/printer_device.h"

namespace koral::kormenu {
namespace {

// Checks what a chosen option leaves in the common block, that an earlier run's print-job options
// are dropped, and at which option the menu reopens. The tests call prepareRun and resumeOption
// directly, so no key or chain is involved. The expected titles, programs and numbers are written
// out here and not read from menuEntries(), so a reordered table fails until the cases follow it.
TEST(Kormenu, ChosenEntryFillsTheHandOverFields) {
  struct Case {
    int option;
    const char* title;
    const char* program;
    const char* status;
  } cases[] = {{1, "Bill Clients and Print Invoices", "INVSETUP", ""},
               {2, "Print Preview Invoices", "INVSETUP", "5"},
               {3, "Production Billing End of Month", "MONCLOSE", ""},
               {4, "Production Billing Mid-month Reports", "MONSTART", ""},
               {5, "Accounting by Job", "MONACCTG", ""},
               {6, "Advance/Quote Billing Status", "MONADVQT", ""},
               {7, "Reprint Invoices", "FORMPR", ""}};
  for (const auto& c : cases) {
    Program p;
    p.cb = menuCommonBlock("/data");
    // Leftovers of an earlier run: prepareRun has to overwrite or empty them, not just fill blank
    // fields.
    p.cb.runOptions = "old";
    p.cb.workFileName = "W";
    p.cb.chainStep = "AUTO";
    prepareRun(p, c.option);
    EXPECT_EQ(p.cb.runTitle, c.title);
    EXPECT_EQ(p.cb.runProgram, c.program);
    EXPECT_EQ(p.cb.nextProgram, c.program);
    EXPECT_EQ(p.cb.runStatus, c.status);
    EXPECT_EQ(p.cb.chainStep, "MENU");
    EXPECT_EQ(p.cb.runOptions, "");
    EXPECT_EQ(p.cb.workFileName, "");
    EXPECT_EQ(p.cb.envCode(300), 1);
    EXPECT_EQ(p.cb.envCode(301), c.option);
  }
  // run treats the entry count as the exit option, so Exit has to stay last.
  EXPECT_EQ(std::string(menuEntries().back().title), "Exit");
}

// A month-end's network print set-up holds along its chain, back to the menu; the next
// run starts without it.
TEST(Kormenu, AChosenRunStartsWithoutEarlierPrintJobOptions) {
  rt::setPrintJobOptions({true, 2, 5, true});
  // Without this check the null test below would also pass if the variable had never been set.
  ASSERT_NE(std::getenv("KORAL_PRINT_JOB"), nullptr);
  Program p;
  p.cb = menuCommonBlock("/data");
  prepareRun(p, 1);
  EXPECT_FALSE(rt::printJobOptions().set);
  EXPECT_EQ(std::getenv("KORAL_PRINT_JOB"), nullptr);
}

TEST(Kormenu, ResumesAtTheMenuPositionOfCharacters300And301) {
  struct Case {
    const char* label;
    int level, option, resume;
  } cases[] = {
      {"own level, each run", 1, 4, 4},
      {"own level, last report", 1, 6, 6},
      {"reprint or retainer list", 1, 7, 1},
      {"own level, Exit", 1, 8, 1},
      {"own level, beyond", 1, 9, 1},
      {"billing level (preview)", 3, 1, 1},
      {"month-end level", 2, 5, 3},
      {"nothing written", 0, 0, 1},
      {"unknown level", 5, 2, 1},
  };
  // Level 2 with option 5 gives 3, not 5: the option counts only at level 1.
  for (const Case& c : cases) EXPECT_EQ(resumeOption(c.level, c.option), c.resume) << c.label;
}

}  // namespace
}  // namespace koral::kormenu
