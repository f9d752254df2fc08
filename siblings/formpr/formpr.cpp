// The invoice print program: reads the invoice detail file by invoice number, looks up
// each job and its bill-to client and the invoice's receivable charge, prints the
// invoices one by one and asks whether they printed; started by the menu's Reprint
// Invoices, it first makes sure there is something to reprint.
#include "siblings/formpr/formpr.h"

#include <algorithm>
#include <map>

#include "common/fileservices.h"
#include "common/invoiceformat.h"
#include "common/keyedfile.h"
#include "common/numbers.h"
#include "common/screen.h"
#include "records/archarg.h"
#include "records/client.h"
#include "records/control.h"
#include "records/job.h"
#include "records/pbinvdet.h"
#include "runtime/printer_device.h"
#include "runtime/rtm.h"
#include "siblings/formpr/invoice_pdf.h"
#include "siblings/formpr/invoice_text.h"

namespace koral::formpr {
namespace {

namespace det = rec::pbinvdet;

const int kByInvoice = 1;

struct JobRecord {
  std::string billTo, title, formatName;
};

std::string dateShown(const std::string& yy, const std::string& mm, const std::string& dd,
                      int monthFirst) {
  if (isBlank(yy + mm + dd)) return {};
  return displayDate(mm + "-" + dd + "-" + yy, monthFirst);
}

Line lineOf(const KeyedFileRoutine& d, int monthFirst) {
  Line l;
  l.client = d.get(det::clientNo);
  l.job = d.get(det::jobNo);
  l.category = d.get(det::lineCategory);
  l.categoryName = d.get(det::lineCategoryName);
  l.description = d.get(det::lineDescription);
  l.hours = d.get(det::lineHours);
  l.amount = d.get(det::lineAmount);
  l.toDateHours = d.get(det::lineToDateHours);
  l.toDateAmount = d.get(det::lineToDateAmount);
  l.amount2 = d.get(det::lineAmount2);
  l.code = d.get(det::lineCode)[0];
  l.advanceDeduction = d.get(det::lineAdvanceMark) == "Y";
  l.type = d.get(det::lineType);
  l.date = dateShown(d.get(det::lineYear), d.get(det::lineMonth), d.get(det::lineDay), monthFirst);
  return l;
}

JobRecord lookUpJob(KeyedFileRoutine& job, const std::string& client, const std::string& no) {
  job.blank();
  job.set(rec::job::jobClientNo, client);
  job.set(rec::job::jobNo, no);
  if (job.op(opGetEqual) != 0) return {client, "", ""};
  std::string billTo = job.get(rec::job::billToClientNo);
  if (isBlank(billTo) || val(billTo) == 0) billTo = client;
  return {billTo, job.get(rec::job::jobDescription), job.get(rec::job::invoiceFormatName)};
}

Address lookUpClient(KeyedFileRoutine& client, const std::string& no) {
  client.blank();
  client.set(rec::client::clientNo, no);
  client.op(opGetEqual);  // a missing client leaves "*** Not in file ***" as its name
  return {client.get(rec::client::clientName), client.get(rec::client::addressLine1),
          client.get(rec::client::addressLine2), client.get(rec::client::addressLine3)};
}

// The section headings and the second-amount column of a job's format.
Job jobLayout(const Program& p, const std::string& client, const std::string& no,
              const JobRecord& jr) {
  Job job{client, no, jr.title, jr.billTo.empty() ? client : jr.billTo, {}, {}, false};
  InvoiceFormat format = readInvoiceFormat(p.cb.dataPath, jr.formatName).format;
  if (!format.usable) return job;
  job.secondColumn = format.secondColumn;
  for (int s = 0; s < 6; ++s) {
    std::string h = format.items[168 + s * 10];
    if (h.size() >= 2 && h.front() == '"' && h.back() == '"') h = h.substr(1, h.size() - 2);
    job.sectionHeadings.push_back(h);
  }
  return job;
}

// What the control record says of the last billing run's invoices.
struct RunTexts {
  std::string invoiceDate;  // yymmdd
  std::string dateShown, secondAmountText, discountTerms;
};

RunTexts readRunTexts(const Program& p) {
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  RunTexts t;
  if (control.op(opOpen) != 0) return t;
  control.blank();
  if (control.op(opGetFirst) == 0) {
    namespace c = rec::control;
    std::string yy = control.get(c::lastInvoiceYear), mm = control.get(c::lastInvoiceMonth),
                dd = control.get(c::lastInvoiceDay);
    t.invoiceDate = yy + mm + dd;
    t.dateShown = dateShown(yy, mm, dd, p.monthFirstDates);
    t.secondAmountText = control.get(c::secondAmountText);
    t.discountTerms = control.get(c::discountTermsText).substr(0, 50);
  }
  control.op(opClose);
  return t;
}

// The receivable charges of each invoice, one per bill-to client of its jobs, from the
// archive the billing wrote: its working copy in a preview, where nothing was committed,
// the live archive otherwise. A charge counts only with this run's invoice date (an
// older one may hold the same number); when one is missing the invoice has none.
void readCharges(const Program& p, bool preview, const std::string& invoiceDate,
                 std::vector<Invoice>& invoices) {
  if (p.cb.arInstalled == 0) return;
  namespace ar = rec::archarg;
  KeyedFileRoutine archive{preview ? "ARCHNEW" : "ARCHARG", ar::layout};
  if (archive.op(opOpen) != 0) return;
  for (Invoice& inv : invoices) {
    std::vector<Charge> charges;
    std::vector<std::string> seen;
    bool complete = true;
    for (const Job& job : inv.jobs) {
      if (std::find(seen.begin(), seen.end(), job.billTo) != seen.end()) continue;
      seen.push_back(job.billTo);
      archive.blank();
      archive.set(ar::clientNo, job.billTo);
      archive.set(ar::invoiceNo, inv.number);
      std::string date;
      if (archive.op(opGetEqual) == 0)
        date = archive.get(ar::invoiceYear) + archive.get(ar::invoiceMonth) +
               archive.get(ar::invoiceDay);
      if (date.empty() || date != invoiceDate) {
        complete = false;
        break;
      }
      charges.push_back({archive.get(ar::chargeAmount), archive.get(ar::discountAmount),
                         dateShown(archive.get(ar::discountYear), archive.get(ar::discountMonth),
                                   archive.get(ar::discountDay), p.monthFirstDates)});
    }
    if (complete) inv.charges = charges;
  }
  archive.op(opClose);
}

// Every invoice of the detail file, in invoice-number order.
std::vector<Invoice> readInvoices(const Program& p) {
  KeyedFileRoutine detail{"PBINVDET", det::layout};
  KeyedFileRoutine job{"JOB", rec::job::layout, Guard::kNone, "*** Not in Job file ***",
                       &rec::job::jobDescription};
  KeyedFileRoutine client{"CLIENT", rec::client::layout, Guard::kNone, "*** Not in file ***",
                          &rec::client::clientName};
  std::vector<Invoice> invoices;
  if (detail.op(opOpen) != 0) return invoices;
  job.op(opOpen);
  client.op(opOpen);
  RunTexts run = readRunTexts(p);
  std::string company = p.cb.envText(130, 159);
  detail.blank();
  for (int st = detail.op(opGetFirst, kByInvoice); st == 0; st = detail.op(opGetNext, kByInvoice)) {
    std::string number = detail.get(det::invoiceNo);
    if (invoices.empty() || invoices.back().number != number) {
      Invoice inv;
      inv.number = number;
      inv.date = run.dateShown;
      inv.company = company;
      inv.secondAmountText = run.secondAmountText;
      inv.discountTerms = run.discountTerms;
      invoices.push_back(std::move(inv));
    }
    Invoice& inv = invoices.back();
    inv.preview |= detail.get(det::previewMark) == "Y";
    Line line = lineOf(detail, p.monthFirstDates);
    Job* target = nullptr;
    for (Job& j : inv.jobs)
      if (j.client == line.client && j.job == line.job) target = &j;
    if (!target) {
      JobRecord jr = job.isOpen() ? lookUpJob(job, line.client, line.job) : JobRecord{};
      if (inv.jobs.empty())
        inv.billTo = client.isOpen()
                         ? lookUpClient(client, jr.billTo.empty() ? line.client : jr.billTo)
                         : Address{};
      inv.jobs.push_back(jobLayout(p, line.client, line.job, jr));
      target = &inv.jobs.back();
    }
    if (line.type == "D") inv.discountTerms = line.description;  // as the billing wrote it
    target->lines.push_back(std::move(line));
  }
  for (Invoice& inv : invoices)
    std::stable_sort(inv.jobs.begin(), inv.jobs.end(), [](const Job& a, const Job& b) {
      return a.client + a.job < b.client + b.job;
    });
  detail.op(opClose);
  if (job.isOpen()) job.op(opClose);
  if (client.isOpen()) client.op(opClose);
  bool preview = false;
  for (const Invoice& inv : invoices) preview |= inv.preview;
  readCharges(p, preview, run.invoiceDate, invoices);
  return invoices;
}

// One invoice, its pages each after a form feed but the run's first.
void printInvoice(const Program& p, rt::PrinterDevice& printer, const Invoice& inv,
                  bool& firstPage) {
  for (const auto& page : invoicePages(inv)) {
    if (!firstPage) printer.print(p.cb.printerFormFeed);
    firstPage = false;
    for (const std::string& text : page) printer.printLine(text);
  }
}

void printInvoices(const Program& p, const std::vector<Invoice>& invoices) {
  showCentredNotice("Printing invoices");
  InvoicePdfs pdfs = InvoicePdfs::fromEnvironment();
  auto printer = rt::PrinterDevice::openPrinter(p.cb.dataPath);
  bool firstPage = true;
  for (const Invoice& inv : invoices) {
    std::string printed;  // the invoice's bytes of the stream, for its PDF
    if (pdfs.wanted()) printer->copyTo(&printed);
    printInvoice(p, *printer, inv, firstPage);
    printer->copyTo(nullptr);
    pdfs.write(inv.number, inv.preview, printed);
  }
  printer->close();
}

void clearUnprintedNote() {
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  if (control.op(opOpen) != 0) return;
  control.blank();
  if (control.op(opGetFirst) == 0) {
    control.set(rec::control::lastBillingText, "");
    control.op(opUpdate);
  }
  control.op(opClose);
}

std::string unprintedNote() {
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  if (control.op(opOpen) != 0) return {};
  control.blank();
  std::string note;
  if (control.op(opGetFirst) == 0) note = control.get(rec::control::lastBillingText);
  control.op(opClose);
  return note;
}

std::string numbersOf(const std::vector<Invoice>& invoices) {
  if (invoices.size() == 1) return "Invoice " + invoices.front().number;
  return "Invoices " + invoices.front().number + " to " + invoices.back().number;
}

// Why there is nothing to reprint (two lines), or nothing when the invoices may go.
std::vector<std::string> nothingToReprint(const Program& p, const std::vector<Invoice>& invoices) {
  if (invoices.empty())
    return {"There are no invoices to reprint.", fileExists(p.path("PBINVDET.DAT")) == 0
                                                     ? "The last billing run made none."
                                                     : "No billing run has made any yet."};
  for (const Invoice& inv : invoices)
    if (inv.preview)
      return {"There are no invoices to reprint: the last run was a print preview,",
              "and the invoices of the billing run before it are no longer kept."};
  // The billing master's working copy is there until the run's files are made live.
  if (fileExists(p.path("PBMASTN.DAT")) == 0)
    return {"There are no invoices to reprint: the last billing run did not finish,",
            "so its invoices were never billed.  Bill the clients again."};
  return {};
}

[[noreturn]] void backToMenu(Program& p) {
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

void tell(const std::vector<std::string>& lines) {
  drawTitleScreen();
  int row = 10;
  for (const std::string& line : lines) rt::messageLine(row++, "      " + line);
  rt::messageLine(row + 1, "      Press any key to return to the menu. ");
  waitKey();
}

// Invoices printed correctly already go again only when the operator says so.
bool printAgainAnyway(const std::vector<Invoice>& invoices) {
  drawTitleScreen();
  rt::messageLine(10, "      " + numbersOf(invoices) + " of the last billing run");
  rt::messageLine(11, "      have already been printed.");
  rt::Console::get().locate(13, 7);
  rt::Console::get().print("Print them again? ");
  return answerPrompt("YN", "N") == "Y";
}

// The menu's Reprint Invoices: the last billing run's invoices, when there are any and
// they were made live, through the same printing and question as after the run.
void reprint(Program& p) {
  std::vector<Invoice> invoices = readInvoices(p);
  std::vector<std::string> why = nothingToReprint(p, invoices);
  if (!why.empty()) {
    tell(why);
    backToMenu(p);
  }
  if (isBlank(unprintedNote()) && !printAgainAnyway(invoices)) backToMenu(p);
  printInvoices(p, invoices);
  while (!askCentredQuestion("Did the invoices print correctly?")) printInvoices(p, invoices);
  clearUnprintedNote();
  backToMenu(p);
}

}  // namespace

void run(Program& p) {
  if (p.cb.runProgram == kReprintEntry) reprint(p);
  std::vector<Invoice> invoices = readInvoices(p);
  bool preview = false;
  for (const Invoice& inv : invoices) preview |= inv.preview;
  if (!invoices.empty()) {
    printInvoices(p, invoices);
    while (!preview && !askCentredQuestion("Did the invoices print correctly?"))
      printInvoices(p, invoices);
    if (!preview) clearUnprintedNote();
  }
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

void abortToMenu(Program& p) {
  if (p.abortCount > 1) cannotRecover();
  closeAllFiles();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::formpr
