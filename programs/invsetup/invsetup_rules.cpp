// The rules of the billing run set-up that depend on values only: reading the run
// options, the starting-number answer, the profit-reporting check and the copy list.
#include <string_view>

#include "common/numbers.h"
#include "programs/invsetup/invsetup.h"

namespace koral::invsetup {

namespace {

// Characters from..to (from 1) of the options; missing characters read as blanks.
std::string optionText(const std::string& options, size_t from, size_t to) {
  // The result always has to - from + 1 characters, however short the options are: from "1011525",
  // places 2 to 7 give "011525" and places 8 to 13 give six blanks. The date helpers below rely on
  // this, as substr throws when its start lies beyond the end.
  std::string text(to - from + 1, ' ');
  for (size_t i = from; i <= to && i <= options.size(); ++i) text[i - from] = options[i - 1];
  return text;
}

std::string month(const std::string& mmddyy) { return mmddyy.substr(0, 2); }
std::string day(const std::string& mmddyy) { return mmddyy.substr(2, 2); }
std::string year(const std::string& mmddyy) { return mmddyy.substr(4, 2); }

// Four-digit year and month: two-digit years below 80 are in the 2000s.
std::string yearMonth(const std::string& mmddyy) {
  // The year goes before the month so that comparing the texts compares the dates: 123124 becomes
  // "202412" and 010100 becomes "200001".
  return withCentury(year(mmddyy) + month(mmddyy));
}

}  // namespace

// The order matters: a blank cutoff date takes the invoice date, and a blank profit date then
// takes the cutoff date already filled in. Only the month places are tested for blanks. "1011525"
// thus gives 011525 for all three dates.
RunOptions readRunOptions(const std::string& runOptions, const std::string& runStatus) {
  RunOptions o;
  o.billAllJobs = optionText(runOptions, 1, 1) == "1";
  o.billApprovedOnly = !o.billAllJobs;
  o.invoiceDate = optionText(runOptions, 2, 7);
  o.cutoffDate = optionText(runOptions, 8, 13);
  if (isBlank(month(o.cutoffDate))) o.cutoffDate = o.invoiceDate;
  o.profitDate = optionText(runOptions, 14, 19);
  if (isBlank(month(o.profitDate))) o.profitDate = o.cutoffDate;
  o.billThruPeriod = fullPeriodNumber(year(o.cutoffDate), month(o.cutoffDate));
  // The whole status must be "5"; "55" is not a preview.
  o.previewMode = runStatus == "5";
  return o;
}

// Length is tested first, so more than five characters are refused even if they form a number. An
// accepted answer is returned as typed, blanks included: " 5" stays " 5".
std::string startingNumberAnswer(const std::string& typed) {
  if (typed.size() > 5) return "0";
  if (typed.empty()) return "1000";
  if (val(typed) == 0) return "0";
  return typed;
}

bool invoiceNumberUnset(const std::string& nextInvoiceNo) {
  // Only "1000" with its blank behind it counts as unset; " 1000" is taken as a number that was
  // set.
  return nextInvoiceNo == "1000 " || isBlank(nextInvoiceNo) || val(nextInvoiceNo) == 0;
}

// Days play no part, so two dates in the same month are never "before" each other.
bool profitMonthBeforeCutoff(const std::string& profitDate, const std::string& cutoffDate) {
  return yearMonth(profitDate) < yearMonth(cutoffDate);
}

std::string shownDate(const std::string& mmddyy, int monthFirstDates) {
  return displayDate(month(mmddyy) + "-" + day(mmddyy) + "-" + year(mmddyy), monthFirstDates);
}

std::vector<std::string> copyListLines(const CommonBlock& cb) {
  struct Row {
    bool wanted;
    const char* live;
    const char* copy;
    int number;
  };
  // The order here is the order of the lines in the list. Rows of a module that is not installed
  // are left out; the journal and master rows are there in every list.
  const Row rows[] = {
      {cb.arInstalled != 0, "ARCHARG.DAT", "ARCHNEW.DAT", 256},
      {cb.arInstalled != 0, "ARCHARG.IDX", "ARCHNEW.IDX", 256},
      {cb.profitPostInstalled != 0, "PRPOST.DAT", "PRPOSTN.DAT", 48},
      {cb.glInstalled != 0, "PB2GL.DAT", "PB2GLNEW.DAT", 48},
      {cb.glInstalled != 0, "PB2GL.IDX", "PB2GLNEW.IDX", 256},
      {true, "PBGLJRL.DAT", "PBGLJRLN.DAT", 96},
      {true, "PBGLJRL.IDX", "PBGLJRLN.IDX", 256},
      {true, "PBMASTER.DAT", "PBMASTN.DAT", 160},
      {true, "PBMASTER.IDX", "PBMASTN.IDX", 256},
  };
  std::vector<std::string> lines;
  for (const Row& r : rows) {
    if (!r.wanted) continue;
    // Names are quoted and the number is not, for example "PBMASTER.DAT","PBMASTN.DAT",160.
    lines.push_back(std::string("\"") + r.live + "\",\"" + r.copy + "\"," +
                    std::to_string(r.number));
  }
  return lines;
}

std::string copyListName(const std::string& companyCode) { return "VORCOPY." + companyCode; }

}  // namespace koral::invsetup
