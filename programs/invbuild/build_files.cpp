// Opening the build's files in their order, creating the invoice detail and billing
// list empty, reading the start values of KOPARM and PBCONTRL, and closing everything.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"
#include "runtime/keyed_engine.h"
#include "runtime/record_manager.h"
#include "runtime/rtm.h"

namespace koral::invbuild {

// A fresh working copy of APXREF for the run (any copy left by an earlier run goes).
static void copyPayablesReference(Build& b) {
  if (!guardOpen(Guard::kAp)) return;
  std::string error;
  if (int status = rt::KeyedFile::copyPair(b.p.path("APXREF"), b.p.path("APXREFN"), error,
                                           rt::KeyedFile::Copy::kWorkingCopy))
    raisePairError("APXREF", status, 53, "APXREF cannot be copied: " + error);
}

void openFiles(Build& b) {
  Files& f = *b.files;
  rt::messageLine(12, "Opening Files");
  raiseFileLimit();
  // The working copies are live only once the commit renames them into place; a
  // preview's never are, so they are not synced. The invoice lines are read in place
  // by the printing and the reprint: they are always synced.
  const bool scratch = b.run.previewRun;
  for (KeyedFileRoutine* r : {&f.glSummary, &f.master, &f.journal, &f.apxref, &f.archive})
    r->holdWrites(scratch);
  f.detail.holdWrites();
  f.profit.holdWrites(scratch);
  for (KeyedFileRoutine* r : {&f.client, &f.job, &f.glSummary, &f.master, &f.journal, &f.control,
                              &f.billcat, &f.koparm, &f.pbtax}) {
    if (r->op(opOpen) != 0) raiseError(53, r->name() + " cannot be opened");
  }
  readTables(b);
  copyPayablesReference(b);
  if (f.apxref.op(opOpen) != 0) raiseError(53, "APXREFN cannot be opened");
  if (!b.run.allJobs && f.okJobs.op(opOpen) != 0) raiseError(90, "no approved-jobs list");
  if (f.archive.op(opOpen) != 0) raiseError(53, "ARCHNEW cannot be opened");
  if (f.profit.op(opOpen) != 0) raiseError(53, "PRPOSTN.DAT cannot be opened");
  if (f.koidx.op(opOpen) != 0) raiseError(244, "KOIDX cannot be opened");
  b.estimates = makeEstimateList(b);
  b.advances = makeAdvanceBilling();
  createFromDefinition(f.koidx, f.detail);
  createFromDefinition(f.koidx, f.billList);
  f.koidx.op(opClose);
}

void readStartValues(Build& b) {
  Files& f = *b.files;
  f.koparm.blank();
  f.koparm.op(opGetFirst);
  b.numbering.current = static_cast<long>(val(f.koparm.get(rec::koparm::nextInvoiceNo)));
  b.numbering.discountDate = b.run.defaultDiscountDate;
  f.control.blank();
  f.control.op(opGetFirst);
  using namespace rec::control;
  auto g = [&](const rec::Field& field) { return f.control.get(field); };
  ControlValues& c = b.ctl;
  c.timeLow = g(timeCategoryLow);
  c.timeHigh = g(timeCategoryHigh);
  c.costOnlyLow = g(costOnlyCategoryLow);
  c.costOnlyHigh = g(costOnlyCategoryHigh);
  c.secondLow = g(secondCategoryLow);
  c.secondHigh = g(secondCategoryHigh);
  c.thirdLow = g(thirdCategoryLow);
  c.thirdHigh = g(thirdCategoryHigh);
  c.advanceCategory = g(advanceCategory);
  c.discountTerms = g(discountTermsText).substr(0, 50);
  c.secondAmountText = g(secondAmountText);
  c.receivable = g(receivableAccount);
  c.estimateAccount = g(estimateAccount);
  c.costCloseOut = g(costCloseOutAccount);
  c.purchaseCloseOut = g(purchaseCloseOutAccount);
  c.writeOff = g(writeOffAccount);
  c.costCloseOutCode = g(costCloseOutCode);
  c.purchaseCloseOutCode = g(purchaseCloseOutCode);
  c.writeOffCode = g(writeOffCode);
  c.entryCounter = static_cast<int>(val(g(entryCounter)));
  applyControlPeriod(b.run, fullPeriodNumber(g(periodYear), g(periodMonth)));
}

void closeFiles(Build& b) {
  Files& f = *b.files;
  f.heldSummary.writeBack();
  f.heldJournal.writeBack();
  rt::startWritingOut();
  for (KeyedFileRoutine* r :
       {&f.client, &f.job, &f.glSummary, &f.master, &f.journal, &f.control, &f.billcat, &f.koparm,
        &f.pbtax, &f.apxref, &f.okJobs, &f.archive, &f.detail, &f.billList, &f.koidx}) {
    if (r->isOpen()) r->op(opClose);
  }
  if (f.profit.isOpen()) f.profit.op(opClose);
  b.estimates->close();
}

bool inRange(const std::string& code, const std::string& low, const std::string& high) {
  if (isBlank(low) && isBlank(high)) return false;
  double c = val(code);
  return c >= val(low) && c <= val(high);
}

std::string Build::jobInvoiceText() const { return invoiceNumberText(numbering.current); }

}  // namespace koral::invbuild
