// koral menu on a real pseudo-terminal: the menu appears, F1 helps, the reprint says
// when there is nothing to reprint, a second clerk is told who holds the data directory,
// choosing Exit ends it.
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

// koral menu on a fresh data directory in a pseudo-terminal of 80 x 25.
class MenuOnTerminal {
 public:
  // False when no pseudo-terminal can be had.
  bool start(const std::string& dir) {
    std::string tool = std::string(std::getenv("KORAL_BIN")) + "/koral";
    winsize size{25, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::setenv("TERM", "xterm", 1);
      ::unsetenv("KORAL_KEYS");
      ::alarm(60);  // the menu never outlives a broken test
      ::execl(tool.c_str(), "koral", "menu", dir.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    return true;
  }
  int master() const { return master_; }
  bool type(const std::string& keys) {
    return ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // Chooses Exit (option 8) and waits for the menu to end: true when it ended with 0.
  bool exitsOnExit() {
    if (!type("8")) return false;
    std::string seen;
    readUntil(master_, "\x01never", seen);  // drain the terminal until the menu has gone
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, 0);  // bounded by the child's alarm
    ::close(master_);
    return done == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

TEST(KoralMenu, ShowsTheMenuOnATerminalAndExits) {
  ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  MenuOnTerminal menu;
  if (!menu.start(dir)) GTEST_SKIP() << "no pseudo-terminal";
  std::string seen;
  bool shown = readUntil(menu.master(), "Advance/Quote Billing Status", seen);
  EXPECT_TRUE(shown) << seen;
  EXPECT_NE(seen.find("Bill Clients and Print Invoices"), std::string::npos);
  EXPECT_TRUE(menu.exitsOnExit()) << "koral menu did not end after Exit";
}

// F1 explains the option under the cursor; option 7 reprints the last invoices through
// the options program and the invoice printing, which says when there are none; the
// menu comes back after each.
TEST(KoralMenu, HelpAndReprintFromTheMenu) {
  ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  MenuOnTerminal menu;
  if (!menu.start(dir)) GTEST_SKIP() << "no pseudo-terminal";
  struct Step {
    const char* keys;   // typed once the text before has appeared
    const char* shows;  // what the screen shows next
  } steps[] = {
      {"", "7.  Reprint Invoices"},
      {"\x1bOP", "Help: Bill Clients and Print Invoices"},  // F1 on an xterm
      {"x", "Arrow keys or option number to choose"},
      {"7", "There are no invoices to reprint."},
      {"x", "Reprint Invoices"},
  };
  for (const Step& step : steps) {
    std::string seen;
    ASSERT_TRUE(menu.type(step.keys));
    ASSERT_TRUE(readUntil(menu.master(), step.shows, seen)) << step.shows << "\n" << seen;
  }
  EXPECT_TRUE(menu.exitsOnExit()) << "koral menu did not end after Exit";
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
  MenuOnTerminal menu;
  if (!menu.start(dir)) GTEST_SKIP() << "no pseudo-terminal";
  std::string seen;
  ASSERT_TRUE(readUntil(menu.master(), "Advance/Quote Billing Status", seen)) << seen;
  ASSERT_TRUE(menu.type("1"));
  EXPECT_TRUE(readUntil(menu.master(), "Press any key to return to the menu.", seen)) << seen;
  for (const std::string& words : std::vector<std::string>{
           "Another run is using these data files, so this one cannot start now.",
           "Production Billing End of Month", "03-29-24 17:00",
           "process " + std::to_string(::getpid()),
           "Nothing has been changed.  Try again when that run has ended."})
    EXPECT_NE(seen.find(words), std::string::npos) << words << "\n" << seen;
  seen.clear();
  ASSERT_TRUE(menu.type("\r"));
  EXPECT_TRUE(readUntil(menu.master(), "Arrow keys or option number", seen)) << seen;
  EXPECT_TRUE(menu.exitsOnExit()) << "koral menu did not end after Exit";
  rt::releaseRunLock();
  ::unsetenv("KORAL_CLOCK");
  EXPECT_EQ(koral({"dump", dir, "KOPARM", "--raw"}).out, before);
}

}  // namespace
}  // namespace koral::tool::test
