// koral demo: the sample agency made in a data directory, then the main job through
// the real programs and chains, headless, one printer file per run: a print preview,
// the billing run, the month-end close and a mid-month run. Each printer file is also
// written as PDF beside it, and FORMPR writes every invoice as a PDF of its own.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "runtime/file_replace.h"
#include "runtime/pdf/print_pdf.h"
#include "tools/koral/agency/menu_runs.h"
#include "tools/koral/agency/sample.h"
#include "tools/koral/block_edit.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"
#include "tools/koral/demo_figures.h"
#include "tools/koral/handover.h"

namespace koral::tool {

namespace {

// One run of the demonstration: a menu run and the files it prints and shows to.
struct DemoRun {
  const agency::MenuRun& menu;
  const char* printerFile;
  const char* screenFile;
};

const DemoRun kRuns[] = {
    {agency::kPreviewRun, "PRINT-1-PREVIEW.TXT", "SCREENS-1-PREVIEW.TXT"},
    {agency::kBillingRun, "PRINT-2-BILLING.TXT", "SCREENS-2-BILLING.TXT"},
    {agency::kMonthEndRun, "PRINT-3-MONTH-END.TXT", "SCREENS-3-MONTH-END.TXT"},
    {agency::kMidMonthRun, "PRINT-4-MID-MONTH.TXT", "SCREENS-4-MID-MONTH.TXT"},
};

// The runs that make invoices: the preview and the billing run.
bool makesInvoices(const agency::MenuRun& run) { return std::string(run.program) == "INVSETUP"; }

std::string newDemoDirectory() {
  char pattern[] = "/tmp/koral-demo-XXXXXX";
  return ::mkdtemp(pattern) ? std::string(pattern) : std::string();
}

CommonBlock menuBlock(const std::string& dir, const agency::MenuRun& run) {
  CommonBlock b = menuCommonBlock(dir);
  b.chainStep = "MENU";
  b.runTitle = run.title;
  b.runProgram = run.program;
  b.nextProgram = run.program;
  b.runStatus = run.status;
  b.setEnvCode(160, 0);
  b.setEnvCode(300, 1);
  b.setEnvCode(301, run.option);
  std::string company = "Koral Sample Agency";
  company.resize(30, ' ');
  std::string error;
  setEnvText(b, "130=" + company, error);
  return b;
}

std::string joined(const std::vector<std::string>& names, const char* none) {
  if (names.empty()) return none;
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

std::string invoiceRange(const std::set<std::string>& numbers) {
  if (numbers.empty()) return "";
  return numbers.size() == 1 ? " (" + *numbers.begin() + ")"
                             : " (" + *numbers.begin() + "-" + *numbers.rbegin() + ")";
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The programs of the run that are not in the program directory.
std::vector<std::string> missingPrograms(const agency::MenuRun& run) {
  std::vector<std::string> missing;
  for (const auto& name : words(run.chain))
    if (!pathExists(programDirectory() + "/" + name) &&
        std::find(missing.begin(), missing.end(), name) == missing.end())
      missing.push_back(name);
  return missing;
}

// The chain that ran is the expected one, optionally ending at the menu.
bool wentThrough(const std::vector<std::string>& ran, const agency::MenuRun& run) {
  std::vector<std::string> expected = words(run.chain);
  std::vector<std::string> got = ran;
  if (!got.empty() && got.back() == "KORMENU") got.pop_back();
  return got == expected;
}

std::string outcome(int status) {
  if (status == 0) return "ended";
  if (status == 3) return "FAILED: a program waited for a key the script does not have";
  if (status > 128)
    return "FAILED: a program was stopped by signal " + std::to_string(status - 128);
  return "FAILED: exit status " + std::to_string(status);
}

// The printer file of a run beside it as PDF (".TXT" made ".pdf"); pageStarts gets the
// printer-file line each page starts on. A run that printed nothing has no PDF.
bool writeRunPdf(const std::string& dir, const DemoRun& run, std::string& pdfName,
                 std::vector<int>& pageStarts, std::string& error) {
  std::string stream;
  pdfName.clear();
  if (!pathExists(dirPrefix(dir) + run.printerFile)) return true;
  if (!readWholeFile(dirPrefix(dir) + run.printerFile, stream, error)) return false;
  if (rt::pdf::printedPages(stream).empty()) return true;
  std::string name = run.printerFile;
  name = name.substr(0, name.rfind('.')) + ".pdf";
  rt::pdf::PdfSettings settings;
  settings.title = run.printerFile;
  std::string pdf;
  if (!rt::pdf::defaultPaper(settings.paper, error) ||
      !rt::pdf::streamToPdf(stream, settings, pdf, error, &pageStarts) ||
      !rt::replaceFileContents(dirPrefix(dir) + name, pdf, error))
    return false;
  pdfName = name;
  return true;
}

// The page of the PDF that a printer-file line is on.
int pageOfLine(const std::vector<int>& pageStarts, int line) {
  int page = 1;
  for (size_t p = 0; p < pageStarts.size(); ++p)
    if (pageStarts[p] <= line) page = static_cast<int>(p) + 1;
  return page;
}

// The invoice PDFs FORMPR wrote in the data directory, as "first to last (n files)".
std::string invoicePdfs(const std::string& dir, const std::set<std::string>& numbers,
                        bool preview) {
  std::vector<std::string> names;
  for (const std::string& n : numbers) {
    std::string name = std::string(preview ? "PREVIEW-" : "INVOICE-") + n + ".pdf";
    if (pathExists(dirPrefix(dir) + name)) names.push_back(name);
  }
  if (names.empty()) return "none";
  if (names.size() == 1) return names.front();
  return names.front() + " to " + names.back() + " (" + std::to_string(names.size()) + " files)";
}

// Runs one menu option to its end; false when it did not end normally.
bool runOne(const std::string& dir, int number, const DemoRun& run, std::string& printed) {
  std::string printer = dirPrefix(dir) + run.printerFile;
  ::setenv("KORAL_PRINTER", printer.c_str(), 1);
  ::setenv("KORAL_CLOCK", run.menu.clock, 1);
  ::setenv("KORAL_INVOICE_PDF", dir.c_str(), 1);
  std::string period = billingPeriod(dir);
  Invoices archived = archiveInvoices(dir);
  auto before = fileFingerprints(dir);
  std::cout << "[" << number << "] " << run.menu.label << ": ";
  if (auto missing = missingPrograms(run.menu); !missing.empty()) {
    std::cout << "FAILED: missing program " << joined(missing, "") << " in " << programDirectory()
              << '\n';
    return false;
  }
  Handover h;
  std::string error;
  int status = h.run(menuBlock(dir, run.menu), "VORROPTS",
                     Handover::Child{true, run.menu.keys, dirPrefix(dir) + run.screenFile}, error);
  if (status < 0) {
    std::cout << "FAILED: " << error << '\n';
    return false;
  }
  std::vector<std::string> ran = h.chain();
  bool complete = status == 0 && wentThrough(ran, run.menu);
  std::cout << "chain " << joined(ran, "(none)") << " - "
            << (status == 0 && !complete
                    ? "FAILED: not the chain of this run (see " + std::string(run.screenFile) + ")"
                    : outcome(status))
            << '\n';
  if (makesInvoices(run.menu)) {
    Invoices now = archiveInvoices(dir);
    std::set<std::string> made;
    for (const auto& n : now.numbers)
      if (!archived.numbers.count(n)) made.insert(n);
    bool preview = std::string(run.menu.status) == "5";
    if (preview) {
      made = detailInvoices(dir);
      std::cout << "    invoices previewed: " << made.size() << invoiceRange(made) << '\n';
    } else {
      std::cout << "    invoices made: " << made.size() << invoiceRange(made) << ", total billed "
                << centsText(now.totalCents - archived.totalCents) << '\n';
      auto unbalanced = unbalancedJournal(dir, "PBGLJRL");
      std::cout << "    journal: "
                << (unbalanced.empty() ? "debits equal credits for every client, job and invoice"
                                       : std::to_string(unbalanced.size()) + " invoices UNBALANCED")
                << '\n';
      for (const auto& [key, cents] : unbalanced)
        std::cout << "      " << key << " off by " << centsText(cents) << '\n';
    }
    std::cout << "    invoices as PDF: " << invoicePdfs(dir, made, preview) << '\n';
  }
  std::cout << "    live files changed: "
            << joined(changedFiles(before, fileFingerprints(dir)), "none") << '\n';
  std::cout << "    period " << period << " -> " << billingPeriod(dir) << '\n';
  std::string pdfName;
  std::vector<int> pageStarts;
  if (!writeRunPdf(dir, run, pdfName, pageStarts, error)) {
    std::cout << "    PDF of " << run.printerFile << ": FAILED: " << error << '\n';
    complete = false;
  }
  for (const auto& r : printedReports(printer)) {
    std::string what = r.title == "INVOICES" ? std::to_string(r.count) + " invoices" : r.title;
    printed += "    " + std::string(run.menu.label) + ": " + what + " - " + run.printerFile +
               " line " + std::to_string(r.line);
    if (!pdfName.empty())
      printed += ", " + pdfName + " page " + std::to_string(pageOfLine(pageStarts, r.line));
    printed += '\n';
  }
  return complete;
}

// A program that loops without waiting for a key is stopped after a minute of work.
void limitProcessorTime() {
  rlimit limit{60, 65};
  ::setrlimit(RLIMIT_CPU, &limit);
}

}  // namespace

int demoCommand(const std::string& dir, int runs) {
  std::string target = dir.empty() ? newDemoDirectory() : dir;
  if (target.empty()) {
    complain("demo: cannot make a data directory under /tmp");
    return 1;
  }
  std::cout << "sample agency in " << target << '\n';
  if (int status = initCommand(target)) return status;
  std::string error;
  if (!agency::writeAgency(target, agency::sampleAgency(), error)) {
    complain("demo: " + error);
    return 1;
  }
  limitProcessorTime();
  std::string printed;
  int number = 0;
  bool ok = true;
  for (const DemoRun& run : kRuns) {
    if (runs >= 0 && number == runs) break;
    if (!runOne(target, ++number, run, printed)) {
      ok = false;
      std::cout << "    the demonstration stops here; the data directory is kept as it is\n";
      break;
    }
  }
  std::cout << "printed (in " << target << "):\n" << (printed.empty() ? "    nothing\n" : printed);
  if (number > 0) std::cout << "screens shown: " << target << "/SCREENS-*.TXT\n";
  std::cout << "data directory: " << target << "   (koral menu " << target << ")\n";
  return ok ? 0 : 1;
}

}  // namespace koral::tool
