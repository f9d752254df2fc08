// The KOIDX definitions written into a new data directory, and their record text.
#include "records/definitions.h"

#include <stdexcept>

#include "records/koidx.h"

namespace koral::rec {

namespace {

using Key = std::vector<std::pair<int, int>>;

// Key segments of the billing master, journal and invoice detail, named by field.
const Key kMasterKey = {{1, 4}, {5, 4}, {9, 3}, {12, 1}, {30, 1}, {31, 6}};
// JOB, PBEOMJOB and PBOKJOBS all use this key, so an edit here changes three definitions at once.
const Key kClientJob = {{1, 4}, {5, 4}};
const Key kGlSummaryKey = {{1, 7}, {8, 2}, {10, 2}};
const Key kJournalByAccount = {{1, 7}, {8, 2}, {10, 2}, {12, 4}, {16, 4}, {20, 5}};
// Segments stand in key order, not record order: bytes 12 to 24 lead and bytes 1 to 7 follow.
// koidxRecord writes them in the order given, so sorting them by position would define a different
// key.
const Key kJournalByJob = {{12, 4}, {16, 4}, {20, 5}, {1, 7}};
const Key kDetailByJob = {{1, 4}, {5, 4}, {106, 1}, {133, 7}, {9, 3}, {126, 1}};
const Key kDetailByInvoice = {{127, 5}, {106, 1}, {133, 7}, {1, 4}, {5, 4}};
const Key kArchiveKey = {{2, 4}, {6, 5}};
const Key kTimeAdjustmentKey = {{2, 4}, {6, 4}, {10, 3}, {13, 1}, {14, 5}, {32, 6}};
const Key kTransactionKey = {{1, 4}, {5, 4}, {9, 3}, {12, 3}};
const Key kPayablesKey = {{1, 1}, {38, 4}, {28, 10}, {17, 5}};

// A live file and its working copy mostly name the same key constant. PBCONTRL with PBCONTRN and
// ARUNAPCR with PBUNAPCR spell their keys out instead, so both rows of such a pair must change
// together.
std::vector<IndexDefinition> makeDefinitions() {
  const bool dups = true, unique = false;
  return {
      {"PBMASTER", 185, dups, {kMasterKey}},
      {"PBMASTN", 185, dups, {kMasterKey}},
      {"PBEOMMAS", 185, dups, {kMasterKey}},
      {"CLIENT", 302, unique, {{{1, 4}}}},
      {"JOB", 292, unique, {kClientJob}},
      {"PBEOMJOB", 292, unique, {kClientJob}},
      {"EMPLOYEE", 88, unique, {{{1, 3}}}},
      {"GLACCTNN", 45, unique, {{{1, 7}}}},
      {"KOPARM", 14, dups, {{{1, 9}}}},
      {"KOIDX", 379, unique, {{{1, 8}}}},
      {"PBCONTRL", 496, dups, {{{1, 4}}}},
      {"PBCONTRN", 496, dups, {{{1, 4}}}},
      {"PBINVDET", 141, dups, {kDetailByJob, kDetailByInvoice}},
      {"PBBILL", 9, unique, {{{1, 4}, {5, 4}, {9, 1}}}},
      {"PBOKJOBS", 8, unique, {kClientJob}},
      {"PB2GL", 35, unique, {kGlSummaryKey}},
      {"PB2GLNEW", 35, unique, {kGlSummaryKey}},
      {"PBGLJRL", 60, dups, {kJournalByAccount, kJournalByJob}},
      {"PBGLJRLN", 60, dups, {kJournalByAccount, kJournalByJob}},
      {"ARCHARG", 150, unique, {kArchiveKey}},
      {"ARCHNEW", 150, unique, {kArchiveKey}},
      {"ARCTLGL", 414, dups, {{{1, 1}}}},
      {"APXREF", 60, unique, {kPayablesKey}},
      {"APXREFN", 60, unique, {kPayablesKey}},
      {"BILLCAT", 140, unique, {{{1, 3}}}},
      {"PBTAX", 57, unique, {{{1, 1}}}},
      {"PBTIMADJ", 138, dups, {kTimeAdjustmentKey}},
      {"PBTIMADN", 138, dups, {kTimeAdjustmentKey}},
      {"PBTRINT", 40, dups, {kTransactionKey}},
      {"PBTRINTN", 40, dups, {kTransactionKey}},
      {"ARUNAPCR", 64, dups, {{{1, 4}}}},
      {"PBUNAPCR", 64, dups, {{{1, 4}}}},
      {"PBJOBKEY", 16, dups, {{{1, 8}}}},
  };
}

// Right-justifies in four characters, so 60 becomes two blanks and "60". The size is compared
// first because the subtraction is unsigned and would wrap for a longer number.
std::string number4(int n) {
  std::string t = std::to_string(n);
  return std::string(t.size() < 4 ? 4 - t.size() : 0, ' ') + t;
}

}  // namespace

const std::vector<IndexDefinition>& indexDefinitions() {
  // Built on the first call and kept until the program ends, which keeps the pointers from
  // findIndexDefinition valid.
  static const std::vector<IndexDefinition> definitions = makeDefinitions();
  return definitions;
}

const IndexDefinition* findIndexDefinition(const std::string& fileName) {
  for (const IndexDefinition& d : indexDefinitions())
    if (d.fileName == fileName) return &d;
  return nullptr;
}

std::string koidxRecord(const IndexDefinition& d) {
  std::vector<int> numbers;
  for (const Key& key : d.keys) {
    // The one key of PBBILL gives 3, 1, 4, 5, 4, 9, 1; with the closing 0 that makes eight
    // numbers.
    numbers.push_back(static_cast<int>(key.size()));
    for (const auto& [position, length] : key) {
      numbers.push_back(position);
      numbers.push_back(length);
    }
  }
  // Added before the size check, so the end mark must find room as well.
  numbers.push_back(0);
  // Must come before the writing below, where i indexes koidx::keyNumbers with no bound of its
  // own.
  if (numbers.size() > std::size(koidx::keyNumbers) || d.fileName.size() > 8 ||
      d.recordLength < 0 || d.recordLength > 9999)
    throw std::invalid_argument("index definition does not fit a KOIDX record: " + d.fileName);
  // Starting from blanks leaves the description and the unused key numbers blank.
  std::string r(koidx::length, ' ');
  set(r, koidx::definedFileName, d.fileName);
  setRight(r, koidx::definedRecordLength, std::to_string(d.recordLength));
  set(r, koidx::definedFlag, d.duplicates ? "Y" : "N");
  for (size_t i = 0; i < numbers.size(); ++i) set(r, koidx::keyNumbers[i], number4(numbers[i]));
  return r;
}

}  // namespace koral::rec
