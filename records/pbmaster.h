// The billing master record (PBMASTER, its working copy PBMASTN and month-end copy PBEOMMAS):
// a common header (bytes 0-29) and trailer (163-184) around a 133-byte body whose layout
// recordType selects. Each body namespace holds its fields, its full record and its layout;
// types "7" and unknown types have the one-field generic body.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::pbmaster {

// clang-format off
#define KORAL_REC_PBMASTER_HEADER(F) \
  F(clientNo, 0, 4, Number) \
  F(jobNo, 4, 4, Number) \
  F(categoryCode, 8, 3, Number) \
  F(recordType, 11, 1) \
  F(entryNo, 12, 5, Number) \
  F(quoteFlag, 17, 1) \
  F(changedYear, 18, 2, Year) \
  F(changedMonth, 20, 2, Month) \
  F(changedDay, 22, 2, Day) \
  F(changedHour, 24, 2, Hour) \
  F(changedMinute, 26, 2, Minute) \
  F(billingStatus, 28, 1) \
  F(summaryMark, 29, 1)
#define KORAL_REC_PBMASTER_TRAILER(F) \
  F(earlyPeriodFlag, 163, 1) \
  F(invoiceNo, 164, 5, Number) \
  F(postYear, 169, 2, Year) \
  F(postMonth, 171, 2, Month) \
  F(priorStatus, 173, 1) \
  F(filler174, 174, 1) \
  F(filler175, 175, 1) \
  F(filler176, 176, 9)
#define KORAL_REC_PBMASTER_FIELDS(F) KORAL_REC_PBMASTER_HEADER(F) KORAL_REC_PBMASTER_TRAILER(F)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_PBMASTER_FIELDS)

inline constexpr int length = 185;
inline constexpr int bodyOffset = 30;
inline constexpr int bodyEnd = 163;
// The fields every record has: header and trailer.
inline constexpr Layout layout{"PBMASTER", length, fields};
inline constexpr Field header[] = {KORAL_REC_PBMASTER_HEADER(KORAL_FIELD_REF)};
inline constexpr Field trailer[] = {KORAL_REC_PBMASTER_TRAILER(KORAL_FIELD_REF)};
static_assert(tiles(header, 0, bodyOffset));
static_assert(tiles(trailer, bodyEnd, length));

// Declares, inside a body namespace, the body fields, the full record (header, body, trailer)
// and its layout.
#define KORAL_REC_PBMASTER_VARIANT(BODY)                                                   \
  KORAL_FIELDS(fields, BODY)                                                               \
  inline constexpr ::koral::rec::Field record[] = {KORAL_REC_PBMASTER_HEADER(              \
      KORAL_FIELD_REF) BODY(KORAL_FIELD_REF) KORAL_REC_PBMASTER_TRAILER(KORAL_FIELD_REF)}; \
  inline constexpr ::koral::rec::Layout layout{"PBMASTER", length, record};                \
  static_assert(tiles(fields, bodyOffset, bodyEnd));                                       \
  static_assert(tiles(record, 0, length));

// Type "7" and unknown types: the body as one text.
namespace other {
// clang-format off
#define KORAL_REC_PBMASTER_OTHER(F) F(body, 30, 133)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_OTHER)
}  // namespace other

// Type "1", time entry.
namespace time {
// clang-format off
#define KORAL_REC_PBMASTER_TIME(F) \
  F(entryYear, 30, 2, Year) \
  F(entryMonth, 32, 2, Month) \
  F(entryDay, 34, 2, Day) \
  F(employeeNo, 36, 3, Number) \
  F(description, 39, 50) \
  F(hours, 89, 6, EnteredAmount) \
  F(postingCode, 95, 3) \
  F(filler98, 98, 1) \
  F(cost, 99, 9, Amount) \
  F(amount, 108, 8, Amount) \
  F(filler116, 116, 2) \
  F(filler118, 118, 1) \
  F(incomeAccount, 119, 7) \
  F(filler126, 126, 4) \
  F(filler130, 130, 4) \
  F(filler134, 134, 3) \
  F(filler137, 137, 26)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_TIME)
// A time estimate entry as the estimate work list reads it.
inline constexpr Field appliedHours{"appliedHours", 39, 6};
inline constexpr Field appliedAmount{"appliedAmount", 45, 8};
inline constexpr Field timeEstimate[] = {appliedHours, appliedAmount};
static_assert(within(timeEstimate, bodyOffset, bodyEnd));
}  // namespace time

