// The billing run set-up: checks that a billing run may start, asks for the starting
// invoice number when none is set, writes the copy list and hands over to the copy
// program, which goes on to the billing build. Any refusal returns to the menu.
#pragma once

#include <string>
#include <vector>

#include "common/commonblock.h"
#include "common/program.h"

namespace koral::invsetup {

// The run's options as read from runOptions and runStatus; dates are mmddyy texts.
struct RunOptions {
  bool billAllJobs = false;
  bool billApprovedOnly = true;
  std::string invoiceDate;
  std::string cutoffDate;  // bill-through date; the invoice date when blank
  std::string profitDate;  // profit-reporting date; the cutoff date when blank
  int billThruPeriod = 0;  // full year times 12 plus month of the cutoff date
  bool previewMode = false;
};
RunOptions readRunOptions(const std::string& runOptions, const std::string& runStatus);

// The rule for an answer to "Starting invoice number? ": the number to store, or "0"
// when the question must be asked again.
std::string startingNumberAnswer(const std::string& typed);
// True when the invoice number in KOPARM means that none has been set.
bool invoiceNumberUnset(const std::string& nextInvoiceNo);

// True when the profit-reporting month comes before the cutoff month.
bool profitMonthBeforeCutoff(const std::string& profitDate, const std::string& cutoffDate);
// The cutoff date as shown in the warning: mm-dd-yy, day first when monthFirstDates is 0.
std::string shownDate(const std::string& mmddyy, int monthFirstDates);

// The copy list's lines (without line ends) for the installation flags of the block.
std::vector<std::string> copyListLines(const CommonBlock& cb);
// The copy list's file name in the data directory.
std::string copyListName(const std::string& companyCode);

void run(Program& p);
void abortToMenu(Program& p);

}  // namespace koral::invsetup
