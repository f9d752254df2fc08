// The close cut off at random moments: after the next program's start every live file
// is wholly the old or wholly the new one, all of them together with the period, the
// indexes match their data, and a close that had not yet moved the files runs again to
// the same end as one never interrupted.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>

#include "programs/monclose/test_data_dir.h"
#include "records/control.h"
#include "records/job.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "records/pbtimadj.h"

namespace koral {
namespace {

using testing::DataDir;
namespace pbm = rec::pbmaster;

// The snapshot, the comparison and the index check after each round all walk this list, so a pair
// added here must also be seeded in SetUp with old and new contents that differ.
const char* const kLivePairs[] = {"PBMASTER", "JOB",      "PBGLJRL", "PB2GL",
                                  "ARUNAPCR", "PBCONTRL", "PBTRINT", "PBTIMADJ"};

// Pads with zeros on the left, so number(7, 4) gives "0007". n must not have more digits than
// width, because the unsigned subtraction would wrap to a huge count; the largest client used
// here, 1120, just fills its four places.
std::string number(int n, int width) {
  std::string t = std::to_string(n);
  return std::string(static_cast<size_t>(width) - t.size(), '0') + t;
}

std::string masterRecord(int client, const std::string& description) {
  std::string r(pbm::length, ' ');
  rec::set(r, pbm::clientNo, number(client, 4));
  rec::set(r, pbm::jobNo, "0001");
  rec::set(r, pbm::categoryCode, "100");
  rec::set(r, pbm::recordType, "1");
  rec::set(r, pbm::entryNo, "00001");
  rec::set(r, pbm::retainer::description, description);
  return r;
}

// The mark is what tells an old job from a new one: client and job number are the same in JOB and
// PBEOMJOB.
std::string jobRecord(int client, const std::string& mark) {
  std::string r(rec::job::length, ' ');
  rec::set(r, rec::job::jobClientNo, number(client, 4));
  rec::set(r, rec::job::jobNo, "0001");
  // Replacing as many characters as the mark holds keeps the record at its fixed length.
  r.replace(20, mark.size(), mark);
  return r;
}

// Takes the date as yymm, so "9103" is stored as year "91" and month "03".
std::string journalLine(int n, const std::string& yymm) {
  std::string r(rec::pbgljrl::length, ' ');
  rec::set(r, rec::pbgljrl::glAccount, number(4000000 + n, 7));
  rec::set(r, rec::pbgljrl::glYear, yymm.substr(0, 2));
  rec::set(r, rec::pbgljrl::glMonth, yymm.substr(2, 2));
  rec::set(r, rec::pbgljrl::invoiceNo, number(n, 5));
  return r;
}

// Odd numbers get code D, whose hours, cost and amount the close passes on with the sign reversed;
// even ones get A and pass unchanged. The alternate client stays blank, so each adjustment is
// posted to its own client, 0101 to 0140.
std::string adjustment(int n) {
  std::string r(rec::pbtimadj::length, ' ');
  rec::set(r, rec::pbtimadj::adjustmentCode, n % 2 ? "D" : "A");
  rec::set(r, rec::pbtimadj::clientNo, number(100 + n, 4));
  rec::set(r, rec::pbtimadj::jobNo, "0045");
  rec::set(r, rec::pbtimadj::categoryCode, "100");
  rec::set(r, rec::pbtimadj::entryNo, number(n, 5));
  rec::set(r, rec::pbtimadj::employeeNo, "007");
  rec::setRight(r, rec::pbtimadj::hours, "1.5");
  rec::setRight(r, rec::pbtimadj::cost, "10.00");
  rec::setRight(r, rec::pbtimadj::amount, "20.00");
  return r;
}

std::string controlRecord() {
  std::string r(rec::control::length, ' ');
  rec::set(r, rec::control::periodMonth, "03");
  rec::set(r, rec::control::periodYear, "1991");
  return r;
}

// The live files as bytes (data and index of each pair) and as records.
struct Snapshot {
  std::map<std::string, std::string> bytes;
  std::map<std::string, std::vector<std::string>> records;
};

// A file that is not there is recorded as "(missing)" instead of being left out, so its loss shows
// up as a difference in compare.
Snapshot snapshot(const DataDir& d) {
  Snapshot s;
  for (const char* name : kLivePairs) {
    s.bytes[std::string(name) + ".DAT"] =
        d.exists(std::string(name) + ".DAT") ? d.readText(std::string(name) + ".DAT") : "(missing)";
    // Index bytes are not kept, only the fact that an index is missing. Whether a present index
    // matches its data is left to koralCheck in the test.
    if (!d.exists(std::string(name) + ".IDX")) s.bytes[std::string(name) + ".IDX"] = "(missing)";
  }
  // The clearance to close is used up together with the files it let the close replace.
  for (const char* name : {"PBTRCTL.DAT", "MONCHECK.001"})
    s.bytes[name] = d.exists(name) ? d.readText(name) : "(missing)";
  // A pair lacking either half gets no records entry, which compare notices by counting the
  // entries.
  for (const char* name : kLivePairs)
    if (d.exists(std::string(name) + ".DAT") && d.exists(std::string(name) + ".IDX"))
      s.records[name] = d.records(name);
  return s;
}

// "old", "new" or "mixed: ..." naming the files that are neither or differ.
std::string compare(const Snapshot& now, const Snapshot& before, const Snapshot& after) {
  std::string oldOnes, newOnes, neither;
  auto classify = [&](const std::string& name, bool isOld, bool isNew) {
    // A file that is the same before and after the close says nothing about which state the
    // directory is in, so it is not counted on either side.
    if (isOld && isNew) return;
    (isOld ? oldOnes : isNew ? newOnes : neither) += name + " ";
  };
  for (const auto& [name, bytes] : now.bytes)
    classify(name, bytes == before.bytes.at(name), bytes == after.bytes.at(name));
  for (const auto& [name, records] : now.records)
    classify(name + "(records)", before.records.count(name) && records == before.records.at(name),
             after.records.count(name) && records == after.records.at(name));
  // The loop above sees only pairs that could be read, so a lost pair has to be caught by the
  // count.
  if (now.records.size() != std::size(kLivePairs)) neither += "(a pair is missing) ";
  // If nothing differed at all, both lists would be empty and the answer would be "old". The
  // result means something only because the test first checks that the reference close compares as
  // "new".
  if (neither.empty() && newOnes.empty()) return "old";
  if (neither.empty() && oldOnes.empty()) return "new";
  return "mixed: old " + oldOnes + "/ new " + newOnes + "/ neither " + neither;
}

class CloseInterruptedTest : public ::testing::Test {
 protected:
  // Builds one directory as it stands just before the close: live files with old contents, the
  // month-end working files with new ones, and the period at March 1991. The test only copies from
  // it.
  void SetUp() override {
    tmpl.define(testing::monthEndFiles());
    tmpl.insert("PBCONTRL", controlRecord());
    for (int n = 1; n <= 120; ++n) {
      tmpl.insert("PBMASTER", masterRecord(n, "old master"));
      tmpl.insert("PBEOMMAS", masterRecord(n + 1000, "new master"));
      tmpl.insert("JOB", jobRecord(n, "old"));
      tmpl.insert("PBEOMJOB", jobRecord(n, "new"));
      tmpl.insert("PBGLJRL", journalLine(n, "9102"));
      // Of the 120 lines, the 80 dated 9103 fall in the period being closed and are removed by the
      // close, while the 40 whose number divides by 3 are dated 9104 and stay.
      tmpl.insert("PBGLJRLN", journalLine(n, n % 3 ? "9103" : "9104"));
      tmpl.insert("PB2GL", "OLD" + number(n, 5));
      tmpl.insert("PB2GLNEW", "NEW" + number(n, 5));
      tmpl.insert("ARUNAPCR", "OLD" + number(n, 5));
      tmpl.insert("PBUNAPCR", "NEW" + number(n, 5));
    }
    for (int n = 1; n <= 40; ++n) tmpl.insert("PBTIMADJ", adjustment(n));
    tmpl.writeText("PBTRCTL.DAT", "\"02\",\"1991\"\r\n");
    tmpl.programs({"MONCLOSE"}, {"KORMENU", "VORROPTS"});
    // Without the clearance from these checks closeMonth refuses a full close and changes nothing,
    // so no round could ever reach "new".
    ASSERT_TRUE(tmpl.passMonthEndChecks());
  }