// The part types "2" and "3" share: an entry with a vendor reference (bytes 30-129).
// clang-format off
#define KORAL_REC_PBMASTER_VENDOR_ENTRY(F) \
  F(entryYear, 30, 2, Year) \
  F(entryMonth, 32, 2, Month) \
  F(entryDay, 34, 2, Day) \
  F(estimateRef, 36, 5) \
  F(vendorNo, 41, 4, Number) \
  F(vendorInvoiceNo, 45, 10) \
  F(description, 55, 50) \
  F(amount, 105, 9, Amount) \
  F(postingCode, 114, 3) \
  F(periodYear, 117, 2, Year) \
  F(periodMonth, 119, 2, Month) \
  F(incomeAccount, 121, 7) \
  F(filler128, 128, 2)
// clang-format on

// Type "2", cost entry with a vendor reference.
namespace cost {
// clang-format off
#define KORAL_REC_PBMASTER_COST(F) \
  KORAL_REC_PBMASTER_VENDOR_ENTRY(F) \
  F(filler130, 130, 3) \
  F(filler133, 133, 30)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_COST)
// A cost estimate entry as the estimate work list reads it.
inline constexpr Field appliedAmount{"appliedAmount", 55, 9};
inline constexpr Field costEstimate[] = {appliedAmount};
static_assert(within(costEstimate, bodyOffset, bodyEnd));
}  // namespace cost

// Type "3", purchase entry with a second amount and payment terms.
namespace purchase {
// clang-format off
#define KORAL_REC_PBMASTER_PURCHASE(F) \
  KORAL_REC_PBMASTER_VENDOR_ENTRY(F) \
  F(discountPercent, 130, 5, Amount) \
  F(amount2, 135, 9, Amount) \
  F(postingCode2, 144, 3) \
  F(incomeAccount2, 147, 7) \
  F(discountYear, 154, 2, Year) \
  F(discountMonth, 156, 2, Month) \
  F(discountDay, 158, 2, Day) \
  F(discountDays, 160, 3, Count)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_PURCHASE)
// A purchase estimate entry as the estimate work list reads it.
inline constexpr Field appliedAmount{"appliedAmount", 55, 9};
inline constexpr Field appliedAmount2{"appliedAmount2", 64, 9};
inline constexpr Field purchaseEstimate[] = {appliedAmount, appliedAmount2};
static_assert(within(purchaseEstimate, bodyOffset, bodyEnd));
}  // namespace purchase

// Type "4", retainer.
namespace retainer {
// clang-format off
#define KORAL_REC_PBMASTER_RETAINER(F) \
  F(filler30, 30, 6) \
  F(description, 36, 50) \
  F(amount, 86, 9, Amount) \
  F(fromYear, 95, 4, FullYear) \
  F(fromMonth, 99, 2, Month) \
  F(toYear, 101, 4, FullYear) \
  F(toMonth, 105, 2, Month) \
  F(billedFlag, 107, 1) \
  F(incomeAccount, 108, 7) \
  F(filler115, 115, 48)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_RETAINER)
}  // namespace retainer

// Type "5", advance billing.
namespace advance {
// clang-format off
#define KORAL_REC_PBMASTER_ADVANCE(F) \
  F(entryYear, 30, 2, Year) \
  F(entryMonth, 32, 2, Month) \
  F(entryDay, 34, 2, Day) \
  F(description, 36, 50) \
  F(amount, 86, 9, Amount) \
  F(advanceBilled, 95, 1) \
  F(appliedAmount, 96, 9, Amount) \
  F(incomeAccount, 105, 7) \
  F(filler112, 112, 51)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_ADVANCE)
}  // namespace advance

// Type "6", billing summary of a client, job and category.
namespace summary {
// clang-format off
#define KORAL_REC_PBMASTER_SUMMARY(F) \
  F(summaryNote, 30, 6) \
  F(billedToDate, 36, 10, Amount) \
  F(hoursToDate, 46, 8, Amount) \
  F(costToDate, 54, 9, Amount) \
  F(invoiceYear, 63, 2, Year) \
  F(invoiceMonth, 65, 2, Month) \
  F(invoiceDay, 67, 2, Day) \
  F(invoiceTotal, 69, 10, Amount) \
  F(lastInvoiceNo, 79, 5, Number) \
  F(invoiceHours, 84, 8, Amount) \
  F(invoiceCost, 92, 9, Amount) \
  F(previousYear, 101, 2, Year) \
  F(previousMonth, 103, 2, Month) \
  F(previousDay, 105, 2, Day) \
  F(previousTotal, 107, 10, Amount) \
  F(previousInvoiceNo, 117, 5, Number) \
  F(previousHours, 122, 8, Amount) \
  F(previousCost, 130, 9, Amount) \
  F(estimateBalanceHours, 139, 9, Amount) \
  F(estimateBalanceAmount, 148, 9, Amount) \
  F(filler157, 157, 6)
// clang-format on
KORAL_REC_PBMASTER_VARIANT(KORAL_REC_PBMASTER_SUMMARY)
}  // namespace summary

// The generic body, for code that handles every record type alike.
inline constexpr const Field& body = other::body;

}  // namespace koral::rec::pbmaster
