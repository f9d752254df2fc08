// The seeded agency generator.
#include "reliability/agency_data.h"

#include <cstdio>
#include <random>

#include "records/pbmaster.h"

namespace koral::reliability {

namespace {

namespace r = koral::rec;

// Builds an agency as load sources: the masters as CSV text, the billing entries as raw records.
// All random choices come from one seeded generator in a fixed order, so the same seed and counts
// repeat the same data with the same standard library, and an added or moved draw changes
// everything after it. Each entry starts as a blank record with its key from entryHeader, and the
// cost or time builder then fills in its body.
std::string number(int value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Turns cents into decimal text: 1234 gives "12.34" and 5 gives "0.05". Expects zero or more,
// since a negative value would put a sign in both parts.
std::string money(int cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%02d", cents / 100, cents % 100);
  return buf;
}

std::string entryHeader(const std::string& clientNo, const std::string& jobNo,
                        const std::string& category, const char* type, int entryNo) {
  // Starting from a full-length blank record leaves every field that is not set as spaces.
  std::string e(r::pbmaster::length, ' ');
  r::set(e, r::pbmaster::clientNo, clientNo);
  r::set(e, r::pbmaster::jobNo, jobNo);
  r::set(e, r::pbmaster::categoryCode, category);
  r::set(e, r::pbmaster::recordType, type);
  r::setRight(e, r::pbmaster::entryNo, std::to_string(entryNo));
  r::set(e, r::pbmaster::billingStatus, "B");
  return e;
}

// The month is fixed to 01, so day must lie in 1 to 31; the caller caps it. The vendor invoice
// number follows entryNo, so entry 7 gets "V00007".
std::string costEntryRecord(const std::string& clientNo, const std::string& jobNo, int entryNo,
                            int day, int cents) {
  namespace c = r::pbmaster::cost;
  std::string e = entryHeader(clientNo, jobNo, "200", "2", entryNo);
  r::set(e, c::entryYear, "25");
  r::set(e, c::entryMonth, "01");
  r::set(e, c::entryDay, number(day, 2));
  r::set(e, c::vendorNo, "0042");
  r::set(e, c::vendorInvoiceNo, "V" + number(entryNo, 5));
  r::set(e, c::description, "Outside cost " + std::to_string(entryNo));
  r::setRight(e, c::amount, money(cents));
  r::set(e, c::postingCode, "200");
  r::set(e, c::periodYear, "25");
  r::set(e, c::periodMonth, "01");
  return e;
}

}  // namespace

std::string timeEntryRecord(const std::string& clientNo, const std::string& jobNo, int entryNo,
                            int day, int cents) {
  namespace t = r::pbmaster::time;
  std::string e = entryHeader(clientNo, jobNo, "100", "1", entryNo);
  r::set(e, t::entryYear, "25");
  // Days above 31 run on into February: day 36 becomes month 02, day 05.
  r::set(e, t::entryMonth, day > 31 ? "02" : "01");
  r::set(e, t::entryDay, number(day > 31 ? day - 31 : day, 2));
  r::set(e, t::employeeNo, "007");
  r::set(e, t::description, "Studio work " + std::to_string(entryNo));
  // Keeps the hours between 0.25 and 8.24. For 1000 cents, 1000 % 800 + 25 is 225, written as
  // "2.25".
  r::setRight(e, t::hours, money(cents % 800 + 25));
  r::set(e, t::postingCode, "100");
  r::setRight(e, t::cost, money(cents / 3));
  r::setRight(e, t::amount, money(cents));
  return e;
}

std::vector<LoadSource> generatedAgency(uint32_t seed, int jobs, int entries) {
  std::mt19937 random(seed);
  // Both ends are included. low must not exceed high, so entries can be drawn only if there is at
  // least one job.
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // The added 1 keeps the range of client numbers from being empty: 30 jobs give 8 clients, 3 jobs
  // give 1.
  int clients = jobs / 4 + 1;
  std::string clientCsv = "clientNo,clientName,addressLine1,noChargeFlag,combinedInvoiceFlag\n";
  for (int c = 1; c <= clients; ++c)
    clientCsv += number(c, 4) + ",Client " + std::to_string(c) + "," + std::to_string(c) +
                 " High Street,N," + (c % 3 == 0 ? "Y" : "N") + "\n";
  std::string jobCsv =
      "jobClientNo,jobNo,jobDescription,jobTitle,jobBillingState,retainerFlag,closeOutFlag,"
      "jobTaxFlags\n";
  std::vector<std::pair<std::string, std::string>> jobKeys;
  for (int j = 1; j <= jobs; ++j) {
    std::string client = number(pick(1, clients), 4);
    // Job numbers run on across all clients, from 0101 for the first job, so no two jobs share a
    // number.
    std::string job = number(100 + j, 4);
    jobKeys.emplace_back(client, job);
    jobCsv += client + "," + job + ",Job " + job + ",Campaign " + job + ",B,N,B," +
              (j % 2 ? "A" : "") + "\n";
  }
  std::string master;
  for (int e = 1; e <= entries; ++e) {
    const auto& [client, job] = jobKeys[static_cast<size_t>(pick(0, jobs - 1))];
    int day = pick(1, 36);  // some after the bill-through date stay unbilled
    int cents = pick(1000, 90000);
    // About one entry in four is a cost entry. Its day is capped at 31 because costEntryRecord
    // stays in January.
    master += (pick(0, 3) == 0 ? costEntryRecord(client, job, e, std::min(day, 31), cents)
                               : timeEntryRecord(client, job, e, day, cents)) +
              "\n";
  }
  // The sources have to agree with each other: categories 100 and 200 and tax letter A are the
  // ones that the entries and jobs use. entryCounter is one above the last entry number, so 300
  // entries give 00301. PBMASTER alone is raw.
  return {
      {"CLIENT", clientCsv},
      {"JOB", jobCsv},
      {"BILLCAT",
       "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount,"
       "categoryIncomeAccount2,categoryTaxFlags\n100,Creative time,100,4100000,4100000,A\n"
       "200,Printing,200,4200000,4200000,A\n"},
      {"PBTAX", "taxLetter,taxName,taxIncomeAccount,taxRate\nA,Sales tax,2200000,6.00\n"},
      {"PBCONTRL",
       "periodMonth,periodYear,receivableAccount,timeCategoryLow,timeCategoryHigh,"
       "costOnlyCategoryLow,costOnlyCategoryHigh,estimateAccount,costCloseOutAccount,"
       "purchaseCloseOutAccount,writeOffAccount,costCloseOutCode,purchaseCloseOutCode,"
       "writeOffCode,lastInvoiceYear,lastInvoiceMonth,lastInvoiceDay,entryCounter\n"
       "01,2025,1200000,100,199,200,299,2300000,5900000,5910000,5920000,CCO,PCO,WOF,24,12,31," +
           number(entries + 1, 5) + "\n"},
      {"PBMASTER", master, true},
  };
}

}  // namespace koral::reliability
