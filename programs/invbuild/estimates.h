// Where estimates, advances and invoice formats plug into the build. Until they are
// built, the defaults here hold: no format (lines sorted by category code, no second-
// amount column, fixed print codes), estimate entries and "A" entries left as they are,
// and every job billed without advance gating.
#pragma once

#include <string>

namespace koral::invbuild {

// What the build reads from a job's invoice format file.
struct InvoiceFormat {
  bool present = false;       // a usable format file was read
  char sortLetter = 'N';      // "A" name, "N" code, "D" date, 0 = empty sort keys
  bool secondColumn = false;  // second amounts in their own column
};

struct Build;

// The estimate work list of the category being billed. The build asks it about every
// estimate entry and every entry to be applied; the default declines, so such entries
// are left in the master untouched.
class EstimateList {
 public:
  virtual ~EstimateList() = default;
  // An estimate entry ("Q") met in the walk, in f.rec of the master; true when taken.
  virtual bool takeEstimate(Build&) { return false; }
  // An actual entry with status "A"; true when applied.
  virtual bool applyActual(Build&) { return false; }
  // Category close: write back what the list holds (final-billing write-offs included).
  virtual void finishCategory(Build&) {}
};

// How advance billing gates a job.
enum class AdvanceGate { kBillNormally, kSkipJob, kAdvanceDue };

class AdvanceBilling {
 public:
  virtual ~AdvanceBilling() = default;
  virtual AdvanceGate gateJob(Build&) { return AdvanceGate::kBillNormally; }
  // A type 5 entry met in the walk; true when it asked for the record to change.
  virtual bool billAdvance(Build&) { return false; }
  // Job close: the amount applied now (0 without advances) and the deduction line.
  virtual double applyAtJobClose(Build&) { return 0; }
  virtual void writeDeduction(Build&) {}
};

// Reads the job's invoice format; the default is no format.
InvoiceFormat readInvoiceFormat(Build&);

}  // namespace koral::invbuild
