// The billing exception report: one line per billing-list record with the client's
// name, the job's title and the reason no invoice came of it. Every print statement is
// repeated after a printer time-out, fault or paper-out when the operator presses
// Enter; Esc abandons the run. A print command that failed (at a line or at the end of
// the job) has ended the job: Enter prints the report again from its start.
#include <string_view>

#include "common/keyedfile.h"
#include "common/picture.h"
#include "common/reportprinter.h"
#include "common/screen.h"
#include "programs/invclos/invclos.h"
#include "records/client.h"
#include "records/job.h"
#include "records/pbbill.h"
#include "runtime/channels.h"
#include "runtime/runtime_error.h"

namespace koral::invclos {

namespace {

constexpr int kPageLength = 60;
constexpr char kHeadings[] =
    "Client                                Job                                                     "
    "Condition                       ";
constexpr char kDashes[] =
    "---- -------------------------------- ---- -------------------------------------------------- "
    "------------------------------------";
constexpr char kBodyPicture[] =
    "\\  \\ \\                              \\ \\  \\ \\                                           "
    "     "
    "\\ \\                                  \\";
constexpr char kFootnote[] =
    "* No invoices required = one or more billing records were billed that will not produce an "
    "invoice. Other charge may produce one.";
constexpr char kNoExceptions[] = " There are no exceptions to print ";
constexpr char kNoJobs[] = "and there are no jobs to bill for the options given.";

const char* reasonText(const std::string& code) {
  static const char* const texts[] = {
      "Final billing.  No invoice required.", "Non billing. No invoice required.*",
      "Finish services. No invoice.*",        "Cancel billing. No invoice.*",
      "Apply to a quote. No invoice",         "Other reasons no invoice printed",
      "Speculative job. No invoice printed."};
  size_t at = code.size() == 1 ? std::string_view("FNSCAOV").find(code[0]) : std::string_view::npos;
  return texts[at == std::string_view::npos ? 5 : at];
}

bool isPrinterTrouble(int number) {
  return number == rt::kDeviceTimeout || number == rt::kDeviceFault || number == rt::kOutOfPaper;
}

// The print job ended with a failed print command and the operator asked to go on.
struct PrintAgain {};

struct ExceptionReport {
  Program& p;
  Report r;
  bool noJobsLine = false;

  // One print statement; after printer trouble, Enter repeats it and Esc leaves the run.
  // A print command that failed has ended its job: Enter prints the report again.
  void put(std::string_view text, bool lineEnd = true) {
    for (;;) {
      try {
        if (lineEnd)
          r.output->printLine(text);
        else
          r.output->print(text);
        return;
      } catch (const rt::RuntimeError& e) {
        afterPrinterTrouble(e);
      }
    }
  }

  // The printer message, then Esc to the menu; Enter goes on.
  void afterPrinterTrouble(const rt::RuntimeError& e) {
    if (!isPrinterTrouble(e.number)) raiseError(e.number, e.detail);
    showStatusMessage(p.cb.printerErrorText);
    flushKeys();
    if (waitEnterOrEsc() == "\x1b") {
      ++p.abortCount;
      abortToMenu(p);
    }
    showStatusMessage(kPrintingMessage);
    if (!r.output->isOpen()) throw PrintAgain{};
  }

  void startPage() {
    if (r.pageNumber > 0) put(r.printerFormFeed);
    put(r.pageStart);
    ++r.pageNumber;
    put(formatPicture(r.headLine1, {r.reportDate, r.reportTime, r.pageNumber}));
    put(r.headLine2);
    for (int i = 0; i < 3; ++i) put("");
    put(kHeadings);
    put(kDashes);
    r.linesUsed = 8;
  }

  void endPage() {
    if (r.terminatedByOperator) {
      put(kTerminatedMessage);
    } else if (r.printedCount == 0) {
      put(kNoExceptions, !noJobsLine);
      if (noJobsLine) put(kNoJobs);
    } else {
      for (int i = r.linesUsed; i <= r.pageLength - 1; ++i) put(" ");
      put(kFootnote);
    }
  }

  void bodyLine(const std::vector<PictureValue>& values) {
    if (r.linesUsed + r.lineSpacing > r.pageLength) {
      endPage();
      startPage();
    }
    put(formatPicture(kBodyPicture, values));
    r.linesUsed += r.lineSpacing;
    ++r.printedCount;
  }

  void endReport() {
    endPage();
    put(r.printerNormal, false);
    put(r.printerFormFeed);
    try {
      r.output->close();
    } catch (const rt::RuntimeError& e) {
      afterPrinterTrouble(e);
    }
    releaseOutput();
  }

  void releaseOutput() {
    if (r.reportChannel > 0) rt::releaseChannel(r.reportChannel);
    r.reportChannel = 0;
  }
};

void printBody(ExceptionReport& x, KeyedFileRoutine& bill, KeyedFileRoutine& client,
               KeyedFileRoutine& job) {
  x.startPage();
  bill.blank();
  int status = bill.op(opGetGreaterOrEqual);
  if (status == 0) checkKeyboard(x.r);
  while (status == 0 && !x.r.stopPrinting) {
    client.blank();
    job.blank();
    std::string clientNo = bill.get(rec::pbbill::clientNo);
    std::string jobNo = bill.get(rec::pbbill::jobNo);
    client.set(rec::client::clientNo, clientNo);
    client.op(opGetEqual);
    job.set(rec::job::jobClientNo, clientNo);
    job.set(rec::job::jobNo, jobNo);
    job.op(opGetEqual);
    x.bodyLine({clientNo, client.get(rec::client::clientName), jobNo, job.get(rec::job::jobTitle),
                reasonText(bill.get(rec::pbbill::reasonCode))});
    status = bill.op(opGetNext);
    if (status == 0) checkKeyboard(x.r);
  }
  x.noJobsLine = x.p.cb.runStatus == "Error" && x.r.printedCount == 0;
  x.endReport();
}

void printLines(ExceptionReport& x) {
  KeyedFileRoutine bill{"PBBILL", rec::pbbill::layout};
  KeyedFileRoutine client{"CLIENT", rec::client::layout, Guard::kNone, "*** Not in file ***",
                          &rec::client::clientName};
  KeyedFileRoutine job{"JOB", rec::job::layout, Guard::kNone, "*** Not in Job file ***",
                       &rec::job::jobTitle};
  bill.op(opOpen);
  client.op(opOpen);
  job.op(opOpen);
  auto closeFiles = [&] {
    bill.op(opClose);
    client.op(opClose);
    job.op(opClose);
  };
  try {
    printBody(x, bill, client, job);
  } catch (const PrintAgain&) {
    closeFiles();
    throw;
  }
  closeFiles();
}

}  // namespace

void printExceptionReport(Program& p, bool toScreen) {
  for (;;) {
    ExceptionReport x{p, {}};
    try {
      x.r.pageLength = kPageLength;
      openReport(x.r, p.cb, p.companyCode, toScreen);
      HeadingLines h =
          makeHeading("BILLING EXCEPTION REPORT", 1, "PB", p.cb.envText(130, 159), 127);
      x.r.headLine1 = h.headLine1;
      x.r.headLine2 = h.headLine2;
      printLines(x);
      return;
    } catch (const PrintAgain&) {
      x.releaseOutput();
    } catch (const rt::RuntimeError& e) {
      raiseError(e.number, e.detail);
    }
  }
}

}  // namespace koral::invclos
