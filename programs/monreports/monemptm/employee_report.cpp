// The employee time billing status pass: record checks, name look-ups, the three columns
// (billed this month, yet to be billed, cancelled) and the page and heading rules.
#include "programs/monreports/monemptm/employee_report.h"

#include <array>
#include <string>

#include "common/keyedfile.h"
#include "common/numbers.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/monreports/century_years.h"
#include "programs/monreports/monemptm/sorted_master.h"
#include "records/client.h"
#include "records/control.h"
#include "records/employee.h"
#include "records/job.h"
#include "records/pbmaster.h"
#include "runtime/channels.h"
#include "runtime/console.h"

namespace koral::monemptm {

namespace {

namespace pb = rec::pbmaster;
namespace tm = rec::pbmaster::time;

// Adds up employees' time by job from the sorted master and prints hours and amounts in three
// groups of columns, starting a new page for a new employee. Pass::print reads the records;
// checkRecord polls the keyboard and decides on a record, lookUpNames must then fetch its names,
// and addRecord prints the finished job or employee before it adds the hours. Totals are moved,
// not copied, from job to employee to grand totals, so a line must be printed before its totals
// are passed on. activePass lets closePassFiles reach the pass that is running.
const std::string kColumnHeading1 =
    std::string(44, ' ') +
    ".------ Billed This Month -----.------ Yet To Be Billed ------.------ Cancelled ------";
constexpr char kColumnHeading2[] =
    "   Job       Client             Job         |Charge            N/C   Total |Charge       "
    "     N/C   Total |Charge           Total ";
constexpr char kColumnHeading3[] =
    "  Number      Name             Title        |Hours   Amount   Hours  Hours |Hours   Amoun"
    "t   Hours  Hours |Hours   Amount   Hours ";
constexpr char kColumnHeading4[] =
    "--------- ------------- --------------------|------ --------- ------ ------|------ ------"
    "--- ------ ------|------ --------- ------";
// Takes two numbers, two names and eleven figures: four each for billed and yet to be billed, but
// three for cancelled, which has no no-charge column.
constexpr char kDetailPicture[] =
    "\\  \\-\\  \\ \\           \\ \\                  \\ ###.## ######.## ###.## ###.## ###.## "
    "######.## ###.## ###.## ###.## ######.## ###.##";
const std::string kTotalUnderline =
    std::string(45, ' ') +
    "------ --------- ------ ------ ------ --------- ------ ------ ------ --------- ------";
constexpr char kEmployeeTotalsPicture[] =
    "_*_* Totals For Employee  \\ \\                  ###.## ######.## ###.## ###.## ###.## "
    "######.## ###.## ###.## ###.## ######.## ###.##";
// The grand totals are spread over this line and the next, hours here and mostly amounts there,
// which leaves room for wider numbers.
constexpr char kGrandTotalPicture[] =
    "_*_*_*   Grand Total                            ###.##          ####.##       ####.##    "
    "      ####.##       ####.##          ####.##";
constexpr char kAllEmployeesPicture[] =
    "_*_*_*  All Employees                                  ######.##       ####.##        ####"
    "##.##       ####.##        ######.##";
constexpr char kEmployeePicture[] = "Employee: \\                                   \\";
constexpr char kEscapeQuestion[] =
    "Escaping from this report will abort End of Month, Are you sure ?";
constexpr char kConverted[] = "*** Converted record from KORAL II ***";

const rt::Key kEsc = "\x1b";
// A zero byte followed by code 68. It is put together from a counted string because a plain
// literal would end at the zero byte.
const rt::Key kF10 = std::string(1, '\0') + static_cast<char>(68);

constexpr int kPageLength = 60;

// Rows: charge hours, amount, no-charge hours, total hours. Columns: billed this month,
// yet to be billed, cancelled. Indexed from 1 as the report names them.
struct Totals {
  // One larger than needed in both directions, so that the indexes can start at 1; row 0 and
  // column 0 stay unused.
  std::array<std::array<double, 4>, 5> cell{};
  double& at(int row, int column) { return cell[row][column]; }
  // Moves the totals: every cell is added to the other set and then cleared, so the next job or
  // employee starts from zero and a second call adds nothing.
  void addTo(Totals& other) {
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 3; ++c) other.at(r, c) += at(r, c), at(r, c) = 0;
  }
};

std::string zeroFilled(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '0';
  return text;
}

// A yyyymm period text, as withCentury makes it from a two-digit year and a month.
struct Period {
  char text[6];
  // The view points into this object. Used within one expression on the result of periodOf it is
  // valid; kept longer than that, it would point to a period that is gone.
  std::string_view view() const { return {text, sizeof text}; }
};

// One-character fields, read as characters of the record.
static_assert(pb::billingStatus.width == 1 && pb::priorStatus.width == 1 &&
              pb::filler174.width == 1 && pb::recordType.width == 1 && pb::quoteFlag.width == 1);
// periodOf copies exactly two characters of each of these fields.
static_assert(tm::entryYear.width == 2 && tm::entryMonth.width == 2 && pb::postYear.width == 2 &&
              pb::postMonth.width == 2);

void locateMessage(int row, const std::string& text) {
  rt::Console::get().locate(row, 1);
  showMessage(text);
}

class Pass {
 public:
  explicit Pass(Program& p)
      : p_(p),
        master_(p.path(p.cb.sortFileName), p.path(p.cb.workFileName), p.cb.sortKeyLength,
                p.cb.workRecordLength),
        employee_("EMPLOYEE", rec::employee::layout),
        client_("CLIENT", rec::client::layout),
        job_("JOB", rec::job::layout),
        control_("PBCONTRL", rec::control::layout, Guard::kPbControl) {}

