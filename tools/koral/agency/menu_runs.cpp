// The sample agency's runs from the menu.
#include "tools/koral/agency/menu_runs.h"

#include "tools/koral/agency/sample.h"

namespace koral::agency {

// Each run is a constant filled by position, so the values must stay in the order of MenuRun's
// members. The header has to be included here: its extern declaration gives these constants
// external linkage, which a const at namespace scope otherwise lacks.
const MenuRun kPreviewRun = {"print preview",
                             "Print Preview Invoices",
                             "INVSETUP",
                             "5",
                             2,
                             "{ENTER}{ENTER}{ENTER}",
                             kSampleClock,
                             "VORROPTS INVSETUP VORCOPY2 INVBUILD VORROPTS FORMPR"};
// Differs from the preview in its confirming "Y" key and in INVCLOS, which comes between INVBUILD
// and the second VORROPTS.
const MenuRun kBillingRun = {"billing run",
                             "Bill Clients and Print Invoices",
                             "INVSETUP",
                             "",
                             1,
                             "{ENTER}{ENTER}{ENTER}Y{ENTER}",
                             kSampleClock,
                             "VORROPTS INVSETUP VORCOPY2 INVBUILD INVCLOS VORROPTS FORMPR"};
const MenuRun kMonthEndRun = {
    "month-end",
    "Production Billing End of Month",
    "MONCLOSE",
    "",
    3,
    "Y{ENTER}{ENTER}Y{ENTER}Y{ENTER}{ENTER}",
    "2024-03-29 18:00:00",
    "VORROPTS MONCLOSE VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL MONLEDGR "
    "MONCLOSE VORREIDX MONCLOSE"};
// The chain is the month-end one from its second VORROPTS onwards, so a change to those steps
// concerns both.
const MenuRun kMidMonthRun = {
    "mid-month",
    "Production Billing Mid-month Reports",
    "MONSTART",
    "",
    4,
    "{ENTER}Y{ENTER}{ENTER}",
    "2024-04-15 10:00:00",
    "VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL MONLEDGR MONCLOSE VORREIDX "
    "MONCLOSE"};

}  // namespace koral::agency
