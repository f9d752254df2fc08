// The billing build's shared state: the open files, the run values, the tables, the
// invoice numbering and the job and category accumulators, and the steps that the
// files of this program implement, in the order a run takes them.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "common/keyedfile.h"
#include "common/program.h"
#include "common/relfile.h"
#include "programs/invbuild/estimates.h"
#include "programs/invbuild/held_records.h"
#include "programs/invbuild/run_values.h"
#include "records/apxref.h"
#include "records/archarg.h"
#include "records/arctlgl.h"
#include "records/billcat.h"
#include "records/client.h"
#include "records/control.h"
#include "records/job.h"
#include "records/koidx.h"
#include "records/koparm.h"
#include "records/pb2gl.h"
#include "records/pbbill.h"
#include "records/pbgljrl.h"
#include "records/pbinvdet.h"
#include "records/pbmaster.h"
#include "records/pbokjobs.h"
#include "records/pbtax.h"

namespace koral::invbuild {

inline constexpr int kJurisdictions = 18;

struct Files {
  KeyedFileRoutine client{"CLIENT", rec::client::layout, Guard::kNone, "*** Not in file ***",
                          &rec::client::clientName};
  KeyedFileRoutine job{"JOB", rec::job::layout, Guard::kNone, "*** Not in Job file ***",
                       &rec::job::jobTitle};
  KeyedFileRoutine glSummary{"PB2GLNEW", rec::pb2gl::layout, Guard::kGlPb};
  KeyedFileRoutine master{"PBMASTN", rec::pbmaster::layout, Guard::kPb};
  KeyedFileRoutine journal{"PBGLJRLN", rec::pbgljrl::layout};
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPb};
  KeyedFileRoutine billcat{"BILLCAT", rec::billcat::layout};
  KeyedFileRoutine koparm{"KOPARM", rec::koparm::layout};
  KeyedFileRoutine pbtax{"PBTAX", rec::pbtax::layout};
  // The payables cross-reference is worked on in a copy that the commit makes live, so a
  // run cut short and run again cannot add the same amounts twice.
  KeyedFileRoutine apxref{"APXREFN", rec::apxref::layout, Guard::kAp};
  KeyedFileRoutine okJobs{"PBOKJOBS", rec::pbokjobs::layout};
  KeyedFileRoutine archive{"ARCHNEW", rec::archarg::layout, Guard::kAr};
  KeyedFileRoutine arControl{"ARCTLGL", rec::arctlgl::layout, Guard::kAr};
  RelativeFile profit{"PRPOSTN.DAT", 48, Guard::kProfitPost};
  KeyedFileRoutine koidx{"KOIDX", rec::koidx::layout, Guard::kNone, "*** Not in file ***",
                         &rec::koidx::definedFileName};
  KeyedFileRoutine detail{"PBINVDET", rec::pbinvdet::layout};
  KeyedFileRoutine billList{"PBBILL", rec::pbbill::layout};
  // The summary and journal records the postings add to, written back before the close.
  HeldRecords heldSummary{glSummary};
  HeldRecords heldJournal{journal};
};

// The control record values the build uses.
struct ControlValues {
  std::string timeLow, timeHigh, costOnlyLow, costOnlyHigh, secondLow, secondHigh;
  std::string thirdLow, thirdHigh, advanceCategory, discountTerms, secondAmountText;
  std::string receivable, estimateAccount, costCloseOut, purchaseCloseOut, writeOff;
  std::string costCloseOutCode, purchaseCloseOutCode, writeOffCode;
  int entryCounter = 0;
};

struct Tables {
  std::array<double, kJurisdictions> taxRate{};
  std::map<int, std::string> groupFirst;  // heading code -> first ordinary category code
};

// The billing category of the entries being walked.
struct Category {
  std::string code;  // as on the master records
  std::string lineCode, name, incomeAccount, incomeAccount2, defaultPostingCode;
  std::string taxFlags, taxFlags2;
};

struct CategoryTotals {
  double charges = 0, hours = 0, estimateHours = 0, cost = 0, secondAmounts = 0;
  double noChargeHours = 0, noChargeCost = 0;
  double appliedAmount = 0, appliedHours = 0, appliedCost = 0;
  double balanceHours = 0, balanceAmount = 0;  // estimate balances
  bool balancesChanged = false;
  bool summaryMet = false;
  double toDateAmount = 0, toDateHours = 0, toDateCost = 0;
  std::string lastClass;
  std::string entryType;  // record type of the category's entries
};

