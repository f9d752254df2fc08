// Concurrent use in shared mode: several processes insert billing entries into PBMASTER
// (the engine's shared mode, as data entry does) while MONACCTG runs on its own with
// networkMode 1 and koral dump scans the file, over and over for a bounded number of
// rounds; afterwards koral check is clean and every inserted entry is there exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "records/pbmaster.h"
#include "reliability/agency_data.h"
#include "reliability/billing_runs.h"
#include "runtime/keyed_engine.h"

namespace koral::reliability {
namespace {

constexpr int kInserters = 3;
constexpr int kPerInserter = 400;
constexpr int kFirstEntry = 50000;

// A child process: opens PBMASTER shared and adds its own entries one at a time.
[[noreturn]] void insertEntries(const std::string& dir, int inserter) {
  int status = 0;
  std::string error;
  auto f = rt::KeyedFile::open(dir + "/PBMASTER", rt::OpenMode::kShared, status, error);
  if (!f) ::_exit(10);
  for (int i = 0; i < kPerInserter; ++i) {
    int entry = kFirstEntry + inserter * 1000 + i;
    if (f->insert(timeEntryRecord("0001", "0101", entry, 1 + i % 28, 1000 + i)) != 0) ::_exit(11);
  }
  ::_exit(f->flush() == 0 ? 0 : 12);
}

TEST(ConcurrentUse, InsertsWhileReportsAndDumpsRead) {
  if (!haveBuiltPrograms({"MONACCTG"})) GTEST_SKIP() << "programs not built";
  BillingRuns runs;
  Workbench reports({"MONACCTG"}, {"KORMENU", "VORDISPL", "MONACCRL", "MONLEDGR"});
  const std::string dir = reports.dir("shared");
  runs.makeAgency(dir, 7);
  std::string before = reports.dump(dir, "PBMASTER");

  std::vector<pid_t> children;
  for (int i = 0; i < kInserters; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) insertEntries(dir, i);
    children.push_back(pid);
  }
  int reportRuns = 0, dumps = 0, overlapped = 0;
  std::map<pid_t, int> ended;  // exit statuses of the inserters that ended
  auto inserting = [&] {
    for (pid_t pid : children) {
      int status = 0;
      if (!ended.count(pid) && ::waitpid(pid, &status, WNOHANG) == pid) ended[pid] = status;
    }
    return ended.size() < children.size();
  };
  for (int round = 0; round < 40 && (round < 3 || inserting()); ++round) {
    overlapped += inserting();
    Outcome r = reports.run(dir, "MONACCTG", {"--options", "P", "--env", "1=1"},
                            {kClock, "KORAL_PRINTER=" + reports.dir("report.prn")});
    EXPECT_TRUE(r.status == 0 || r.status == 3) << r.out;
    ++reportRuns;
    Outcome d = reports.koral({"dump", dir, "PBMASTER", "--raw"});
    EXPECT_EQ(d.status, 0) << d.out;
    ++dumps;
  }
  for (pid_t pid : children) {
    int status = 0;
    if (!ended.count(pid) && ::waitpid(pid, &status, 0) == pid) ended[pid] = status;
    EXPECT_TRUE(WIFEXITED(ended[pid]) && WEXITSTATUS(ended[pid]) == 0)
        << "inserter status " << ended[pid];
  }
  EXPECT_GT(overlapped, 0) << "no report ran while entries were inserted";
  std::string checked;
  EXPECT_TRUE(reports.check(dir, &checked)) << checked;

  std::string after = reports.dump(dir, "PBMASTER");
  std::map<int, int> seen;
  std::istringstream lines(after.substr(after.find(':') + 1));
  std::string line;
  int total = 0;
  while (std::getline(lines, line)) {
    ++total;
    seen[std::stoi(line.substr(12, 5))]++;
  }
  EXPECT_EQ(total, 300 + kInserters * kPerInserter);
  for (int i = 0; i < kInserters; ++i)
    for (int k = 0; k < kPerInserter; ++k)
      EXPECT_EQ(seen[kFirstEntry + i * 1000 + k], 1) << "entry " << kFirstEntry + i * 1000 + k;
  std::cout << kInserters * kPerInserter << " entries inserted by " << kInserters
            << " processes during " << reportRuns << " MONACCTG runs and " << dumps << " dumps ("
            << overlapped << " rounds while inserting)\n";
}

}  // namespace
}  // namespace koral::reliability
