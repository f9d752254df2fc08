// The virtual screen and the headless console: output, keys from a script, the end of
// the script, the screen log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/console.h"

namespace koral::rt {
namespace {

// A script that does not parse fails the calling test through EXPECT_TRUE, but the helper still
// returns a console built from whatever keys the parser left. With no log path given, an empty one
// is passed on.
std::unique_ptr<Console> headless(const std::string& script, const std::string& log = "") {
  std::vector<ScriptKey> keys;
  std::string error;
  EXPECT_TRUE(parseKeyScript(script, keys, error)) << error;
  return makeHeadlessConsole(std::move(keys), log);
}

// Screen rows come back padded with blanks, so the tests cut the tail before comparing. For an
// all-blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the erase empties the
// string.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Columns 78, 79 and 80 take "abc", and the other two letters go to row 4, which leaves the cursor
// at column 3. rowText is indexed from 0, so column 78 is at substr(77). printLine then writes its
// text at the cursor before it moves to column 1 of row 5.
TEST(VirtualScreen, PrintsAtTheCursorAndWrapsAtColumn80) {
  auto console = headless("");
  console->locate(3, 78);
  console->print("abcde");
  EXPECT_EQ(console->rowText(3).substr(77), "abc");
  EXPECT_EQ(trimmed(console->rowText(4)), "de");
  EXPECT_EQ(console->row(), 4);
  EXPECT_EQ(console->col(), 3);
  console->printLine("!");
  EXPECT_EQ(console->row(), 5);
  EXPECT_EQ(console->col(), 1);
}

// The 80th character in row 25 must not scroll by itself, or a program could never fill the whole
// screen. The scroll is due only when "more" is printed: the row of z moves up to 24 and "top" is
// lost. The empty printLine scrolls once more, which takes the z row to 23.
TEST(VirtualScreen, FillingTheLastRowDoesNotScrollButPrintingPastItDoes) {
  auto console = headless("");
  console->locate(1, 1);
  console->print("top");
  console->locate(25, 1);
  console->print(std::string(80, 'z'));
  EXPECT_EQ(trimmed(console->rowText(1)), "top");
  console->print("more");
  EXPECT_EQ(trimmed(console->rowText(24)), std::string(80, 'z'));
  EXPECT_EQ(trimmed(console->rowText(25)), "more");
  EXPECT_EQ(trimmed(console->rowText(1)), "");
  console->printLine("");
  EXPECT_EQ(trimmed(console->rowText(23)), std::string(80, 'z'));
}

// Adding 16 to a foreground colour asks for blinking, which the attribute keeps in bit 7: colour
// 30 on background 4 gives 128 + 64 + 14 = 206. Clearing the screen fills the cells with the
// colours then in force, here 16 + 7 = 23, and sends the cursor home.
TEST(VirtualScreen, ColoursBlinkAndClearScreen) {
  auto console = headless("");
  console->color(14 + 16, 4);
  console->locate(2, 2);
  console->print("x");
  EXPECT_EQ(console->attributeAt(2, 2), 128 | (4 << 4) | 14);
  console->color(7, 1);
  console->cls();
  EXPECT_EQ(console->attributeAt(2, 2), (1 << 4) | 7);
  EXPECT_EQ(trimmed(console->rowText(2)), "");
  EXPECT_EQ(console->row(), 1);
}

// The image must carry the cursor and colours as well as the cells: after the restore the column
// is 9 (5 plus the four letters) and the foreground is 7 again, not the 2 set in between.
TEST(VirtualScreen, SaveAndRestore) {
  auto console = headless("");
  console->locate(10, 5);
  console->print("kept");
  ScreenImage image = console->saveScreen();
  console->color(2, 3);
  console->cls();
  console->restoreScreen(image);
  EXPECT_EQ(trimmed(console->rowText(10)), "    kept");
  EXPECT_EQ(console->row(), 10);
  EXPECT_EQ(console->col(), 9);
  EXPECT_EQ(console->foreground(), 7);
}

// A key marked "!" is handed to a check as well as to a wait, while a plain key blocks the checks
// until a wait takes it. Once waitKey has taken F10, the busy Esc is at the front and inkey gets
// it; the plain "b" then holds back the next check.
TEST(HeadlessKeys, BusyKeysReachEveryReadPlainKeysOnlyWaits) {
  auto console = headless("!a{F10}!{ESC}b");
  EXPECT_EQ(console->inkey(), "a");
  EXPECT_EQ(console->inkey(), "");  // F10 is typed only when the program waits
  EXPECT_EQ(console->waitKey(), (Key{'\0', 68}));
  EXPECT_EQ(console->inkey(), "\x1b");
  EXPECT_EQ(console->inkey(), "");
  EXPECT_EQ(console->remainingKeys(), "b");
  EXPECT_EQ(console->waitKey(), "b");
}

// The first discard meets the busy "x" and the second the plain Enter, and neither takes anything
// out of the script.
TEST(HeadlessKeys, BusyKeysArePressedAtTheNextReadSoADiscardKeepsThem) {
  auto console = headless("!x{ENTER}!z");
  console->flushKeys();
  EXPECT_EQ(console->remainingKeys(), "!x{ENTER}!z");
  EXPECT_EQ(console->inkey(), "x");
  console->flushKeys();
  EXPECT_EQ(console->waitKey(), "\r");
  EXPECT_EQ(console->inkey(), "z");
}

// Each step: "f" discards waiting keys, "i" checks without waiting, "w" waits; the
// keys the reads got, "-" for a check that found none.
TEST(HeadlessKeys, TypedAheadKeysGoWithADiscardUnlessReadFirst) {
  // "~" marks a typed-ahead key, which a discard removes only while it is at the front of the
  // script. With "~ab" and "wfw" the first wait takes "a", the discard then meets the plain "b"
  // and leaves it, and the last wait gets "b".
  struct Case {
    const char* label;
    const char* script;
    const char* steps;
    const char* got;
    const char* left;
  } cases[] = {
      {"discarded before the wait", "~a{ENTER}", "fw", "\r", ""},
      {"every typed-ahead key in front goes", "~a~b~cx", "fw", "x", ""},
      {"read before the discard", "~ab", "wfw", "ab", ""},
      {"a check gets it", "~ab", "iw", "ab", ""},
      {"a plain key stops the discard", "x~a", "fww", "xa", ""},
      {"a busy key stops the discard", "!x~a", "fii", "xa", ""},
      {"nothing to discard", "ab", "fi", "-", "ab"},
      {"the discard of an empty script", "", "f", "", ""},
  };
  for (const Case& c : cases) {
    auto console = headless(c.script);
    std::string got;
    for (const char* step = c.steps; *step; ++step) {
      if (*step == 'f') console->flushKeys();
      if (*step == 'w') got += console->waitKey();
      if (*step == 'i') {
        Key key = console->inkey();
        // An empty key would leave no trace in got, so a check that finds nothing is recorded as
        // "-".
        got += key.empty() ? "-" : key;
      }
    }
    EXPECT_EQ(got, c.got) << c.label;
    EXPECT_EQ(console->remainingKeys(), c.left) << c.label;
  }
}

// Backspace takes the "x" out again, so "12" and "34" just fill the limit of 4. F1 adds nothing,
// and Enter ends the read without touching "rest". The echo starts at column 10, hence the nine
// blanks.
TEST(HeadlessKeys, ReadLineEchoesAndEdits) {
  auto console = headless("12x{BKSP}34{F1}{ENTER}rest");
  console->locate(7, 10);
  EXPECT_EQ(console->readLine(4), "1234");
  EXPECT_EQ(trimmed(console->rowText(7)), std::string(9, ' ') + "1234");
  EXPECT_EQ(console->remainingKeys(), "rest");
}

// Characters past the limit are dropped, and the read still goes on until Enter.
TEST(HeadlessKeys, ReadLineStopsAtTheMaximumLength) {
  auto console = headless("abcdef{ENTER}");
  EXPECT_EQ(console->readLine(3), "abc");
}

using HeadlessDeathTest = ::testing::Test;

// The exit hook must run before the message is written, which the order of the two texts in the
// pattern checks. The busy "a" satisfies the first wait, and the second finds the script empty.
// The "threadsafe" style runs each statement in a fresh child process, so the hook set there does
// not reach other tests.
TEST(HeadlessDeathTest, WaitingWithNoKeyLeftEndsTheRunWithStatus3) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto console = headless("!a");
        Console::setExitHook([] { std::fputs("hook ran\n", stderr); });
        console->waitKey();
        console->waitKey();
      },
      ::testing::ExitedWithCode(3), "hook ran\nkeyboard script ended");
  // A readLine whose script runs out before Enter ends the run too, rather than returning "ab".
  EXPECT_EXIT(
      {
        auto console = headless("ab");
        console->readLine(10);
      },
      ::testing::ExitedWithCode(3), "keyboard script ended");
}

