// The terminal backend driven through a pseudo-terminal: a child process draws with
// ncurses and reads keys; the test plays the terminal (reads its output, types keys).
#include <fcntl.h>
#include <poll.h>

#include <thread>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "runtime/console.h"

namespace koral::rt {
namespace {

constexpr auto kPatience = std::chrono::seconds(15);

std::string describe(const Key& key) {
  if (key.size() == 2 && key[0] == '\0') return "0+" + std::to_string(key[1]);
  return key;
}

// The program run on the terminal: shows a text at row 5, column 10, reads two keys
// and shows what they were; exits 0 when they were F10 and "x".
[[noreturn]] void showTextAndReadTwoKeys() {
  auto console = makeTerminalConsole();
  console->locate(5, 10);
  console->print("READY FOR KEYS");
  Key first = console->waitKey();
  Key second = console->waitKey();
  console->locate(7, 1);
  console->print("KEYS " + describe(first) + " " + describe(second) + " END");
  console->inkey();
  console->shutdown();
  _exit(first == Key{'\0', 68} && second == "x" ? 0 : 1);
}

class PtyChild {
 public:
  // False when no pseudo-terminal can be had.
  bool start(int cols, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      alarm(30);
      setenv("TERM", "xterm", 1);
      unsetenv("LINES");
      unsetenv("COLUMNS");
      showTextAndReadTwoKeys();
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads the terminal's output until it holds `text` (true) or time runs out.
  bool readUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !readSome()) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  void resize(int cols, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // The child's exit status, or -1 when it did not end in time.
  int exitStatus() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      readSome();
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, 100) < 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    return n > 0 || errno == EAGAIN || errno == EINTR;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string output_;
};

#define START_OR_SKIP(child, cols, rows) \
  if (!(child).start(cols, rows)) GTEST_SKIP() << "no pseudo-terminal"

TEST(TerminalConsole, DrawsTextAndDeliversFunctionKeysAsExtendedCodes) {
  PtyChild child;
  START_OR_SKIP(child, 80, 25);
  ASSERT_TRUE(child.readUntil("READY FOR KEYS")) << child.output();
  child.type("\x1b[21~");  // F10 on an xterm
  child.type("x");
  ASSERT_TRUE(child.readUntil("KEYS 0+68 x END")) << child.output();
  EXPECT_EQ(child.exitStatus(), 0) << child.output();
}

TEST(TerminalConsole, SmallTerminalAsksToBeEnlargedThenDraws) {
  PtyChild child;
  START_OR_SKIP(child, 60, 20);
  ASSERT_TRUE(child.readUntil("Please enlarge this window")) << child.output();
  EXPECT_EQ(child.output().find("READY FOR KEYS"), std::string::npos);
  child.resize(80, 25);
  // A second change of size in case the first came before the child watched for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.resize(81, 26);
  ASSERT_TRUE(child.readUntil("READY FOR KEYS")) << child.output();
  child.type("\x1b[21~x");
  EXPECT_EQ(child.exitStatus(), 0) << child.output();
}

TEST(TerminalConsole, EscOnTheEnlargeRequestEndsTheProgram) {
  PtyChild child;
  START_OR_SKIP(child, 79, 25);
  ASSERT_TRUE(child.readUntil("press Esc to end the program")) << child.output();
  child.type("\x1b");
  EXPECT_EQ(child.exitStatus(), 1) << child.output();
  EXPECT_NE(child.output().find("the terminal is smaller than 80 x 25"), std::string::npos);
}

}  // namespace
}  // namespace koral::rt
