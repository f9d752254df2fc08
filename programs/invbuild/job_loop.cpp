// Job selection: the approved-jobs list or every job, the job check with the invoice
// number of the job, and the walk over a job's master records in key order.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"
#include "programs/invbuild/line_rules.h"

namespace koral::invbuild {

namespace {

// The invoice number of the job: a number already used moves on, unless this job and the
// last invoiced one belong to one client with combined invoices.
void settleInvoiceNumber(Build& b) {
  InvoiceNumbering& n = b.numbering;
  if (n.used) {
    // Both conditions are needed: the last invoiced job must have been combined and must have had
    // the same client. The current job then keeps its number and the discount date that goes with
    // it.
    bool shared = n.previousCombined && n.previousClient == b.job.clientNo;
    if (!shared) {
      n.current = nextInvoiceNumber(n.current);
      // The new number stays free until billOneJob finds that the job produced lines, so a job
      // without lines does not use one up.
      n.used = false;
      n.discountDate = b.run.defaultDiscountDate;
    }
  }
  n.previousJobInvoiced = false;
}

// Needs the job record and its client record current in their buffers, as checkJob leaves them.
void readJobValues(Build& b) {
  using namespace rec::job;
  const KeyedFileRoutine& j = b.files->job;
  const KeyedFileRoutine& c = b.files->client;
  JobValues& v = b.job;
  // Starting from a fresh value keeps anything of the previous job, such as its format, from
  // carrying over.
  v = JobValues{};
  v.clientNo = j.get(jobClientNo);
  v.jobNo = j.get(jobNo);
  v.description = j.get(jobDescription);
  v.state = j.get(jobBillingState);
  v.finalBilling = v.state == "F";
  std::string billTo = j.get(billToClientNo);
  // A bill-to number that is blank or zero means the job's own client is billed.
  v.billToClient = val(billTo) != 0 ? billTo : v.clientNo;
  v.emptyCategoryLines = j.get(emptyCategoryFlag) == "Y";
  // Final billing, state "F", counts as processed for both close-out and no-charge, whatever the
  // two flags hold.
  v.closeOutProcessed = j.get(closeOutFlag) == "B" || v.finalBilling;
  v.noChargeProcessed = j.get(noChargeJobFlag) == "B" || v.finalBilling;
  v.jobTaxFlags = j.get(jobTaxFlags);
  v.summaryInvoice = j.get(summaryInvoiceFlag) == "Y";
  auto oneOf = [](const std::string& code, const char* codes) {
    // The length test matters because find reports a match at position 0 for an empty string.
    return code.size() == 1 && code != " " && std::string(codes).find(code) != std::string::npos;
  };
  v.timeLines = oneOf(j.get(timeDetailCode), "HIJKL");
  v.purchaseLines = oneOf(j.get(purchaseDetailCode), "BCS");
  v.costLines = oneOf(j.get(costDetailCode), "BCE");
  v.clientTaxFlags = c.get(rec::client::clientTaxFlags);
  v.clientNoCharge = c.get(rec::client::noChargeFlag);
  v.clientSecondAmount = c.get(rec::client::secondAmountFlag);
  v.clientCombined = c.get(rec::client::combinedInvoiceFlag);
}

// Client exists, state "B", "F" or "S", invoice number settled, and master records exist.
bool checkJob(Build& b) {
  Files& f = *b.files;
  f.client.blank();
  f.client.set(rec::client::clientNo, f.job.get(rec::job::jobClientNo));
  if (f.client.op(opGetEqual) != 0) return false;
  std::string state = f.job.get(rec::job::jobBillingState);
  if (state != "B" && state != "F" && state != "S") return false;
  // The job values come first, since the invoice number and the master key below are both taken
  // from b.job.
  readJobValues(b);
  settleInvoiceNumber(b);
  f.master.blank();
  f.master.set(rec::pbmaster::clientNo, b.job.clientNo);
  f.master.set(rec::pbmaster::jobNo, b.job.jobNo);
  // With the rest of the key blank, this search stops at the job's first master record, or at a
  // later job's when there is none; hence the comparison that follows. A match stays current for
  // walkJob to start on.
  if (f.master.op(opGetGreaterOrEqual) != 0) return false;
  return f.master.get(rec::pbmaster::clientNo) == b.job.clientNo &&
         f.master.get(rec::pbmaster::jobNo) == b.job.jobNo;
}

void billOneJob(Build& b) {
  if (!checkJob(b)) return;
  // The gate is asked before the format is read and the totals are cleared, so a skipped job
  // changes neither.
  AdvanceGate gate = b.advances->gateJob(b);
  if (gate == AdvanceGate::kSkipJob) return;
  b.job.advanceDue = gate == AdvanceGate::kAdvanceDue;
  b.job.format = readInvoiceFormat(b);
  showJobOnScreen(b, b.job.clientNo, b.job.jobNo);
  b.jobTotals = JobTotals{};
  walkJob(b);
  // Only a job that produced lines uses up the number. Its client and combined flag are remembered
  // here, so settleInvoiceNumber can tell whether the next job shares the invoice.
  if (b.jobTotals.hasLines) {
    b.invoicesMade = true;
    b.numbering.used = true;
    b.numbering.previousJobInvoiced = true;
    b.numbering.previousClient = b.job.clientNo;
    b.numbering.previousCombined = b.job.clientCombined == "Y";
  }
}

void billApprovedJobs(Build& b) {
  Files& f = *b.files;
  int s = f.okJobs.op(opGetFirst);
  if (s != 0) raiseError(90, "the approved-jobs list is empty");
  for (; s == 0; s = f.okJobs.op(opGetNext)) {
    std::string position;
    // The list position is saved before billing and restored afterwards, so that opGetNext goes on
    // from this entry whatever record the billing left current.
    f.okJobs.op(opGetPosition);
    position = f.okJobs.keyBuffer;
    f.job.blank();
    f.job.set(rec::job::jobClientNo, f.okJobs.get(rec::pbokjobs::clientNo));
    f.job.set(rec::job::jobNo, f.okJobs.get(rec::pbokjobs::jobNo));
    // A listed job that is not in the job file is passed over, and the loop goes on with the next
    // entry.
    if (f.job.op(opGetEqual) == 0) billOneJob(b);
    f.okJobs.keyBuffer = position;
    f.okJobs.op(opGetDirect);
  }
}

void billAllJobs(Build& b) {
  KeyedFileRoutine& j = b.files->job;
  int s = j.op(opGetFirst);
  if (s != 0) raiseError(90, "the job file is empty");
  for (; s == 0; s = j.op(opGetNext)) {
    // As with the approved list, the walk returns to this job after billing before it reads on.
    j.op(opGetPosition);
    std::string position = j.keyBuffer;
    billOneJob(b);
    j.keyBuffer = position;
    j.op(opGetDirect);
  }
}

}  // namespace

void billJobs(Build& b) {
  if (b.run.allJobs)
    billAllJobs(b);
  else
    billApprovedJobs(b);
}

void walkJob(Build& b) {
  KeyedFileRoutine& m = b.files->master;
  // checkJob left the job's first record current.
  b.categoryOpen = false;
  for (;;) {
    // The position of the record after this one is fetched before the entry is processed.
    // Processing may delete the current record, and reading on from a deleted record would be
    // unreliable.
    m.op(opGetPosition);
    std::string current = m.keyBuffer;
    std::string category = m.get(rec::pbmaster::categoryCode);
    // The job ends at the end of the file or at the first record of another client or job.
    bool last = m.op(opGetNext) != 0 || m.get(rec::pbmaster::clientNo) != b.job.clientNo ||
                m.get(rec::pbmaster::jobNo) != b.job.jobNo;
    std::string next;
    if (!last) {
      m.op(opGetPosition);
      next = m.keyBuffer;
    }
    // A new code closes the open category before the next one is looked up, so each category's
    // totals end with its own last entry.
    if (b.categoryOpen && category != b.category.code) closeCategory(b);
    if (!b.categoryOpen) lookUpCategory(b, category);
    // The look-ahead moved the file on, so the entry is read again; the rule, the delete and the
    // update all work on the current record.
    m.keyBuffer = current;
    if (m.op(opGetDirect) != 0) raiseError(90, "master entry not found again");
    bool deleteRecord = false;
    bool rewrite = applyEntryRule(b, deleteRecord);
    // A preview run applies the rules but leaves the master file as it was. Otherwise a delete
    // takes precedence over a rewrite.
    if (!b.run.previewRun) {
      if (deleteRecord)
        m.op(opDelete);
      else if (rewrite)
        m.op(opUpdate);
    }
    if (last) break;
    m.keyBuffer = next;
    if (m.op(opGetDirect) != 0) raiseError(98, "next master entry not found again");
  }
  // No later record closes the last category, so it is closed here, before closeJob uses the job's
  // totals.
  if (b.categoryOpen) closeCategory(b);
  closeJob(b);
}

}  // namespace koral::invbuild
