// Advance/quote billing status: billing master entries established up to the current
// period, by client and job; per job an "Advance" and a "Quote" line with to bill, billed,
// applied and balance; client, quote, advance and grand totals in decimal text.
#include "programs/monreports/monadvqt/monadvqt.h"

#include <array>
#include <string>

#include "common/keyedfile.h"
#include "common/numbers.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/monreports/century_years.h"
#include "programs/monreports/decimal_text.h"
#include "programs/monreports/journal_report.h"
#include "records/client.h"
#include "records/control.h"
#include "records/job.h"
#include "records/pbmaster.h"

namespace koral::monadvqt {

namespace {

namespace pb = rec::pbmaster;

// Reads the billing master from its first record to its last and prints a group whenever the job
// or client changes. A selected record goes from processRecord through lookUp, which finds its
// names, to addToJob, which adds its amounts to the current job. Totals then move upwards:
// printJobLines adds the job to the client and printClientTotals adds the client to the grand
// totals, so these must run in that order before printFinalTotals. The state sits in one static
// AdvanceQuote that run and abortToMenu share, and printReport sets it back at the start of a
// pass.
const std::string kHeadings[] = {
    std::string(96, ' ') + "For those that have been billed ",
    std::string(67, ' ') + "Date      Amount         --------------------------------------",
    R"( Clnt  Job                                              Type    Established  to bill  )"
    R"(      Amount        Applied       Balance   )",
    R"( ---- ---- -------------------------------------------- ------- -----------  ---------)"
    R"(-     ----------    ----------    ----------)",
};
constexpr char kClientLine[] = R"( \  \      \                                          \)";
// The first amount starts after 74 characters here and in kTotalsLine (58 blanks, a 15-wide label
// and one blank there), so a change of width in one must be made in the other to keep totals under
// their columns.
const std::string kJobLine =
    std::string(6, ' ') +
    R"(\  \ \                                          \ \     \  \      \ #########,.##  )"
    R"(#########,.## #########,.## #########,.##)";
const std::string kTotalsLine =
    std::string(58, ' ') +
    R"(\             \ #########,.##  #########,.## #########,.## #########,.##)";
// The 77 blanks put ten dashes under the last ten places of the first 13-wide amount, which begins
// after 74 characters.
const std::string kSingleUnderline =
    std::string(77, ' ') + "----------     ----------    ----------    ----------";
const std::string kDoubleUnderline =
    std::string(77, ' ') + "==========     ==========    ==========    ==========";
constexpr char kConverted[] = "*** Converted record from KORAL II ***";
constexpr char kJobNotFound[] = "*** Not in Job file ***";
constexpr int kPageLength = 60;

// To bill, amount billed, applied, balance.
struct Totals {
  std::array<std::string, 4> column{"0.0", "0.0", "0.0", "0.0"};
  // The second argument of decimalTextOp is both an operand and the place of the result, so the
  // column accumulates.
  void add(int i, const std::string& amount) { decimalTextOp(amount, column[i], opAdd, 2); }
  void add(const Totals& other) {
    for (int i = 0; i < 4; ++i) add(i, other.column[i]);
  }
  void reset() { column = {"0.0", "0.0", "0.0", "0.0"}; }
};

std::string sum(const std::string& a, const std::string& b) {
  std::string r = b;
  decimalTextOp(a, r, opAdd, 2);
  return r;
}
// Gives a minus b, although b is the one copied and overwritten: 500.00 and 200.00 give 300.00.
// Swapping the arguments would turn the sign of the balance.
std::string difference(const std::string& a, const std::string& b) {
  std::string r = b;
  decimalTextOp(a, r, opSubtract, 2);
  return r;
}

struct AdvanceQuote {
  KeyedFileRoutine master{"PBMASTER", pb::layout, Guard::kPb};
  KeyedFileRoutine client{"CLIENT", rec::client::layout};
  KeyedFileRoutine job{"JOB", rec::job::layout};
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  Report report;

