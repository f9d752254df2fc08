// koral menu on a real pseudo-terminal: the menu appears, choosing Exit ends it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/run_lock.h"
#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

// Reads what the terminal shows until `text` has appeared or nothing more comes.
bool readUntil(int fd, const std::string& text, std::string& seen) {
  char buf[4096];
  for (int idle = 0; idle < 50 && seen.find(text) == std::string::npos;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) {
      ++idle;
      continue;
    }
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

// koral menu DIR on a pseudo-terminal of 80 x 25; false when there is none.
bool startMenu(const std::string& dir, pid_t& pid, int& master) {
  std::string tool = std::string(std::getenv("KORAL_BIN")) + "/koral";
  winsize size{25, 80, 0, 0};
  pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("KORAL_KEYS");
    ::alarm(60);  // the menu never outlives a broken test
    ::execl(tool.c_str(), "koral", "menu", dir.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return true;
}

// Exit from the menu; true when koral menu then ended with status 0.
bool exitMenu(pid_t pid, int master, std::string& seen) {
  if (::write(master, "7", 1) != 1) return false;
  readUntil(master, "\x01never", seen);  // drain the terminal until the menu has gone
  int status = 0;
  pid_t done = ::waitpid(pid, &status, 0);  // bounded by the child's alarm
  ::close(master);
  return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(KoralMenu, ShowsTheMenuOnATerminalAndExits) {
  ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  pid_t pid = -1;
  int master = -1;
  if (!startMenu(dir, pid, master)) GTEST_SKIP() << "no pseudo-terminal";
  std::string seen;
  bool shown = readUntil(master, "Advance/Quote Billing Status", seen);
  EXPECT_TRUE(shown) << seen;
  EXPECT_NE(seen.find("Bill Clients and Print Invoices"), std::string::npos);
  EXPECT_TRUE(exitMenu(pid, master, seen)) << "koral menu did not end after Exit";
}

// A second clerk who chooses a billing run while another run holds the data directory is
// told at once who holds it, changes nothing, and is back at the menu after a key.
TEST(KoralMenu, SecondClerkIsToldWhoHoldsTheDataDirectory) {
  ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  ::setenv("KORAL_CLOCK", "2024-03-29 17:00:00", 1);
  rt::RunHolder holder;
  std::string error;
  ASSERT_EQ(rt::takeRunLock(dir + "/", "Production Billing End of Month", holder, error),
            rt::RunLockStatus::kHeld)
      << error;
  std::string before = koral({"dump", dir, "KOPARM", "--raw"}).out;
  pid_t pid = -1;
  int master = -1;
  if (!startMenu(dir, pid, master)) GTEST_SKIP() << "no pseudo-terminal";
  std::string seen;
  ASSERT_TRUE(readUntil(master, "Advance/Quote Billing Status", seen)) << seen;
  ASSERT_EQ(::write(master, "1", 1), 1);
  EXPECT_TRUE(readUntil(master, "Press any key to return to the menu.", seen)) << seen;
  for (const std::string& words : std::vector<std::string>{
           "Another run is using these data files, so this one cannot start now.",
           "Production Billing End of Month", "03-29-24 17:00",
           "process " + std::to_string(::getpid()),
           "Nothing has been changed.  Try again when that run has ended."})
    EXPECT_NE(seen.find(words), std::string::npos) << words << "\n" << seen;
  seen.clear();
  ASSERT_EQ(::write(master, "\r", 1), 1);
  EXPECT_TRUE(readUntil(master, "Arrow keys or option number", seen)) << seen;
  EXPECT_TRUE(exitMenu(pid, master, seen)) << "koral menu did not end after Exit";
  rt::releaseRunLock();
  ::unsetenv("KORAL_CLOCK");
  EXPECT_EQ(koral({"dump", dir, "KOPARM", "--raw"}).out, before);
}

}  // namespace
}  // namespace koral::tool::test