  PassResult print();
  void closeFiles();

 private:
  void openFiles();
  bool checkRecord();
  void pollKeyboard();
  void lookUpNames();
  void addRecord();
  void jobLine();
  void employeeHeading(bool newEmployee);
  void columnHeadings();
  void employeeTotals();
  void pageHeading();
  void grandTotals();
  void finish();
  void line(const std::string& text) { report_.output->printLine(text); }
  void picture(std::string_view pic, const std::vector<PictureValue>& values) {
    line(formatPicture(pic, values));
  }
  std::string field(const rec::Field& f) const { return rec::get(master_.rec, f); }
  // A one-character field (blank beyond the record, as rec::get reads it).
  char charOf(const rec::Field& f) const { return byteAt(f.offset); }
  char byteAt(int offset) const {
    const auto at = static_cast<size_t>(offset);
    return at < master_.rec.size() ? master_.rec[at] : ' ';
  }
  Period periodOf(const rec::Field& year, const rec::Field& month);

  Program& p_;
  SortedMasterReader master_;
  KeyedFileRoutine employee_, client_, job_, control_;
  Report report_;
  std::string currentPeriod_, costLow_, costHigh_, periodMonth_, periodYear_;
  // The last ones describe the job and employee being added up, the ones below the record just
  // read. jobLine and employeeHeading carry the second over into the first, after the old values
  // have been printed.
  std::string lastEmployee_, lastEmployeeName_, lastJobKey_, lastClientName_, lastJobTitle_;
  std::string employeeName_, clientName_, jobTitle_, jobStatus_;
  // The keys the names above were read for (records come sorted by employee, client and
  // job, so the next record mostly needs the same ones), and the employee number shown.
  std::string employeeNameOf_, clientNameOf_, jobTitleOf_, shownEmployee_;
  // False makes lookUpNames read all three files, whatever keys are stored.
  bool namesRead_ = false;
  CenturyYears years_;
  Totals jobTotals_, employeeTotals_, grandTotals_;
  bool printAgain_ = false;
  int pageNumber_ = 0;
  int lineCount_ = 0;
};

Pass* activePass = nullptr;

void Pass::openFiles() {
  master_.op(opOpen);
  employee_.op(opOpen);
  client_.op(opOpen);
  job_.op(opOpen);
  control_.op(opOpen);
  control_.op(opGetFirst);
  periodMonth_ = control_.get(rec::control::periodMonth);
  periodYear_ = control_.get(rec::control::periodYear);
  // Periods are compared as yyyymm, two-digit years of the entries widened.
  currentPeriod_ = zeroFilled(fullYear(periodYear_) + periodMonth_);
  // Time in a category from the low to the high one, both included, is counted as no charge in
  // addRecord.
  costLow_ = control_.get(rec::control::costOnlyCategoryLow);
  costHigh_ = control_.get(rec::control::costOnlyCategoryHigh);
}

PassResult Pass::print() {
  openFiles();
  locateMessage(6, "Print Employee Time Billing Status");
  locateMessage(12, "Working On Employee Number");
  locateMessage(13, "01");
  // The screen now shows "01", so the first employee number has to be written again.
  shownEmployee_.clear();
  namesRead_ = false;
  openReport(report_, p_.cb, p_.companyCode, false);
  report_.output->holdOutput(true);
  HeadingLines heading =
      makeHeading("EMPLOYEE TIME BILLING STATUS", 1, "PB", p_.cb.envText(130, 159), 130);
  report_.headLine1 = heading.headLine1;
  report_.headLine2 = heading.headLine2;
  pageHeading();
  showStatusMessage(kPrintingMessage);
  flushKeys();

  int status = master_.op(opGetFirst);
  // Called for unsuitable records too, because checkRecord also polls the keyboard.
  bool include = status == 0 && checkRecord();
  // A yes to the Esc question inside checkRecord ends the loop before that record is added. A no
  // merely sets printAgain_, which is handed back when the pass is over.
  while (status == 0 && !p_.monthEndCancelled) {
    // Leaves out records with a blank employee number and quote entries. lookUpNames has to come
    // first, since addRecord uses the names and the job status it sets.
    if (field(tm::employeeNo) > "   " && charOf(pb::quoteFlag) != 'Q' && include) {
      lookUpNames();
      addRecord();
    }
    status = master_.op(opGetNext);
    if (status == 0) include = checkRecord();
  }
  finish();
  closeFiles();
  return PassResult{printAgain_};
}

// Can run twice, at the end of print and through closePassFiles, so most steps test whether there
// is still something to close, and the channel is set to 0 once it is released.
void Pass::closeFiles() {
  master_.op(opClose);
  if (report_.output && report_.output->isOpen()) report_.output->close();
  if (report_.reportChannel > 0) rt::releaseChannel(report_.reportChannel);
  report_.reportChannel = 0;
  for (KeyedFileRoutine* f : {&employee_, &client_, &job_, &control_})
    if (f->isOpen()) f->op(opClose);
}

void Pass::pollKeyboard() {
  rt::Key key = rt::Console::get().inkey();
  // A key may draw over the employee number; what was printed is out before F10 or Esc acts.
  if (!key.empty()) shownEmployee_.clear();
  if (key == kF10 || key == kEsc) report_.output->flush();
  if (key == kF10) {
    showStatusMessage(kContinueMessage);
    // Holds the report until F10 is pressed a second time; other keys are ignored.
    while (waitKey() != kF10) {
    }
    showStatusMessage(kPrintingMessage);
  } else if (key == kEsc) {
    if (askCentredQuestion(kEscapeQuestion))
      p_.monthEndCancelled = true;
    else
      printAgain_ = true;
  }
}

// Whether the record read belongs in the report.
bool Pass::checkRecord() {
  pollKeyboard();
  const std::string_view current = currentPeriod_;
  const char status = charOf(pb::billingStatus);
  const bool flag174 = charOf(pb::filler174) == '1';
  bool include = false;
  // Wants a type 1 record entered no later than the current period and, if billed, not posted
  // before it. With period 202403, a billed record posted in 202402 is left out; those posted in
  // 202403 or 202404 stay, and addRecord gives them different columns.
  if (charOf(pb::recordType) == '1')
    include = periodOf(tm::entryYear, tm::entryMonth).view() <= current &&
              (status != 'D' || periodOf(pb::postYear, pb::postMonth).view() >= current);
  if (include && status == 'D' && charOf(pb::priorStatus) == 'C' && flag174) include = false;
  // A cancelled record with this flag is kept in its month of entry and left out from the next
  // month on.
  if (status == 'C' && flag174 && periodOf(tm::entryYear, tm::entryMonth).view() < current)
    include = false;
  return include;
}

// yyyymm of a two-digit year and a month field, as withCentury makes it.
Period Pass::periodOf(const rec::Field& year, const rec::Field& month) {
  Period period;
  // The year must be in place before centuryOf reads it; the century then goes in front, so "24"
  // and "03" become "202403" if the century is "20".
  period.text[2] = byteAt(year.offset);
  period.text[3] = byteAt(year.offset + 1);
  period.text[4] = byteAt(month.offset);
  period.text[5] = byteAt(month.offset + 1);
  const std::string_view century = years_.centuryOf(std::string_view(period.text + 2, 2));
  period.text[0] = century[0];
  period.text[1] = century[1];
  return period;
}

// The names of the record's employee, client and job, read again only when one of them
// differs from the record before.
void Pass::lookUpNames() {
  std::string employeeNo = field(tm::employeeNo);
  std::string clientNo = field(pb::clientNo), jobNo = field(pb::jobNo);
  bool converted = clientNo == "0000" && jobNo == "0000";
  if (!namesRead_ || employeeNo != employeeNameOf_) {
    employee_.set(rec::employee::employeeNo, employeeNo);
    if (employee_.op(opGetEqual) == 0)
      employeeName_ = employee_.get(rec::employee::employeeName);
    else
      employeeName_ = employeeNo == "000" ? "* Not Assigned  *" : "* Not in Employee file *";
    employeeNameOf_ = employeeNo;
  }
  // The "C" makes client 0000 with job 0000 a key of its own, because its text for a missing
  // client differs from that of client 0000 with another job.
  std::string clientKey = clientNo + (converted ? "C" : "");
  if (!namesRead_ || clientKey != clientNameOf_) {
    client_.set(rec::client::clientNo, clientNo);
    if (client_.op(opGetEqual) == 0)
      clientName_ = client_.get(rec::client::clientName);
    else
      clientName_ = converted ? kConverted : "*** Not in file ***";
    clientNameOf_ = clientKey;
  }
  if (!namesRead_ || clientNo + jobNo != jobTitleOf_) {
    job_.set(rec::job::jobClientNo, clientNo);
    job_.set(rec::job::jobNo, jobNo);
    if (job_.op(opGetEqual) == 0) {
      jobTitle_ = job_.get(rec::job::jobTitle);
      jobStatus_ = job_.get(rec::job::jobBillingState);
    } else {
      jobTitle_ = converted ? kConverted : "*** Not in Job file ***";
      // Cleared so that the state of the job before, which could be "S", does not turn this job's
      // time into no charge.
      jobStatus_ = "";
    }
    jobTitleOf_ = clientNo + jobNo;
  }
  // Set after the three tests, all of which depend on it.
  namesRead_ = true;
  // The screen is written to when the number changes, not for every record.
  if (employeeNo != shownEmployee_) {
    locateMessage(13, employeeNo);
    shownEmployee_ = employeeNo;
  }
}

void Pass::addRecord() {
  std::string employeeNo = field(tm::employeeNo);
  std::string jobKey = field(pb::clientNo) + field(pb::jobNo);
  // The first record fills the last fields itself, and employeeHeading(true) sets lastEmployee_.
  // The two comparisons below then find no change, and no empty job line is printed.
  if (lastEmployee_.empty()) {
    lastJobKey_ = jobKey;
    lastClientName_ = clientName_;
    lastJobTitle_ = jobTitle_;
    employeeHeading(true);
  }
  // jobLine comes first because it moves the last job's hours into the employee's totals. It also
  // takes over the new job key, so the test for a new job below does not print a second line.
  if (employeeNo != lastEmployee_) {
    jobLine();
    employeeTotals();
    pageHeading();
    employeeHeading(true);
  }
  if (jobKey != lastJobKey_) jobLine();

  const char status = charOf(pb::billingStatus), prior = charOf(pb::priorStatus);
  // Starts as yet to be billed. Billed time posted up to the period moves to column 1, or to 3 if
  // its prior status is "C". In period 202403, billed time posted in 202404 therefore still counts
  // as yet to be billed.
  int column = 2;
  if (status == 'D' && periodOf(pb::postYear, pb::postMonth).view() <= currentPeriod_)
    column = prior == 'C' ? 3 : 1;
  if (status == 'C') column = 3;

  double hours = val(field(tm::hours));
  jobTotals_.at(4, column) += hours;
  std::string category = field(pb::categoryCode);
  // Any one of these makes the time no charge; the category is compared with its limits as text.
  bool noCharge = jobStatus_ == "S" || status == 'N' ||
                  (status == 'D' && (prior == 'N' || prior == ' ')) ||
                  (category >= costLow_ && category <= costHigh_);
  double amount = noCharge ? 0 : val(field(tm::amount));
  // An amount of zero puts the hours under no charge even when no rule above applied. The hours
  // thus go to row 1 or row 3 and also to row 4, so total hours equal the other two together: 2.50
  // hours without an amount add 2.50 to rows 3 and 4.
  if (amount != 0) {
    jobTotals_.at(2, column) += amount;
    jobTotals_.at(1, column) += hours;
  } else {
    jobTotals_.at(3, column) += hours;
  }
}

void Pass::jobLine() {
  // A page takes lines up to a count of 60. After a break the employee heading is repeated with
  // the last name, as the record at hand may already belong to the next employee.
  if (lineCount_ + 1 > kPageLength) {
    pageHeading();
    employeeHeading(false);
  }
  ++lineCount_;
  Totals& t = jobTotals_;
  picture(kDetailPicture,
          {lastJobKey_.substr(0, 4), lastJobKey_.substr(4, 4), lastClientName_, lastJobTitle_,
           t.at(1, 1), t.at(2, 1), t.at(3, 1), t.at(4, 1), t.at(1, 2), t.at(2, 2), t.at(3, 2),
           t.at(4, 2), t.at(1, 3), t.at(2, 3), t.at(4, 3)});
  jobTotals_.addTo(employeeTotals_);
  // Taken from the record at hand, which starts the next job. At the end of the report it is still
  // the last record, and the values are not used again.
  lastJobKey_ = field(pb::clientNo) + field(pb::jobNo);
  lastClientName_ = clientName_;
  lastJobTitle_ = jobTitle_;
}

// For a new employee the record's number and name become the last ones; a heading
// repeated after a page break keeps them.
void Pass::employeeHeading(bool newEmployee) {
  if (newEmployee) {
    lastEmployee_ = field(tm::employeeNo);
    lastEmployeeName_ = employeeName_;
  }
  picture(kEmployeePicture, {lastEmployeeName_});
  ++lineCount_;
  columnHeadings();
}

void Pass::columnHeadings() {
  line("");
  line(kColumnHeading1);
  line(kColumnHeading2);
  line(kColumnHeading3);
  line(kColumnHeading4);
  // The blank line and the four headings. A page starts at 7 and the employee line adds one, so
  // job lines begin at a count of 13 and 47 of them fit.
  lineCount_ += 5;
}

// Its lines are not counted, because both callers go straight on to a new page. The grand totals
// are filled here alone, so the last employee must pass through before they are printed.
void Pass::employeeTotals() {
  line(kTotalUnderline);
  Totals& t = employeeTotals_;
  picture(kEmployeeTotalsPicture,
          {lastEmployee_, t.at(1, 1), t.at(2, 1), t.at(3, 1), t.at(4, 1), t.at(1, 2), t.at(2, 2),
           t.at(3, 2), t.at(4, 2), t.at(1, 3), t.at(2, 3), t.at(4, 3)});
  employeeTotals_.addTo(grandTotals_);
}

void Pass::pageHeading() {
  // No form feed before the first page, which would otherwise come out after an empty one.
  if (pageNumber_ > 0) line(p_.cb.printerFormFeed);
  line(p_.cb.printerCompressed);
  ++pageNumber_;
  picture(report_.headLine1, {report_.reportDate, report_.reportTime, pageNumber_});
  line(report_.headLine2);
  picture(std::string(58, ' ') + "Thru \\\\-\\  \\", {periodMonth_, periodYear_});
  line("");
  lineCount_ = 7;
}

void Pass::grandTotals() {
  line("");
  Totals& g = grandTotals_;
  // The cancelled part shows total hours where the other two show no-charge hours, so the line
  // below has just an amount left for it.
  picture(kGrandTotalPicture,
          {g.at(1, 1), g.at(3, 1), g.at(1, 2), g.at(3, 2), g.at(1, 3), g.at(4, 3)});
  picture(kAllEmployeesPicture, {g.at(2, 1), g.at(4, 1), g.at(2, 2), g.at(4, 2), g.at(2, 3)});
}

void Pass::finish() {
  // An empty lastEmployee_ means that no record was added. Otherwise the last job and employee are
  // still open and are closed in that order, and the grand totals get a page of their own with
  // column headings but no employee line.
  if (lastEmployee_ > std::string(4, ' ')) {
    jobLine();
    employeeTotals();
    pageHeading();
    columnHeadings();
    grandTotals();
  } else {
    line("");
    line(kNoRecordsMessage);
  }
  if (p_.monthEndCancelled) line(kTerminatedMessage);
  report_.output->print(p_.cb.printerNormal);
  line(p_.cb.printerFormFeed);
}

}  // namespace

PassResult printReport(Program& p) {
  Pass pass(p);
  activePass = &pass;
  // Its destructor clears activePass however print is left, by an exception as well, and runs
  // before pass is destroyed. closePassFiles therefore cannot reach a pass that no longer exists.
  struct Clear {
    ~Clear() { activePass = nullptr; }
  } clear;
  return pass.print();
}

// Does nothing when no report is running.
void closePassFiles() {
  if (activePass) activePass->closeFiles();
}

}  // namespace koral::monemptm