  // Every run gets its own directory filled from the template, so what one killed close leaves
  // behind cannot reach the next round.
  void prepare(DataDir& d) const {
    d.programs({"MONCLOSE"}, {"KORMENU", "XMODPOST"});
    d.copyDataFrom(tmpl);
  }
  // The step AUTO sends run straight to closeMonth, past the checklist and the restriction checks.
  CommonBlock closeBlock(const DataDir& d) const {
    CommonBlock b = d.menuBlock();
    b.chainStep = "AUTO";
    return b;
  }

  DataDir tmpl;
};

// An uninterrupted close supplies the "new" state, the list of files expected at the end and the
// time a close takes. Each round then kills a close at a random moment, starts the program once
// more and requires a state that is wholly old or wholly new.
TEST_F(CloseInterruptedTest, EveryLiveFileIsWhollyOldOrWhollyNew) {
  Snapshot before = snapshot(tmpl);

  DataDir reference;
  prepare(reference);
  auto start = std::chrono::steady_clock::now();
  auto done = reference.run("MONCLOSE", closeBlock(reference), "{ENTER}");
  long span = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  ASSERT_EQ(done.status, 0) << done.stderrText;
  Snapshot after = snapshot(reference);
  ASSERT_EQ(rec::get(after.records["PBCONTRL"][0], rec::control::periodMonth), "04");
  ASSERT_EQ(compare(after, before, after), "new");
  std::vector<std::string> closedNames = reference.dataFileNames();

  // The seed is fixed, but the range depends on the measured time, so the delays still vary from
  // one test run to the next.
  std::mt19937 random(19910329);
  // The range runs a fifth past the measured time: a close of 50000 us gives delays from 0 to
  // 60000 us, so some kills can come after the files have moved.
  std::uniform_int_distribution<long> moment(0, span + span / 5);
  int oldRounds = 0, newRounds = 0;
  for (int round = 0; round < 64; ++round) {
    DataDir d;
    prepare(d);
    int delay = static_cast<int>(moment(random));
    std::string label =
        "round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " us";
    d.runKilledAfter("MONCLOSE", closeBlock(d), "{ENTER}", delay);

    // This start uses the plain menu block, not the AUTO step, so it does not ask for a close. A
    // replacement cut off halfway must be settled by the time it ends.
    auto next = d.run("MONCLOSE", d.menuBlock(), "{ENTER}");
    ASSERT_EQ(next.status, 0) << label << next.stderrText;
    // A working file cut off in a write may have its index behind its data until its
    // next open; the live files must check clean at once.
    std::string checkOutput;
    for (const char* name : kLivePairs)
      ASSERT_EQ(d.koralCheck(checkOutput, name), 0) << label << ": " << checkOutput;

    std::string state = compare(snapshot(d), before, after);
    ASSERT_TRUE(state == "old" || state == "new") << label << ": " << state;
    // Old files mean that the working files and the clearance must still be usable, so the same
    // close has to succeed now without any repair.
    if (state == "old") {
      ++oldRounds;
      auto again = d.run("MONCLOSE", closeBlock(d), "{ENTER}");
      ASSERT_EQ(again.status, 0) << label << again.stderrText;
      ASSERT_EQ(compare(snapshot(d), before, after), "new") << label << ": the close run again";
      ASSERT_EQ(d.koralCheck(checkOutput), 0) << label << ": " << checkOutput;
    } else {
      ++newRounds;
      // Its working files gone, a completed close refuses to run again.
      d.run("MONCLOSE", closeBlock(d), "{ENTER}{ENTER}{ENTER}");
      ASSERT_EQ(compare(snapshot(d), before, after), "new") << label << ": closed twice";
      ASSERT_EQ(d.koralCheck(checkOutput), 0) << label << ": " << checkOutput;
    }
    // A copy cut off leaves its temporary (NAME.DAT.tmpPID) behind, nothing else.
    std::vector<std::string> names;
    // The names are compared with those after the reference close, which both branches above
    // should have reached by now. A working file left behind would show as an extra name.
    for (const std::string& name : d.dataFileNames())
      if (name.find(".tmp") == std::string::npos) names.push_back(name);
    EXPECT_EQ(names, closedNames) << label << ": no working file left over";
  }
  // If all rounds fell on one side, the kills would have missed either the time before the
  // replacement or the time after it, and the test would prove only half of its claim.
  EXPECT_GT(oldRounds, 0);
  EXPECT_GT(newRounds, 0);
}

}  // namespace
}  // namespace koral