  bool runOnOwn = false, showOnScreen = false, printAgain = false;
  std::string periodMonth, periodYear;
  std::string periodText;  // the control period as yyyymm, blanks as "0", for the selection
  // These describe the group being added up, while the looked-up texts below belong to the record
  // just read. previousJob holds the client number followed by the job number, and an empty
  // previousClient means that no record has been processed in this pass.
  std::string previousClient, previousJob, clientName, jobDescription, jobDate;
  std::string lookedUpName, lookedUpDescription, lookedUpDate;
  // The keys the looked-up texts were read for (records come in client and job order).
  std::string lookedUpClient, lookedUpJob;
  // False forces both look-ups at the next record, whatever keys are left from an earlier pass.
  bool lookedUp = false;
  CenturyYears years;
  bool jobHasAdvances = false, jobHasQuotes = false, clientHasPrintedJobs = false;
  // The client line is still owed. It stays set over jobs that print nothing and is cleared when
  // the line is printed.
  bool newClient = false;
  Totals jobAdvance, jobQuote, clientTotals, quoteTotals, grandTotals;
};

AdvanceQuote& state() {
  static AdvanceQuote a;
  return a;
}

void line(AdvanceQuote& a, const std::string& text) { journal::printLine(a.report, text); }

void pageHeader(Program& p, AdvanceQuote& a) {
  journal::printTitleLines(a.report, p, "ADVANCE/QUOTE BILLING STATUS");
  line(a, formatPicture(std::string(58, ' ') + "Thru \\\\-\\  \\", {a.periodMonth, a.periodYear}));
  line(a, "");
  for (const std::string& h : kHeadings) line(a, h);
  // Two title lines, the period line, a blank line and four headings. The count is set, not added
  // to, because a new page begins here.
  a.report.linesUsed = 8;
}

// Does not count its line; the callers add to linesUsed for the whole block they print, whereas
// jobLine counts its own.
void totalsLine(AdvanceQuote& a, const std::string& label, const Totals& t) {
  line(a, formatPicture(kTotalsLine, {label, t.column[0], t.column[1], t.column[2], t.column[3]}));
}

void jobLine(AdvanceQuote& a, const std::string& type, const Totals& t) {
  // previousJob is client and job together, so "01000002" gives job "0002".
  line(a, formatPicture(kJobLine, {a.previousJob.substr(4, 4), a.jobDescription, type, a.jobDate,
                                   t.column[0], t.column[1], t.column[2], t.column[3]}));
  ++a.report.linesUsed;
}

// Closes the job added up so far. A job with neither flag set can be left at once, since addToJob
// sets a flag before it adds an amount and the job totals are therefore still zero.
void printJobLines(Program& p, AdvanceQuote& a) {
  if (!a.jobHasAdvances && !a.jobHasQuotes) return;
  a.clientHasPrintedJobs = true;
  // With 58 lines used the job still goes on this page; with 59 it starts a new one.
  if (a.report.linesUsed + 2 > kPageLength) {
    if (p.monthEndCancelled) line(a, kTerminatedMessage);
    pageHeader(p, a);
  }
  // Printed with the client's first job that has lines, so a client without any gets no line. A
  // page break does not set newClient, so a client that continues on the next page is not named
  // again.
  if (a.newClient) {
    line(a, formatPicture(kClientLine, {a.previousClient, a.clientName}));
    ++a.report.linesUsed;
    a.newClient = false;
  }
  if (a.jobHasAdvances) jobLine(a, "Advance", a.jobAdvance);
  if (a.jobHasQuotes) jobLine(a, "Quote", a.jobQuote);
  // Both are added whichever lines were printed; the one without a line is zero.
  a.clientTotals.add(a.jobAdvance);
  a.clientTotals.add(a.jobQuote);
  a.quoteTotals.add(a.jobQuote);
  a.jobAdvance.reset();
  a.jobQuote.reset();
}

// A client for which no job line was printed gets no totals. Grand totals are added to here and
// nowhere else, so the last client must pass through before the final totals.
void printClientTotals(AdvanceQuote& a) {
  if (a.clientHasPrintedJobs) {
    a.clientHasPrintedJobs = false;
    line(a, kSingleUnderline);
    totalsLine(a, "Client totals", a.clientTotals);
    // Counted so that the page check for the next client's first job takes the underline and the
    // totals into account.
    a.report.linesUsed += 2;
    a.grandTotals.add(a.clientTotals);
  }
  a.clientTotals.reset();
}

void printFinalTotals(Program& p, AdvanceQuote& a) {
  // Advances have no running total of their own: they are what remains of the grand totals without
  // the quotes, such as 520.00 less 270.00 giving 250.00.
  Totals advance;
  for (int i = 0; i < 4; ++i)
    advance.column[i] = difference(a.grandTotals.column[i], a.quoteTotals.column[i]);
  // Keeps the closing block together: 52 used lines still take it, 53 send it to a new page.
  if (a.report.linesUsed + 8 > kPageLength) {
    if (p.monthEndCancelled) line(a, kTerminatedMessage);
    pageHeader(p, a);
  }
  line(a, "");
  line(a, "");
  totalsLine(a, "Quote totals", a.quoteTotals);
  totalsLine(a, "Advance totals", advance);
  line(a, kDoubleUnderline);
  totalsLine(a, "Grand totals", a.grandTotals);
  line(a, kDoubleUnderline);
  a.report.linesUsed += 6;
  a.grandTotals.reset();
}

// A byte of the record (a blank past its end, as rec::get reads it).
char byteOf(const std::string& rec, int offset) {
  const auto at = static_cast<size_t>(offset);
  return at < rec.size() ? rec[at] : ' ';
}

// A one-character field of the record.
char charOf(const std::string& rec, const rec::Field& f) {
  // Only one byte is read, so a wider field would be cut. A further field used with charOf belongs
  // in this assertion.
  static_assert(pb::recordType.width == 1 && pb::billingStatus.width == 1);
  return byteOf(rec, f.offset);
}

// Whether the entry was established in the control period or before: an entry of its
// own period, as yyyymm (an entry whose year and month are blank never is), or a type 4
// entry, which counts in the control period.
bool establishedBy(AdvanceQuote& a, const std::string& rec) {
  static_assert(pb::time::entryYear.width == 2 && pb::time::entryMonth.width == 2);
  const char type = charOf(rec, pb::recordType);
  // Such a record adds no amount in addToJob, but it does become the current client and job, and
  // so final totals are printed rather than the no-records message.
  if (type == '4') return !isBlank(a.periodText);
  if (type != '1' && type != '2' && type != '3' && type != '5') return false;
  char period[6];
  // Year and month go in first, because centuryOf needs the year to give the two characters in
  // front.
  for (int i = 0; i < 2; ++i) {
    period[2 + i] = byteOf(rec, pb::time::entryYear.offset + i);
    period[4 + i] = byteOf(rec, pb::time::entryMonth.offset + i);
  }
  // A blank sorts below the digits, so without this test such an entry could pass as an early one.
  if (isBlank(std::string_view(period + 2, 4))) return false;
  const std::string_view century = a.years.centuryOf(std::string_view(period + 2, 2));
  period[0] = century[0];
  period[1] = century[1];
  // Text order is date order for six digits: with period 200001, an entry of 12-99 becomes 199912
  // and counts, while 02-00 becomes 200002 and does not.
  return std::string_view(period, sizeof period) <= a.periodText;
}

// Upper and lower case "D" are separate statuses that both pass here, and addToJob treats both as
// billed.
bool selected(AdvanceQuote& a, const std::string& rec) {
  const char status = charOf(rec, pb::billingStatus);
  if (status != ' ' && status != 'B' && status != 'D' && status != 'H' && status != 'd')
    return false;
  return establishedBy(a, rec);
}

// The client's name and the job's description and date, read again only when the client
// or the job differs from the record before.
void lookUp(AdvanceQuote& a, const std::string& clientNo, const std::string& jobNo) {
  bool converted = clientNo == "0000" && jobNo == "0000";
  // The "C" keeps client 0000 with job 0000 apart from client 0000 with another job, since the
  // text for a missing client differs between the two.
  std::string clientKey = clientNo + (converted ? "C" : "");
  if (!a.lookedUp || clientKey != a.lookedUpClient) {
    a.client.set(rec::client::clientNo, clientNo);
    if (a.client.op(opGetEqual) == 0)
      a.lookedUpName = a.client.get(rec::client::clientName);
    else
      a.lookedUpName = std::string(converted ? kConverted : "*** Not in file ***")
                           .substr(0, rec::client::clientName.width);
    a.lookedUpClient = clientKey;
  }
  if (a.lookedUp && clientNo + jobNo == a.lookedUpJob) return;
  // Set after both tests have used it. Set in the client part, it would let a new pass accept the
  // job key left over from the pass before.
  a.lookedUp = true;
  a.lookedUpJob = clientNo + jobNo;
  a.job.set(rec::job::jobClientNo, clientNo);
  a.job.set(rec::job::jobNo, jobNo);
  if (a.job.op(opGetEqual) == 0) {
    a.lookedUpDescription = a.job.get(rec::job::jobDescription);
    // Month, day and year "01", "15" and "24" become "01-15-24"; a wholly blank date stays eight
    // blanks.
    std::string mmddyy = a.job.get(rec::job::openedMonth) + a.job.get(rec::job::openedDay) +
                         a.job.get(rec::job::openedYear);
    a.lookedUpDate = isBlank(mmddyy) ? std::string(8, ' ')
                                     : mmddyy.substr(0, 2) + "-" + mmddyy.substr(2, 2) + "-" +
                                           mmddyy.substr(4, 2);
  } else {
    a.lookedUpDescription = kJobNotFound;
    a.lookedUpDate = std::string(8, ' ');
  }
  // An empty or shorter blank description sorts below 44 blanks and is widened to them.
  if (a.lookedUpDescription < std::string(44, ' ')) a.lookedUpDescription = std::string(44, ' ');
}

// Sorts the record into the job's quote or advance totals. A quote needs type 1, 2 or 3, the flag
// "Q" and the summary mark "2"; any other record but type 5 leaves the flags alone, so by itself
// it causes no line.
void addToJob(AdvanceQuote& a, const std::string& rec) {
  std::string type = rec::get(rec, pb::recordType);
  std::string status = rec::get(rec, pb::billingStatus);
  bool billed = status == "D" || status == "d";
  if ((type == "1" || type == "2" || type == "3") && rec::get(rec, pb::quoteFlag) == "Q" &&
      rec::get(rec, pb::summaryMark) == "2") {
    a.jobHasQuotes = true;
    std::string amount, applied;
    if (type == "1") {
      amount = rec::get(rec, pb::time::amount);
      applied = rec::get(rec, pb::time::appliedAmount);
    } else if (type == "2") {
      amount = rec::get(rec, pb::cost::amount);
      applied = rec::get(rec, pb::cost::appliedAmount);
    } else {
      // A purchase carries two amounts and two applied amounts, so 100.00 and 50.00 count as
      // 150.00.
      amount = sum(rec::get(rec, pb::purchase::amount), rec::get(rec, pb::purchase::amount2));
      applied = sum(rec::get(rec, pb::purchase::appliedAmount),
                    rec::get(rec, pb::purchase::appliedAmount2));
    }
    // A billed quote fills the last three columns and an unbilled one just the first, where its
    // applied amount is left out.
    if (billed) {
      a.jobQuote.add(1, amount);
      a.jobQuote.add(2, applied);
      a.jobQuote.add(3, difference(amount, applied));
    } else {
      a.jobQuote.add(0, amount);
    }
  } else if (type == "5") {
    a.jobHasAdvances = true;
    std::string amount = rec::get(rec, pb::advance::amount);
    std::string applied = rec::get(rec, pb::advance::appliedAmount);
    // For an advance this field decides, not the billing status that decides for quotes.
    if (rec::get(rec, pb::advance::advanceBilled) == "Y") {
      a.jobAdvance.add(1, amount);
      a.jobAdvance.add(2, applied);
      a.jobAdvance.add(3, difference(amount, applied));
    } else {
      a.jobAdvance.add(0, amount);
    }
  }
}

void processRecord(Program& p, AdvanceQuote& a) {
  const std::string& rec = a.master.rec;
  std::string clientNo = rec::get(rec, pb::clientNo), jobNo = rec::get(rec, pb::jobNo);
  lookUp(a, clientNo, jobNo);
  // The group before is printed while the previous fields still describe it. At the first record
  // the flags are clear, so nothing is printed.
  if (clientNo != a.previousClient) {
    printJobLines(p, a);
    printClientTotals(a);
    a.newClient = true;
    a.jobHasAdvances = a.jobHasQuotes = a.clientHasPrintedJobs = false;
  } else if (clientNo + jobNo != a.previousJob) {
    printJobLines(p, a);
    a.jobHasAdvances = a.jobHasQuotes = false;
  }
  addToJob(a, rec);
  // Taken over last: done before the prints above, the old job's totals would appear under the new
  // job's number and name.
  a.previousClient = clientNo;
  a.previousJob = clientNo + jobNo;
  a.clientName = a.lookedUpName;
  a.jobDescription = a.lookedUpDescription;
  a.jobDate = a.lookedUpDate;
}

void openFiles(AdvanceQuote& a) {
  for (KeyedFileRoutine* f : {&a.master, &a.client, &a.job, &a.control})
    if (f->op(opOpen) != 0) raiseError(53, "file " + f->name());
  a.control.op(opGetFirst);
  a.periodMonth = a.control.get(rec::control::periodMonth);
  a.periodYear = a.control.get(rec::control::periodYear);
  // Year 2024 and month 03 give "202403", the form in which establishedBy builds an entry's
  // period.
  a.periodText = fullYear(a.periodYear) + a.periodMonth;
  for (char& c : a.periodText)
    if (c == ' ') c = '0';
}

void closeFiles(AdvanceQuote& a) {
  // The test for open files allows a call after openFiles stopped half way, or after the files
  // were already closed.
  for (KeyedFileRoutine* f : {&a.master, &a.client, &a.job, &a.control})
    if (f->isOpen()) f->op(opClose);
}

// Esc ends the pass; in the month-end the operator says whether the month-end goes on.
bool escapeChecked(Program& p, AdvanceQuote& a) {
  if (!journal::escapePressed(a.report)) return false;
  // On its own the report is cancelled without a question. In the month-end, yes cancels and no
  // asks for another pass; this pass ends either way.
  if (a.runOnOwn || askCentredQuestion(journal::kEscapeQuestion))
    p.monthEndCancelled = true;
  else
    a.printAgain = true;
  return true;
}

void printReport(Program& p, AdvanceQuote& a) {
  for (Totals* t : {&a.jobAdvance, &a.jobQuote, &a.clientTotals, &a.quoteTotals, &a.grandTotals})
    t->reset();
  a.previousClient = a.previousJob = "";
  a.jobHasAdvances = a.jobHasQuotes = a.clientHasPrintedJobs = a.newClient = false;
  a.printAgain = false;
  a.lookedUp = false;
  openFiles(a);
  openReport(a.report, p.cb, p.companyCode, a.showOnScreen);
  a.report.output->holdOutput(true);
  clearScreen();
  drawTitleScreen();
  showCentredNotice(" PRINTING ADVANCE/QUOTE BILLING STATUS ");
  setReportDateTime(a.report);
  a.report.pageNumber = 0;
  pageHeader(p, a);
  showStatusMessage(kPrintingMessage);

  bool read = a.master.op(opGetFirst) == 0;
  while (read) {
    // Tested before the record just read is used, so Esc at the first record leaves nothing to
    // total.
    if (escapeChecked(p, a)) break;
    if (selected(a, a.master.rec)) processRecord(p, a);
    read = a.master.op(opGetNext) == 0;
  }
  // The last job and client have no following record to close them, so they are closed here,
  // lowest level first.
  if (!a.previousClient.empty()) {
    printJobLines(p, a);
    printClientTotals(a);
    printFinalTotals(p, a);
  } else {
    line(a, "");
    line(a, kNoRecordsMessage);
  }
  if (p.monthEndCancelled) line(a, kTerminatedMessage);
  closeFiles(a);
  journal::printEndAndClose(a.report);
}

}  // namespace

void run(Program& p) {
  AdvanceQuote& a = state();
  const std::string& o = p.cb.runOptions;
  journal::OwnRun own = journal::ownRunOf(o);
  a.runOnOwn = own.runOnOwn;
  a.showOnScreen = own.showOnScreen;
  p.cb.nextProgram = p.cb.menuProgram;
  p.cb.runProgram = "MONADVQT";
  p.cb.runTitle = !o.empty() && o[0] == 'M' ? "Production Billing Mid-month Reports"
                                            : "Advance/Quote Billing Status";
  journal::showRunTitle(p);
  // Only a "no" to the Esc question sets printAgain, and the next pass clears it at its start.
  do {
    printReport(p, a);
  } while (a.printAgain);
  journal::chainWhenOnOwn(p, own);
  journal::networkPrintSetUp(p);
  journal::endReportStep(p, "2");
}

void abortToMenu(Program& p) {
  AdvanceQuote& a = state();
  if (p.abortCount >= 2) {
    closeAllFiles();
    cannotRecover();
  }
  // Files may be open or closed here, depending on how far the pass had come.
  closeFiles(a);
  journal::abortToMenuAfterReport(p, a.report, !a.runOnOwn);
}

}  // namespace koral::monadvqt
