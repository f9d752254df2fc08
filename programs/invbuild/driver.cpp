// The billing run from start to chain: start-up values, files, the job loop, the
// end-of-run updates, the closing screens and the chain; and the abort routine.
#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/screen.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"
#include "runtime/clock.h"
#include "runtime/console.h"
#include "runtime/rtm.h"

namespace koral::invbuild {

namespace {

const rt::Key kEnter = "\r";
const rt::Key kEsc = "\x1b";

void clearRows(int from, int to) {
  for (int row = from; row <= to; ++row) rt::messageLine(row, "");
}

// Returns the program to chain to, while nextProgram in the common block is set separately. A
// preview run replaces both, and the title too, which is why the title screen is drawn last.
std::string startRun(Build& b) {
  CommonBlock& cb = b.p.cb;
  cb.runProgram = "INVBUILD";
  cb.runTitle = "Bill Clients, Print Billing Exceptions and Invoices";
  cb.nextProgram = cb.menuProgram;
  std::string target = "INVCLOS";
  b.run = readRunValues(cb.runOptions, cb.runStatus);
  if (b.run.previewRun) {
    target = "VORROPTS";
    cb.nextProgram = "FORMPR";
    cb.setEnvCode(300, 3);
    cb.setEnvCode(301, 1);
    cb.runTitle = "Print Preview Invoices";
  }
  screenContext().runTitle = cb.runTitle;
  drawTitleScreen();
  return target;
}

// The approved-jobs list re-created empty.
void emptyApprovedJobs() {
  KeyedFileRoutine okJobs{"PBOKJOBS", rec::pbokjobs::layout};
  KeyedFileRoutine koidx{"KOIDX", rec::koidx::layout};
  // KOIDX has to be open before the list is re-created from it, so a failure stops the run at this
  // point.
  if (koidx.op(opOpen) != 0) raiseError(244, "KOIDX cannot be opened");
  createFromDefinition(koidx, okJobs);
  okJobs.op(opClose);
  koidx.op(opClose);
}

// With both flags false the last billing text stays as it is, while the entry counter and the
// invoice date are still stored.
void writeControl(Build& b, bool lastBilling, bool blankLastBilling) {
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPb};
  control.op(opOpen);
  control.blank();
  // Without a control record there is nothing to update.
  if (control.op(opGetFirst) != 0) return;
  using namespace rec::control;
  if (lastBilling)
    control.set(lastBillingText,
                "Invoices dated " + b.run.invoiceDateShown + " at " + rt::timeText());
  if (blankLastBilling) control.set(lastBillingText, "");
  // Pads the counter to five digits by keeping the last five characters: 42 becomes 0000042 and
  // then 00042. A longer counter keeps its low five digits.
  std::string counter = "00000" + numberText(b.ctl.entryCounter);
  control.set(entryCounter, counter.substr(counter.size() - 5));
  // The invoice date is held as year, month and day of two digits each, so 240615 is split into
  // 24, 06 and 15.
  control.set(lastInvoiceYear, b.run.invoiceDate.substr(0, 2));
  control.set(lastInvoiceMonth, b.run.invoiceDate.substr(2, 2));
  control.set(lastInvoiceDay, b.run.invoiceDate.substr(4, 2));
  control.op(opUpdate);
  control.op(opClose);
}

void markReceivablesPending() {
  KeyedFileRoutine ar{"ARCTLGL", rec::arctlgl::layout, Guard::kAr};
  ar.op(opOpen);
  ar.blank();
  if (ar.op(opGetFirst) == 0) {
    ar.set(rec::arctlgl::glPendingFlag, "1");
    ar.op(opUpdate);
  }
  ar.op(opClose);
}

void storeNextInvoiceNumber(Build& b) {
  KeyedFileRoutine koparm{"KOPARM", rec::koparm::layout};
  koparm.op(opOpen);
  koparm.blank();
  if (koparm.op(opGetFirst) == 0) {
    const InvoiceNumbering& n = b.numbering;
    // If the current number is already on an invoice, the following one is stored; if not, the
    // current one is stored again so that no number is skipped.
    long next = n.used ? nextInvoiceNumber(n.current) : n.current;
    koparm.set(rec::koparm::nextInvoiceNo, invoiceNumberText(next));
    koparm.op(opUpdate);
  }
  koparm.op(opClose);
}

void deleteWorkingFiles(Build& b) {
  for (const char* name :
       {"PBMASTN.DAT", "PBMASTN.IDX", "PRPOSTN.DAT", "ARCHNEW.DAT", "ARCHNEW.IDX", "APXREFN.DAT",
        "APXREFN.IDX", "PB2GLNEW.DAT", "PB2GLNEW.IDX", "PBGLJRLN.DAT", "PBGLJRLN.IDX"}) {
    std::string path = b.p.path(name);
    // A result of 0 from fileExists means the file is there; names that are missing are passed
    // over.
    if (fileExists(path) == 0) deleteFile(path);
  }
}

void endOfRunUpdates(Build& b) {
  // Entries can be closed without any invoice being made, and that counts as a change too: the
  // working files are then kept. They are deleted only when neither flag is set.
  bool changed = b.jobsFound || b.invoicesMade;
  if (changed && !b.run.previewRun) {
    emptyApprovedJobs();
    writeControl(b, true, false);
    if (b.invoicesMade) {
      markReceivablesPending();
      storeNextInvoiceNumber(b);
    }
  }
  if (!changed) {
    deleteWorkingFiles(b);
    if (!b.run.previewRun) emptyApprovedJobs();
  }
  // Reached in every case. Without invoices it blanks the last billing text, including one written
  // just above.
  writeControl(b, false, !b.invoicesMade);
}

void showNoInvoices(Build& b, std::string& target) {
  rt::Console& con = rt::Console::get();
  // Without invoices there is no preview to print, so the caller's chain target is changed to the
  // menu.
  if (b.run.previewRun) target = b.p.cb.menuProgram;
  std::string message = "There are no invoices to print, BUT the master file has changed.";
  std::string prompt = "Press ESC to print the Execption report.";
  b.p.cb.runStatus = "Error";
  // The texts set above cover a run that closed entries but made no invoice; these replace them
  // when no job was found at all.
  if (!b.jobsFound) {
    message = "There are no jobs to bill for the options given.";
    prompt = "Billing Error . Record this screen. Press ESC to print the Exception report.";
    b.p.cb.runStatus = "ERROR";
  }
  con.beep();
  clearRows(8, 20);
  rt::messageLine(10, message);
  rt::messageLine(12, prompt);
  // Keys typed ahead are dropped first, or the message could vanish before it is read.
  flushKeys();
  waitKey();
}

void showInvoicesMade(Build& b) {
  rt::Console& con = rt::Console::get();
  clearRows(8, 20);
  con.sound(1200, 3);
  int row = 10;
  rt::messageLine(row++, "All records to be invoiced have been marked in the billing master file.");
  if (!b.run.previewRun) {
    rt::messageLine(row++, "");
    rt::messageLine(row++,
                    "Next we will print the execption report and invoices for these records. ");
  } else {
    rt::messageLine(row++, "Next we will print the preview invoices you selected.");
  }
  rt::messageLine(row++, "Be certain that the printing is done before you try to bill again.");
  rt::messageLine(row++, "");
  rt::messageLine(row++, "Press ENTER to continue....");
  // Only ENTER or ESC leaves the loop; another key beeps and waits again.
  for (;;) {
    rt::Key k = waitKey();
    if (k == kEnter || k == kEsc) break;
    con.beep();
  }
}

}  // namespace

// The order matters: the run values from startRun come before the files are opened, and the files
// are closed before endOfRunUpdates, which opens control files of its own and may delete working
// files by name. The closing screen can still change the target, so the chain comes last.
void run(Program& p) {
  Build b{p};
  std::string target = startRun(b);
  openFiles(b);
  readStartValues(b);
  rt::messageLine(12, "");
  showPrepareScreen(b);
  billJobs(b);
  clearRows(8, 20);
  rt::messageLine(12, "++ Billing Extract Process Finished ++");
  closeFiles(b);
  endOfRunUpdates(b);
  if (!b.invoicesMade)
    showNoInvoices(b, target);
  else
    showInvoicesMade(b);
  restoreFileLimit();
  chainTo(target);
}

void abortToMenu(Program& p) {
  closeAllFiles();
  // An error from restoring the file limit is swallowed so that the chain to the menu still takes
  // place.
  try {
    restoreFileLimit();
  } catch (const ErrorNumber&) {
    // Nothing was saved when the error came before the files were opened.
  }
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::invbuild
