// The data directory of INVBUILD's scenario tests: the master and files of one client and
// job, the working copies made as the set-up program makes them, and records built by
// offset for fixtures and for the results worked out by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/scenario.h"

namespace koral::invbuild {

using koral::testing::RunResult;
using koral::testing::Scenario;

// Text that is already as wide or wider comes back uncut, so in a record it would run into the
// next field. right("5.00", 8) gives four blanks and 5.00.
inline std::string right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Fields are laid over blanks in the order given, so a later one wins where two overlap. An offset
// beyond the record throws, and a text that runs past the end makes the record longer than length.
inline std::string record(int length, std::initializer_list<std::pair<int, std::string>> fields) {
  std::string r(static_cast<size_t>(length), ' ');
  for (const auto& [at, text] : fields) r.replace(static_cast<size_t>(at), text.size(), text);
  return r;
}

// A short entry with no text, cost or posting code, for tests that look at invoice numbers and
// totals. The amount may have at most 8 characters, as the padding is worked out by subtraction.
inline std::string timeEntryOf(const std::string& client, const std::string& job,
                               const std::string& entry, const std::string& status,
                               const std::string& amount) {
  return record(185, {{0, client},
                      {4, job},
                      {8, "100"},
                      {11, "1"},
                      {12, entry},
                      {28, status},
                      {30, "250110"},
                      {89, "1.00"},
                      {108, std::string(8 - amount.size(), ' ') + amount}});
}

// Always for job 0001/0010 and category 100. Cost and amount may have at most 9 and 8 characters;
// the hours are placed as given, starting at 89.
inline std::string timeEntry(const std::string& entry, const std::string& date,
                             const std::string& status, const std::string& hours,
                             const std::string& cost, const std::string& amount) {
  return record(185, {{0, "0001"},
                      {4, "0010"},
                      {8, "100"},
                      {11, "1"},
                      {12, entry},
                      {28, status},
                      {30, date},
                      {39, "Work " + entry},
                      {89, hours},
                      {95, "101"},
                      {99, std::string(9 - cost.size(), ' ') + cost},
                      {108, std::string(8 - amount.size(), ' ') + amount}});
}

// The working copies the set-up program makes: master, charges, G/L interface, journal
// and the posting file.
inline void copyWorkingFiles(const Scenario& s) {
  std::string d = s.dir() + "/";
  // The first pair is spelled out because the loop takes its element type from it; the braces
  // after it have no type of their own.
  for (auto [live, work] : {std::pair{"PBMASTER", "PBMASTN"},
                            {"ARCHARG", "ARCHNEW"},
                            {"PB2GL", "PB2GLNEW"},
                            {"PBGLJRL", "PBGLJRLN"}}) {
    // Data and index are copied together, since an index from another state would not match its
    // data. The posting file below is copied as data alone.
    for (const char* ext : {".DAT", ".IDX"})
      Scenario::write(d + work + ext, Scenario::read(d + live + ext));
  }
  Scenario::write(d + "PRPOSTN.DAT", Scenario::read(d + "PRPOST.DAT"));
}

// Raw master records (one a line) loaded, then the working copies made.
inline void loadMaster(const Scenario& s, const std::string& lines) {
  std::string src = s.file("master.txt");
  Scenario::write(src, lines);
  std::string out;
  // A failed ASSERT leaves this function and not the calling test, so the working copies are then
  // not made.
  ASSERT_EQ(s.shell(s.koral() + " load " + s.dir() + " PBMASTER --raw " + src, &out), 0) << out;
  copyWorkingFiles(s);
}

class InvBuildRun : public ::testing::Test {
 protected:
  // One client, job and category, all flagged for tax A at 5%, so an entry of 125.00 is invoiced
  // at 131.25. Tests load their own files over these where a rule needs other data.
  void SetUp() override {
    KORAL_NEED_TOOL();
    // The second list names the programs that the chain ends at: INVCLOS after a billing run,
    // VORROPTS after a preview.
    s = std::make_unique<Scenario>(std::vector<std::string>{"INVBUILD"},
                                   std::vector<std::string>{"INVCLOS", "VORROPTS"});
    s->init();
    s->load("PBCONTRL",
            "periodMonth,periodYear,receivableAccount,timeCategoryLow,timeCategoryHigh,"
            "entryCounter\n01,2025,1200000,100,199,00007\n");
    s->load("CLIENT", "clientNo,noChargeFlag,combinedInvoiceFlag,clientTaxFlags\n0001,Y,N,Y\n");
    s->load("JOB",
            "jobClientNo,jobNo,jobDescription,jobBillingState,timeDetailCode,jobTaxFlags\n"
            "0001,0010,Brochure,B,H,Y\n");
    s->load("BILLCAT",
            "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount,"
            "categoryTaxFlags\n100,Design,101,4000000,Y\n");
    s->load("PBTAX", "taxLetter,taxName,taxIncomeAccount,taxRate\nA,State tax,2300000,5.00\n");
  }
  void master(const std::string& lines) { loadMaster(*s, lines); }
  // The namespace is needed, as the plain name would find this member, which takes no arguments.
  void copyWorkingFiles() { invbuild::copyWorkingFiles(*s); }
  // The working master becomes the live one, as the commit program leaves it.
  void commitMaster() {
    std::string d = s->dir() + "/";
    for (const char* ext : {".DAT", ".IDX"})
      Scenario::write(d + "PBMASTER" + ext, Scenario::read(d + "PBMASTN" + ext));
    copyWorkingFiles();
  }
  // The options are a digit for the choice of jobs, then invoice date and bill-through date, month
  // first: "1011525013125" is 1, 01-15-25, 01-31-25. The clock is fixed because the run writes it
  // into summary records.
  RunResult run(const std::string& options, const std::string& keys) {
    return s->run("INVBUILD", {"--options", options, "--keys", keys},
                  {"KORAL_CLOCK=2025-02-03 10:11:12"});
  }
  std::unique_ptr<Scenario> s;
};

}  // namespace koral::invbuild
