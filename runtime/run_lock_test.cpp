// The run lock and the replacement lock between processes: one holder at a time, the
// holder's note for the one refused, nothing left behind by a holder that is killed, the
// descriptor kept from every exec but the chain's, and readers waiting for renames.
#include "runtime/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/engine_test_util.h"

namespace koral::rt {
namespace {

using testing::ScratchDir;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A child process that runs `body` when told (a byte on its pipe) and reports one line.
class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    if (::pipe(go_) != 0 || ::pipe(report_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::alarm(20);
      char c;
      if (::read(go_[0], &c, 1) != 1) ::_exit(2);
      std::string line = body() + "\n";
      if (::write(report_[1], line.data(), line.size()) < 0) ::_exit(3);
      if (::read(go_[0], &c, 1) != 1) ::_exit(0);  // holds on until told to end
      ::_exit(0);
    }
    ::close(go_[0]);
    ::close(report_[1]);
  }
  // Lets the body run; its line.
  std::string run() {
    if (::write(go_[1], "g", 1) != 1) return "";
    std::string line;
    char c;
    while (::read(report_[0], &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void end() {
    if (pid_ <= 0) return;
    if (::write(go_[1], "e", 1) != 1) {
    }
    wait();
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    wait();
  }
  pid_t pid() const { return pid_; }
  ~Child() { end(); }

 private:
  void wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(go_[1]);
    ::close(report_[0]);
    pid_ = -1;
  }
  int go_[2], report_[2];
  pid_t pid_ = -1;
};

std::string statusText(RunLockStatus s) {
  return s == RunLockStatus::kHeld ? "held" : s == RunLockStatus::kBusy ? "busy" : "failed";
}

// A child's attempt at the lock: "held", or "busy|what|since|pid|user", or the error.
std::string attempt(const std::string& dataPath) {
  RunHolder h;
  std::string error;
  RunLockStatus s = takeRunLock(dataPath, "second run", h, error);
  if (s == RunLockStatus::kBusy)
    return "busy|" + h.what + "|" + h.since + "|" + std::to_string(h.pid) + "|" + h.user;
  return statusText(s) + error;
}

class RunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataPath_ = dir_.base("");
    ::setenv("KORAL_CLOCK", "2024-03-29 17:00:00", 1);
  }
  void TearDown() override {
    releaseRunLock();
    ::unsetenv("KORAL_CLOCK");
  }
  std::string take(const std::string& what) {
    RunHolder h;
    std::string error;
    return statusText(takeRunLock(dataPath_, what, h, error)) + error;
  }
  ScratchDir dir_;
  std::string dataPath_;
};

TEST_F(RunLockTest, HolderIsNotedAndKeepsItsLock) {
  ASSERT_EQ(take("Bill Clients and Print Invoices"), "held");
  EXPECT_TRUE(holdsRunLock(dataPath_));
  EXPECT_EQ(take("something else"), "held");  // kept as it was
  std::string note = readText(dataPath_ + kRunLockFile);
  EXPECT_NE(note.find("what=Bill Clients and Print Invoices\n"), std::string::npos) << note;
  EXPECT_NE(note.find("since=2024-03-29 17:00:00\n"), std::string::npos) << note;
  EXPECT_NE(note.find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos) << note;
  EXPECT_EQ(note.substr(note.size() - 4), "end\n");
  releaseRunLock();
  EXPECT_FALSE(holdsRunLock(dataPath_));
  EXPECT_EQ(readText(dataPath_ + kRunLockFile), "");  // the note goes with the lock
}

TEST_F(RunLockTest, SecondProcessIsRefusedAtOnceAndToldWhoHoldsIt) {
  Child second([&] { return attempt(dataPath_); });
  Child third([&] { return attempt(dataPath_); });
  ASSERT_EQ(take("Bill Clients and Print Invoices"), "held");
  auto started = std::chrono::steady_clock::now();
  std::string seen = second.run();
  auto waited = std::chrono::steady_clock::now() - started;
  const char* user = std::getenv("USER");
  std::string expected = "busy|Bill Clients and Print Invoices|2024-03-29 17:00:00|" +
                         std::to_string(::getpid()) + "|";
  EXPECT_EQ(seen.substr(0, expected.size()), expected);
  if (user) {
    EXPECT_EQ(seen.substr(expected.size()), user);
  }
  EXPECT_LT(waited, std::chrono::seconds(1)) << "refused without waiting";
  releaseRunLock();
  EXPECT_EQ(third.run(), "held");
}

TEST_F(RunLockTest, HolderKilledLeavesNoLockBehind) {
  Child holder([&] { return attempt(dataPath_); });
  ASSERT_EQ(holder.run(), "held");
  RunHolder h;
  std::string error;
  ASSERT_EQ(takeRunLock(dataPath_, "next run", h, error), RunLockStatus::kBusy);
  EXPECT_EQ(h.pid, holder.pid());
  EXPECT_EQ(h.what, "second run");
  holder.kill();
  EXPECT_EQ(take("next run"), "held");
}

TEST_F(RunLockTest, NoteOfADeadHolderDoesNotLock) {
  std::ofstream(dataPath_ + kRunLockFile)
      << "what=Production Billing End of Month\nsince=2024-03-28 09:00:00\nterminal=\nuser=x\n"
         "pid=999999999\nend\n";
  EXPECT_EQ(take("Bill Clients and Print Invoices"), "held");
}

// The descriptor lives on through the chain's exec only: a child process started otherwise
// (a print command) does not have it, so it cannot keep the lock beyond the run.
TEST_F(RunLockTest, DescriptorSurvivesOnlyTheChainsExec) {
  ASSERT_EQ(take("Bill Clients and Print Invoices"), "held");
  const char* handed = std::getenv("KORAL_RUN_LOCK");
  ASSERT_NE(handed, nullptr);
  std::string fd = std::string(handed).substr(0, std::string(handed).find(':'));
  std::string probe = "[ -e /proc/self/fd/" + fd + " ]";
  EXPECT_NE(std::system(("sh -c '" + probe + "'").c_str()), 0) << "a child had the lock";
  handOnRunLock();
  EXPECT_EQ(std::system(("sh -c '" + probe + "'").c_str()), 0) << "the exec lost the lock";
  keepRunLockHere();
  EXPECT_NE(std::system(("sh -c '" + probe + "'").c_str()), 0);
  releaseRunLock();
  EXPECT_EQ(std::getenv("KORAL_RUN_LOCK"), nullptr);
}

TEST_F(RunLockTest, OpenersWaitForTheRenamesOfAReplacement) {
  Child replacing([&] {
    new ReplaceLock(dataPath_, ReplaceLock::Mode::kExclusive);  // held until the child ends
    return std::string("replacing");
  });
  ASSERT_EQ(replacing.run(), "replacing");
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    ReplaceLock shared(dataPath_, ReplaceLock::Mode::kShared);
    opened = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(opened) << "opened while the renames were being made";
  replacing.end();
  opener.join();
  EXPECT_TRUE(opened);
  // Inside its own replacement a process never waits for itself.
  ReplaceLock outer(dataPath_, ReplaceLock::Mode::kExclusive);
  ReplaceLock inner(dataPath_, ReplaceLock::Mode::kShared);
  ReplaceLock again(dataPath_, ReplaceLock::Mode::kExclusive);
}

TEST(DataPathOf, IsTheDirectoryPrefix) {
  EXPECT_EQ(dataPathOf("/data/agency/PBMASTER"), "/data/agency/");
  EXPECT_EQ(dataPathOf("D/PBMASTER"), "D/");
  EXPECT_EQ(dataPathOf("PBMASTER"), "");
}

}  // namespace
}  // namespace koral::rt
