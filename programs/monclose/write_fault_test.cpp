// The month-end close with a failing write (disk full) at each of its writes in turn:
// every run ends by the trap's normal paths, the operator is told which file failed, and
// the live pairs the close replaces are each wholly old or wholly new, with every index
// matching its data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "common/replace.h"
#include "programs/monclose/test_data_dir.h"
#include "records/control.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "runtime/keyed_engine.h"

namespace koral {
namespace {

using testing::DataDir;
using Snapshot = std::map<std::string, std::vector<std::string>>;

// First runs the close without a fault to learn the old and new contents of these live files, then
// repeats it in a fresh directory with write 1, 2, 3 and so on failing. The loop ends when a run
// leaves no fault note, which means the number has passed the last write. After each fault, any
// interrupted replacement is completed before the files are compared with the two snapshots.
const std::vector<std::string> kReplaced = {"PBMASTER", "JOB", "PBGLJRL", "PB2GL", "ARUNAPCR"};

void fillMonth(DataDir& dir) {
  dir.define(testing::monthEndFiles());
  dir.programs({"MONCLOSE"}, {"KORMENU", "VORROPTS", "VORREIDX", "XMODPOST"});
  std::string control(rec::control::length, ' ');
  rec::set(control, rec::control::periodMonth, "03");
  rec::set(control, rec::control::periodYear, "1991");
  dir.insert("PBCONTRL", control);
  // The dates lie around period 9103. Under journalDate's rule 7901 becomes 207901, so it counts
  // as later than the period, like 9104.
  for (const char* yymm : {"7901", "9103", "9104"}) {
    std::string j(rec::pbgljrl::length, ' ');
    rec::set(j, rec::pbgljrl::glAccount, "4000000");
    rec::set(j, rec::pbgljrl::glYear, std::string(yymm).substr(0, 2));
    rec::set(j, rec::pbgljrl::glMonth, std::string(yymm).substr(2, 2));
    rec::set(j, rec::pbgljrl::invoiceNo, std::string("0") + yymm);
    dir.insert("PBGLJRLN", j);
  }
  for (const char* client : {"0800", "0900"}) {
    std::string m(rec::pbmaster::length, ' ');
    rec::set(m, rec::pbmaster::clientNo, client);
    rec::set(m, rec::pbmaster::jobNo, "0001");
    // Client 0800 goes into the live master and 0900 into PBEOMMAS, so old and new contents can be
    // told apart.
    dir.insert(client[1] == '8' ? "PBMASTER" : "PBEOMMAS", m);
  }
  // The clearance belongs to the directory's chain, so the close must later run from the same
  // DataDir without newChain in between.
  ASSERT_TRUE(dir.passMonthEndChecks());
}

Snapshot liveFiles(const DataDir& dir) {
  Snapshot s;
  for (const auto& name : kReplaced) s[name] = dir.records(name);
  return s;
}

DataDir::RunResult closeWithFault(DataDir& dir, int at) {
  CommonBlock b = dir.menuBlock();
  b.chainStep = "AUTO";
  // The child inherits this setting. It is removed after the run, so the next directory's
  // preparation does not meet the fault; 0 means no fault at all.
  if (at > 0) ::setenv("KORAL_FAULT", ("write@" + std::to_string(at)).c_str(), 1);
  auto r = dir.run("MONCLOSE", b, "{ENTER}{ENTER}{ENTER}{ENTER}");
  ::unsetenv("KORAL_FAULT");
  return r;
}

// The file named by the fault note: "KORAL_FAULT: write N (/dir/NAME.DAT) fails ...".
std::string faultedFile(const std::string& stderrText) {
  size_t at = stderrText.find("KORAL_FAULT: write ");
  if (at == std::string::npos) return "";
  size_t open = stderrText.find('(', at), close = stderrText.find(')', open);
  std::string path = stderrText.substr(open + 1, close - open - 1);
  // Takes the name between the last slash and the first dot, so /dir/JOB.DAT gives JOB.
  path = path.substr(path.rfind('/') + 1);
  return path.substr(0, path.find('.'));
}

TEST(MoncloseWriteFault, EveryWriteFailingLeavesLivePairsWholeAndSaysWhich) {
  Snapshot before, after;
  {
    DataDir dir;
    fillMonth(dir);
    before = liveFiles(dir);
    auto r = closeWithFault(dir, 0);
    ASSERT_EQ(r.status, 0) << r.stderrText;
    after = liveFiles(dir);
    // If the close changed nothing, comparing with before and after could not show a mixed state.
    ASSERT_NE(before, after);
  }
  int faults = 0;
  // 500 is only an upper bound; normally the missing fault note ends the loop.
  for (int at = 1; at < 500; ++at) {
    DataDir dir;
    fillMonth(dir);
    auto r = closeWithFault(dir, at);
    std::string file = faultedFile(r.stderrText);
    if (file.empty()) break;
    ++faults;
    SCOPED_TRACE("write " + std::to_string(at) + " of " + file + "\n" + r.stderrText);
    EXPECT_LT(r.status, 128) << "ended by a signal";
    bool reported = r.stderrText.find("MONCLOSE: error ") != std::string::npos;
    if (reported) {
      std::string report = r.stderrText.substr(r.stderrText.find("MONCLOSE: error "));
      EXPECT_NE(report.find(file), std::string::npos) << "the error names the file";
    }
    std::string error;
    // A fault may stop the close partway through replacing its files, so the replacement is
    // completed first; only then must the files be all old or all new.
    ASSERT_TRUE(completeInterruptedReplacement(dir.path(), error)) << error;
    for (const auto& def : testing::monthEndFiles()) {
      if (!dir.exists(def.name + ".DAT")) continue;
      EXPECT_EQ(rt::KeyedFile::check(dir.file(def.name), error), 0) << def.name << ": " << error;
    }
    Snapshot now = liveFiles(dir);
    // The files are compared as one set: a new PBMASTER beside an old JOB matches neither snapshot
    // and fails.
    EXPECT_TRUE(now == before || now == after) << "live pairs mixed old and new";
    if (!reported) {
      // A run that reports no error must have finished its work, so the old contents are not
      // accepted here.
      EXPECT_EQ(now, after) << "a write failed unseen and the close went on";
    }
  }
  // Without this, a fault setting that had no effect would end the loop at once and the test would
  // pass with nothing checked.
  EXPECT_GT(faults, 20);
  std::printf("month-end close: %d writes, each failed once\n", faults);
}

}  // namespace
}  // namespace koral