TEST(HeadlessKeys, InkeyWithNoKeyLeftDoesNotEndTheRun) {
  auto console = headless("");
  EXPECT_EQ(console->inkey(), "");
  console->flushKeys();
}

// The variable is set inside the child process, so the bad script cannot leak into other tests.
// The braces are escaped because the expected text is a regular expression.
TEST(HeadlessDeathTest, MalformedScriptInTheEnvironmentEndsWithStatus2) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("KORAL_KEYS", "Y{NOPE}", 1);
        makeConsoleFromEnvironment();
      },
      ::testing::ExitedWithCode(2), "bad keyboard script in KORAL_KEYS: unknown key \\{NOPE\\}");
}

// Both variables are cleared as soon as the console exists, so that later tests do not pick them
// up; the keys read afterwards show that the script was already taken over.
TEST(HeadlessKeys, EnvironmentScriptAndLog) {
  std::string log = ::testing::TempDir() + "console_env_screen.log";
  std::remove(log.c_str());
  setenv("KORAL_KEYS", "!q{ENTER}", 1);
  setenv("KORAL_SCREEN_LOG", log.c_str(), 1);
  auto console = makeConsoleFromEnvironment();
  unsetenv("KORAL_KEYS");
  unsetenv("KORAL_SCREEN_LOG");
  EXPECT_TRUE(console->headless());
  EXPECT_EQ(console->inkey(), "q");
  EXPECT_EQ(console->waitKey(), "\r");
  std::ifstream in(log);
  EXPECT_TRUE(in.good());
}

TEST(ScreenLog, AppendsTheScreenAtEveryWait) {
  std::string log = ::testing::TempDir() + "console_screen.log";
  // The log is appended to, so one left by an earlier run would spoil the exact comparison below.
  std::remove(log.c_str());
  auto console = headless("!a{ENTER}b{ENTER}", log);
  console->locate(1, 3);
  console->print("first");
  EXPECT_EQ(console->inkey(), "a");  // a check without waiting is not logged
  console->waitKey();
  console->locate(25, 80);
  console->print("#");
  // The read takes two keys, "b" and Enter, but logs one screen, taken before the echo: "b" is not
  // in the expected text.
  console->readLine(5);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Each screen is 25 lines with trailing blanks cut: "first" and 24 empty lines here, then
  // "first", 23 empty lines and the row ending in "#" below.
  std::string screen1 = "  first\n" + std::string(24, '\n');
  std::string screen2 = "  first\n" + std::string(23, '\n') + std::string(79, ' ') + "#\n";
  std::string rule = std::string(80, '=') + "\n";
  EXPECT_EQ(text.str(), screen1 + rule + screen2 + rule);
}

}  // namespace
}  // namespace koral::rt
