// koral menu on a real pseudo-terminal: the menu appears, choosing Exit ends it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

TEST(KoralMenu, ShowsTheMenuOnATerminalAndExits) {
  ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  std::string tool = std::string(std::getenv("KORAL_BIN")) + "/koral";
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) GTEST_SKIP() << "no pseudo-terminal";
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("KORAL_KEYS");
    ::alarm(60);  // the menu never outlives a broken test
    ::execl(tool.c_str(), "koral", "menu", dir.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  std::string seen;
  bool shown = readUntil(master, "Advance/Quote Billing Status", seen);
  EXPECT_TRUE(shown) << seen;
  EXPECT_NE(seen.find("Bill Clients and Print Invoices"), std::string::npos);
  ASSERT_EQ(::write(master, "8", 1), 1);  // Exit
  readUntil(master, "\x01never", seen);  // drain the terminal until the menu has gone
  int status = 0;
  pid_t done = ::waitpid(pid, &status, 0);  // bounded by the child's alarm
  ::close(master);
  ASSERT_EQ(done, pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "koral menu did not end after Exit: " << status;
}

// F1 explains the option under the cursor; option 7 reprints the last invoices through
// the options program and the invoice printing, which says when there are none; the
// menu comes back after each.
TEST(KoralMenu, HelpAndReprintFromTheMenu) {
  ScratchDir scratch;
  std::string dir = scratch.file("data");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  std::string tool = std::string(std::getenv("KORAL_BIN")) + "/koral";
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) GTEST_SKIP() << "no pseudo-terminal";
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("KORAL_KEYS");
    ::alarm(60);
    ::execl(tool.c_str(), "koral", "menu", dir.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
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
    ssize_t length = static_cast<ssize_t>(std::strlen(step.keys));
    ASSERT_EQ(::write(master, step.keys, static_cast<size_t>(length)), length);
    ASSERT_TRUE(readUntil(master, step.shows, seen)) << step.shows << "\n" << seen;
  }
  ASSERT_EQ(::write(master, "8", 1), 1);  // Exit
  std::string seen;
  readUntil(master, "\x01never", seen);
  int status = 0;
  pid_t done = ::waitpid(pid, &status, 0);
  ::close(master);
  ASSERT_EQ(done, pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace koral::tool::test
