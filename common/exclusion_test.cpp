// The words the one who comes second is told: on the screen line by line, on standard
// error as one line, the holder's date in the screens' date order.
#include "common/exclusion.h"

#include <gtest/gtest.h>

namespace koral {
namespace {

// Written out again here, since the constants in exclusion.cpp are private to it; a change of
// wording there must be made here too.
const char kFirst[] = "Another run is using these data files, so this one cannot start now.";
// The two blanks after the full stop belong to the screen wording. The one-line text has a single
// blank there, so its expected ending is spelled out in each case.
const char kLast[] = "Nothing has been changed.  Try again when that run has ended.";

TEST(RunInUse, WhatSinceAndWhereLineByLineAndOnOneLine) {
  // The members are filled by position: what, since, terminal, user, pid. A change of their order
  // in RunHolder would need these lines changed as well.
  const rt::RunHolder clerk{"Bill Clients and Print Invoices", "2024-03-29 17:05:09", "/dev/pts/3",
                            "anna", 4242};
  const rt::RunHolder batch{"koral load PBMASTER", "2024-04-02 08:30:00", "", "root", 77};
  struct Case {
    const char* label;
    rt::RunHolder holder;
    int monthFirstDates;
    std::vector<std::string> lines;
    std::string text;
  };
  // The two clerk cases differ only in the date flag: 1 gives 03-29-24, 0 gives 29-03-24. The last
  // case is an empty holder, for which the Since and From parts must vanish from both wordings.
  const Case cases[] = {
      {"a clerk's run on a terminal",
       clerk,
       1,
       {kFirst, "", "   Running:  Bill Clients and Print Invoices", "   Since:    03-29-24 17:05",
        "   From:     terminal /dev/pts/3, process 4242, user anna", "", kLast},
       std::string(kFirst) +
           " Running: Bill Clients and Print Invoices. Since: 03-29-24 17:05. From: terminal "
           "/dev/pts/3, process 4242, user anna. Nothing has been changed. Try again when that "
           "run has ended."},
      {"day-first dates",
       clerk,
       0,
       {kFirst, "", "   Running:  Bill Clients and Print Invoices", "   Since:    29-03-24 17:05",
        "   From:     terminal /dev/pts/3, process 4242, user anna", "", kLast},
       std::string(kFirst) +
           " Running: Bill Clients and Print Invoices. Since: 29-03-24 17:05. From: terminal "
           "/dev/pts/3, process 4242, user anna. Nothing has been changed. Try again when that "
           "run has ended."},
      {"a command without a terminal",
       batch,
       1,
       {kFirst, "", "   Running:  koral load PBMASTER", "   Since:    04-02-24 08:30",
        "   From:     process 77, user root", "", kLast},
       std::string(kFirst) +
           " Running: koral load PBMASTER. Since: 04-02-24 08:30. From: process 77, user root. "
           "Nothing has been changed. Try again when that run has ended."},
      {"a holder that left no note",
       {},
       1,
       {kFirst, "", "   Running:  not known (the run left no note)", "", kLast},
       std::string(kFirst) +
           " Running: not known (the run left no note). Nothing has been changed. Try again when "
           "that run has ended."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = runInUseLines(c.holder, c.monthFirstDates);
    EXPECT_EQ(lines, c.lines) << c.label;
    // runInUseLines does not cut its lines, so the fixed words and these holders have to fit
    // within 79 columns by themselves.
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << c.label << ": " << line;
    EXPECT_EQ(runInUseText(c.holder, c.monthFirstDates), c.text) << c.label;
  }
}

}  // namespace
}  // namespace koral
