// The sample agency's runs from the menu.
#include "reliability/menu_runs.h"

#include <sstream>

#include "tools/koral/agency/sample.h"

namespace koral::reliability {

const MenuRun kPreviewRun = {"preview",
                             "Print Preview Invoices",
                             "INVSETUP",
                             "5",
                             2,
                             "{ENTER}{ENTER}{ENTER}",
                             agency::kSampleClock,
                             "VORROPTS INVSETUP VORCOPY2 INVBUILD VORROPTS FORMPR KORMENU"};
const MenuRun kBillingRun = {"billing",
                             "Bill Clients and Print Invoices",
                             "INVSETUP",
                             "",
                             1,
                             "{ENTER}{ENTER}{ENTER}Y{ENTER}",
                             agency::kSampleClock,
                             "VORROPTS INVSETUP VORCOPY2 INVBUILD INVCLOS VORROPTS FORMPR KORMENU"};
const MenuRun kMonthEndRun = {
    "month-end",
    "Production Billing End of Month",
    "MONCLOSE",
    "",
    3,
    "Y{ENTER}{ENTER}Y{ENTER}Y{ENTER}{ENTER}",
    "2024-03-29 18:00:00",
    "VORROPTS MONCLOSE VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL MONLEDGR "
    "MONCLOSE VORREIDX MONCLOSE KORMENU"};
const MenuRun kMidMonthRun = {
    "mid-month",
    "Production Billing Mid-month Reports",
    "MONSTART",
    "",
    4,
    "{ENTER}Y{ENTER}{ENTER}",
    "2024-04-15 10:00:00",
    "VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL MONLEDGR MONCLOSE VORREIDX "
    "MONCLOSE KORMENU"};

std::vector<std::string> menuRunArguments(const MenuRun& r, const std::string& moreKeys) {
  std::string company = "Koral Sample Agency";
  company.resize(30, ' ');
  std::vector<std::string> args = {"--set",      std::string("runTitle=") + r.title,
                                   "--set",      std::string("runProgram=") + r.program,
                                   "--set",      std::string("nextProgram=") + r.program,
                                   "--env",      "160=0",
                                   "--env",      "300=1",
                                   "--env",      "301=" + std::to_string(r.option),
                                   "--env-text", "130=" + company,
                                   "--keys",     std::string(r.keys) + moreKeys};
  if (*r.status) args.insert(args.end(), {"--status", r.status});
  return args;
}

std::string chainOf(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("chain: ", 0) == 0) return line.substr(7);
  return "(none)";
}

}  // namespace koral::reliability
