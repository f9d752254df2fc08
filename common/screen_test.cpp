// The screen and keyboard helpers, on a console that counts its bells.
#include "common/screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "runtime/console_buffer.h"

namespace koral {
namespace {

// Scripted keys drive the real helpers on a buffered console, and the tests then read back the
// rows, attributes, cursor and bell count. Each test starts with install, which replaces the
// console and resets the shared ScreenContext, so colours and titles have to be set after it. The
// key variable is not reset there. Row texts are indexed from 0 while screen columns count from 1,
// hence the "- 1" in the lookups.
const rt::Key kF10{'\0', 68};

// Keys are handed out in order to waiting reads; inkey sees none.
class BellCountingConsole final : public rt::BufferedConsole {
 public:
  explicit BellCountingConsole(std::deque<rt::Key> keys) : keys_(std::move(keys)) {}
  void beep() override { ++bells; }
  // Counted together with beep, so a helper that rings through either call is noticed.
  void sound(int, double) override { ++bells; }
  rt::Key waitKey() override {
    // Throwing makes a test that reads one key too many fail at once instead of waiting for ever.
    if (keys_.empty()) throw std::runtime_error("no key left");
    rt::Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  rt::Key inkey() override { return {}; }
  // Only counts the call and keeps the queue. The helpers flush before they read, so really
  // emptying it would throw away the scripted keys.
  void flushKeys() override { ++flushes; }
  std::string readLine(int) override { return {}; }
  std::string remainingKeys() const override { return {}; }
  void shutdown() override {}
  bool headless() const override { return true; }
  size_t keysLeft() const { return keys_.size(); }

  int bells = 0;
  int flushes = 0;

 private:
  std::deque<rt::Key> keys_;
};

BellCountingConsole& install(std::deque<rt::Key> keys) {
  auto console = std::make_unique<BellCountingConsole>(std::move(keys));
  // Taken before the pointer is moved away, so that the test can still reach the counters. Use it
  // only until the next install.
  BellCountingConsole& ref = *console;
  rt::Console::install(std::move(console));
  screenContext() = ScreenContext{};
  return ref;
}

std::string trimmed(std::string text) {
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(AnswerPrompt, PrintsTheChoicesAndPlacesTheAnswerAfterThem) {
  // The bells follow from the keys. Without a default both first Enters ring, "n" is shown as "N"
  // and the last Enter takes it: 2 bells, position 2. In the "ABC" case "x", F10 and Esc ring,
  // since Esc does not leave the prompt: 3 bells, and "C" is at position 3.
  struct {
    const char* label;
    std::string allowed;
    std::string defaultAnswer;
    std::deque<rt::Key> keys;
    std::string answer;
    int position;
    int bells;
  } cases[] = {
      {"default taken on Enter", "YN", "N", {"\r"}, "N", 2, 0},
      {"lower case accepted", "YN", "N", {"y", "\r"}, "Y", 1, 0},
      {"Enter rings without a default", "YN", "", {"\r", "\r", "n", "\r"}, "N", 2, 2},
      {"other keys ring", "ABC", "A", {"x", kF10, "\x1b", "c", "\r"}, "C", 3, 3},
      {"last letter wins", "YN", "N", {"Y", "N", "Y", "\r"}, "Y", 1, 0},
  };
  for (auto& c : cases) {
    auto& console = install(c.keys);
    console.locate(23, 10);
    // A value answerPrompt cannot store, so the check below also proves that the position was
    // written.
    int position = -1;
    EXPECT_EQ(answerPrompt(c.allowed, c.defaultAnswer, &position), c.answer) << c.label;
    EXPECT_EQ(position, c.position) << c.label;
    EXPECT_EQ(console.bells, c.bells) << c.label;
    EXPECT_EQ(keyVariable(), c.answer) << c.label;
    EXPECT_EQ(console.keysLeft(), 0u) << c.label;
    EXPECT_GE(console.flushes, 1) << c.label;
    // Remembered column + 2 x letters + 3.
    int answerCol = 10 + 2 * static_cast<int>(c.allowed.size()) + 3;
    // With two letters the answer column is 10 + 4 + 3 = 17, which is index 16 of the row text.
    EXPECT_EQ(console.rowText(23)[answerCol - 1], c.answer[0]) << c.label;
    EXPECT_EQ(console.row(), 23) << c.label;
    EXPECT_FALSE(console.cursorVisible()) << c.label;
  }
  auto& console = install({"\r"});
  console.locate(23, 10);
  answerPrompt("YN", "N");
  // The prompt starts at column 10, so nine untouched blanks come before its own leading blank.
  EXPECT_EQ(trimmed(console.rowText(23)), std::string(9, ' ') + " (Y/N) N");
}

TEST(CentredQuestion, StandsOnRow13AtColumn71MinusLengthHalved) {
  const std::string question = "Did the Exceptions report print successfully ?";
  struct {
    std::deque<rt::Key> keys;
    bool yes;
  } cases[] = {{{"\r"}, false}, {{"y", "\r"}, true}, {{"n", "\r"}, false}};
  for (auto& c : cases) {
    auto& console = install(c.keys);
    screenContext().runTitle = "Production Billing End of Month";
    EXPECT_EQ(askCentredQuestion(question), c.yes);
    // The question has 46 characters, so it starts at column (71 - 46) / 2 = 12, the half dropped.
    int col = (71 - static_cast<int>(question.size())) / 2;
    // The 8 extra characters are the blank added after the question and the 7 of " (Y/N) "; the
    // answer itself lies just beyond them.
    EXPECT_EQ(console.rowText(13).substr(col - 1, question.size() + 8), question + "  (Y/N) ");
    EXPECT_EQ(trimmed(console.rowText(13).substr(0, col - 1)), "");
    EXPECT_NE(console.rowText(3).find("Production Billing End of Month"), std::string::npos);
  }
}

TEST(CentredNotice, ThirtyNineCharactersStartAtColumn21Blinking) {
  auto& console = install({});
  screenContext().barFg = 14;
  screenContext().barBg = 1;
  const std::string notice = " PRINTING END OF MONTH EXCEPTIONS LIST ";
  ASSERT_EQ(notice.size(), 39u);
  showCentredNotice(notice);
  EXPECT_EQ(console.rowText(13).substr(20, 39), notice);
  EXPECT_EQ(console.rowText(13)[19], ' ');
  // Blink bit 128, background 1 in the upper bits (16) and foreground 14 make 158.
  EXPECT_EQ(console.attributeAt(13, 21), 128 | (1 << 4) | 14);
  EXPECT_EQ(console.foreground(), screenContext().textFg);
  EXPECT_FALSE(console.cursorVisible());
  showCentredNotice(" PRINTING ACCRUALS BY JOB ");  // 26 characters: INT(41 - 13)
  // The longer first notice is still on the row to both sides, so only the 26 columns from 28 on
  // are compared.
  EXPECT_EQ(console.rowText(13).substr(27, 26), " PRINTING ACCRUALS BY JOB ");
}

TEST(WaitEnterOrEsc, IgnoresEveryOtherKeyWithABell) {
  auto& console = install({kF10, "a", "\t", "\x1b", "\r"});
  EXPECT_EQ(waitEnterOrEsc(), "\x1b");
  EXPECT_EQ(console.bells, 3);
  EXPECT_EQ(keyVariable(), "\x1b");
  // The first call stopped at Esc and left Enter in the queue; reading it now adds no bell.
  EXPECT_EQ(waitEnterOrEsc(), "\r");
  EXPECT_EQ(console.bells, 3);
}

TEST(StatusLines, AskEnterOrEscShowsTheTextThenClearsTheLines) {
  auto& console = install({"x", "\r"});
  screenContext().statusFg = 0;
  screenContext().statusBg = 7;
  EXPECT_EQ(askEnterOrEsc("Press <Enter> to continue or <Esc> to quit."), "\r");
  EXPECT_EQ(console.bells, 1);
  // One flush, made by askEnterOrEsc before it waits; the wrong key "x" does not cause another.
  EXPECT_EQ(console.flushes, 1);
  EXPECT_EQ(trimmed(console.rowText(25)), "");
  EXPECT_EQ(console.row(), 25);
  EXPECT_EQ(console.foreground(), 0);  // the status colours stay set
  EXPECT_EQ(console.background(), 7);
}

TEST(StatusLines, StatusMessageStandsOnRow25InTheStatusColours) {
  auto& console = install({});
  screenContext().statusFg = 1;
  screenContext().statusBg = 3;
  showStatusMessage("Press <F10> to suspend printing.");
  EXPECT_EQ(trimmed(console.rowText(25)), "Press <F10> to suspend printing.");
  EXPECT_EQ(console.attributeAt(25, 1), (3 << 4) | 1);
  // Row 24 keeps the text colours because both rows are blanked before the status colours are set.
  EXPECT_EQ(console.attributeAt(24, 1), (screenContext().textBg << 4) | screenContext().textFg);
}

TEST(Screen, ClearWorkAreaLeavesFrameAndStatusLines) {
  auto& console = install({});
  for (int r = 1; r <= rt::kRows; ++r) {
    console.locate(r, 1);
    console.print("x");
  }
  clearWorkArea();
  for (int r = 1; r <= rt::kRows; ++r) {
    bool work = r >= 6 && r <= 20;
    EXPECT_EQ(trimmed(console.rowText(r)), work ? "" : "x") << r;
  }
}

TEST(Screen, TitleScreenClearsAndDrawsTheHeading) {
  auto& console = install({});
  console.locate(15, 1);
  console.print("old");
  screenContext().companyCode = "314";
  screenContext().runTitle = "Print Preview Invoices";
  drawTitleScreen();
  EXPECT_EQ(trimmed(console.rowText(15)), "");
  EXPECT_NE(console.rowText(3).find("Print Preview Invoices"), std::string::npos);
  EXPECT_NE(console.rowText(4).find("Company 314"), std::string::npos);
  // The old text's cell has the text colours, not the frame's, because the screen is cleared in
  // them before the heading is drawn.
  EXPECT_EQ(console.attributeAt(15, 1), (screenContext().textBg << 4) | screenContext().textFg);
}

TEST(Keys, WaitKeyStoresTheKeyAndExtendedKeysStayTwoCharacters) {
  install({kF10});
  EXPECT_EQ(waitKey(), kF10);
  // The first character of an extended key is a null, so the size shows that the key was not cut
  // short as a C string would be.
  EXPECT_EQ(keyVariable().size(), 2u);
  EXPECT_EQ(keyVariable()[1], 68);
}

}  // namespace
}  // namespace koral
