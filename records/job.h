// The job master record (JOB and its month-end copy PBEOMJOB, keyed by jobClientNo and jobNo):
// how a job is billed and its titles. Fields not used here are carried unchanged.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::job {

// clang-format off
#define KORAL_REC_JOB_FIELDS(F) \
  F(jobClientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number) \
  F(jobCode8, 8, 3) \
  F(jobDescription, 11, 44) \
  F(jobTitle, 55, 50) \
  F(jobText105, 105, 50) \
  F(jobText155, 155, 10) \
  F(jobText165, 165, 30) \
  F(billToClientNo, 195, 4, Number) \
  F(emptyCategoryFlag, 199, 1) \
  F(jobFlag200, 200, 1) \
  F(jobDate201, 201, 6) \
  F(jobFlag207, 207, 1) \
  F(jobDate208, 208, 6) \
  F(openedYear, 214, 2, Year) \
  F(openedMonth, 216, 2, Month) \
  F(openedDay, 218, 2, Day) \
  F(jobCode220, 220, 2) \
  F(jobCode222, 222, 2) \
  F(jobCode224, 224, 2) \
  F(jobBillingState, 226, 1) \
  F(jobCode227, 227, 2) \
  F(jobCode229, 229, 2) \
  F(jobCode231, 231, 2) \
  F(jobCode233, 233, 2) \
  F(jobCode235, 235, 2) \
  F(jobFlag237, 237, 1) \
  F(jobFlag238, 238, 1) \
  F(jobFlag239, 239, 1) \
  F(retainerFlag, 240, 1) \
  F(jobFlag241, 241, 1) \
  F(closeOutFlag, 242, 1) \
  F(noChargeJobFlag, 243, 1) \
  F(jobTaxFlags, 244, 18) \
  F(invoiceFormatName, 262, 8) \
  F(summaryInvoiceFlag, 270, 1) \
  F(timeDetailCode, 271, 1) \
  F(purchaseDetailCode, 272, 1) \
  F(costDetailCode, 273, 1) \
  F(jobText274, 274, 15) \
  F(jobFlag289, 289, 1) \
  F(jobFlag290, 290, 1) \
  F(jobFlag291, 291, 1)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_JOB_FIELDS)

inline constexpr int length = 292;
inline constexpr Layout layout{"JOB", length, fields};
static_assert(tiles(fields, 0, length));

}  // namespace koral::rec::job
