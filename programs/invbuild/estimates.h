// Where estimates, advances and invoice formats plug into the build. The base classes
// here do nothing: estimate entries and "A" entries are left as they are and every job
// is billed without advance gating. The build installs the real ones (makeEstimateList,
// makeAdvanceBilling) when it opens its files.
#pragma once

#include <memory>
#include <string>

#include "common/invoiceformat.h"

namespace koral::invbuild {

// What the build reads from a job's invoice format file.
struct InvoiceFormat {
  bool present = false;       // a usable format file was read
  char sortLetter = 'N';      // "A" name, "N" code, "D" date, 0 = empty sort keys
  bool secondColumn = false;  // second amounts in their own column
  koral::InvoiceFormat file;  // sections for the print codes
};

struct Build;

// The estimate work list of the category being billed. The build asks it about every
// estimate entry and every entry to be applied; the default declines, so such entries
// are left in the master untouched.
class EstimateList {
 public:
  virtual ~EstimateList() = default;
  // An estimate entry ("Q") with status "D" met in the walk, current in the master; true
  // when it was taken out of the master into the list.
  virtual bool takeEstimate(Build&) { return false; }
  // An estimate entry just billed (marked "D"), current in the master; true when it was
  // taken out of the master into the list (merged with one already there or appended).
  virtual bool takeBilledEstimate(Build&) { return false; }
  // An actual entry with status "A"; true when applied (and marked).
  virtual bool applyActual(Build&) { return false; }
  // Category close: write back what the list holds (final-billing write-offs included).
  virtual void finishCategory(Build&) {}
  // End of the run: the spill file is removed.
  virtual void close() {}
};

// How advance billing gates a job.
enum class AdvanceGate { kBillNormally, kSkipJob, kAdvanceDue };

class AdvanceBilling {
 public:
  virtual ~AdvanceBilling() = default;
  virtual AdvanceGate gateJob(Build&) { return AdvanceGate::kBillNormally; }
  // A type 5 entry met in the walk, current in the master; true when it asked for the
  // record to change (the real one takes it out of the master itself).
  virtual bool billAdvance(Build&) { return false; }
  // Job close: what the job total and the archive charge take off the job's charges for
  // advances (the amount applied now less the advance billed in this job; 0 without).
  virtual double applyAtJobClose(Build&) { return 0; }
  // The deduction line and its postings (after the job total line).
  virtual void writeDeduction(Build&) {}
  // Advance credits the archive charge also takes off.
  virtual double archiveCredits() const { return 0; }
  // End of every job: the job's merged advance entry is written back to the master.
  virtual void finishJob(Build&) {}
};

// Reads the job's invoice format (defaults for a missing, refused or damaged file).
InvoiceFormat readInvoiceFormat(Build&);

std::unique_ptr<EstimateList> makeEstimateList(Build&);
std::unique_ptr<AdvanceBilling> makeAdvanceBilling();

}  // namespace koral::invbuild