struct JobTotals {
  double charges = 0, hours = 0, timeCharges = 0, timeHours = 0, secondAmounts = 0;
  double toDateAmount = 0, toDateHours = 0, timeToDateAmount = 0, timeToDateHours = 0;
  double discountTotal = 0;
  double taxTotal = 0;  // the tax of every jurisdiction computed for the job
  std::string discountPercent;
  std::array<double, kJurisdictions> taxBase{}, taxToDate{};
  bool hasLines = false;
};

struct JobValues {
  std::string clientNo, jobNo, billToClient, description;
  std::string state;  // job billing state
  bool finalBilling = false, emptyCategoryLines = false, summaryInvoice = false;
  bool closeOutProcessed = false, noChargeProcessed = false, advanceDue = false;
  bool timeLines = false, costLines = false, purchaseLines = false;
  std::string jobTaxFlags, clientTaxFlags, clientNoCharge, clientSecondAmount, clientCombined;
  InvoiceFormat format;
};

// One invoice line before it is written.
struct Line {
  std::string category;  // three characters
  int number = 0;
  std::string name, description, type, lineClass, date, code, advanceMark = "N";
  double amount = 0, hours = 0, amount2 = 0, toDateAmount = 0, toDateHours = 0;
};

struct InvoiceNumbering {
  long current = 0;
  bool used = false;
  bool previousJobInvoiced = false;
  std::string previousClient;
  bool previousCombined = false;
  std::string discountDate;
};

struct Build {
  explicit Build(Program& program) : p(program) {}
  Program& p;
  RunValues run;
  std::unique_ptr<Files> files = std::make_unique<Files>();
  ControlValues ctl;
  Tables tables;
  InvoiceNumbering numbering;
  bool jobsFound = false, invoicesMade = false;
  JobValues job;
  JobTotals jobTotals;
  Category category;
  CategoryTotals cat;
  bool categoryOpen = false;
  std::string lineDate;  // date of the entry being billed (yymmdd)
  std::unique_ptr<EstimateList> estimates = std::make_unique<EstimateList>();
  std::unique_ptr<AdvanceBilling> advances = std::make_unique<AdvanceBilling>();
  std::string jobInvoiceText() const;  // five digits
};

// Entry points (main.cpp).
void run(Program& p);
void abortToMenu(Program& p);

// The open-file limit for the run (error 111 when it cannot be raised or restored).
void raiseFileLimit();
void restoreFileLimit();

// Opening, creating and closing the files.
void openFiles(Build& b);
void closeFiles(Build& b);
void readStartValues(Build& b);
void readTables(Build& b);

// The billing screen.
void showPrepareScreen(Build& b);
void showJobOnScreen(Build& b, const std::string& clientNo, const std::string& jobNo);

// Jobs and entries.
void billJobs(Build& b);
void walkJob(Build& b);
bool applyEntryRule(Build& b, bool& deleteRecord);

// Categories, lines, summaries, tax, job close.
void lookUpCategory(Build& b, const std::string& code);
void summaryMet(Build& b);
void closeCategory(Build& b);
// What a category close or a tax line records in a summary record (type 6).
struct SummaryValues {
  bool invoice = false;  // this invoice is recorded (else only the balances)
  double amount = 0, hours = 0, cost = 0, balanceHours = 0, balanceAmount = 0;
};
struct SummaryToDate {
  double amount = 0, hours = 0, cost = 0;  // after the update
};
SummaryToDate writeSummary(Build& b, const std::string& categoryCode, const SummaryValues& v);
void writeLine(Build& b, const Line& line);
void computeTax(Build& b);
void closeJob(Build& b);
std::string sortKeyFor(const Build& b, const Line& line);

// Postings.
void postGl(Build& b, const std::string& debit, const std::string& credit, double amount,
            const std::string& invoiceNo);
void postProfit(Build& b, const std::string& code, const std::string& amount,
                const std::string& hours, bool onlyWhenFlagIsOne = false);
void addPayablesXref(Build& b, const std::string& vendorNo, const std::string& vendorInvoice,
                     double amount);
void addBillingList(Build& b, const std::string& reason);
void writeArchiveCharge(Build& b, double amount);

// True when code lies between low and high (both included, compared as numbers).
bool inRange(const std::string& code, const std::string& low, const std::string& high);

}  // namespace koral::invbuild
