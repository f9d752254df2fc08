// The run-time module's screen routines on a headless console.
#include "runtime/rtm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace koral::rt {
namespace {

// A failed ASSERT_TRUE leaves only this helper, not the test that called it, and it needs a
// function returning void. The console is then not replaced.
void installScript(const std::string& script) {
  std::vector<ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(parseKeyScript(script, keys, error)) << error;
  Console::install(makeHeadlessConsole(std::move(keys), ""));
}

std::string trimmed(std::string text) {
  // For a row of blanks the search gives npos; adding 1 wraps it to 0, so everything is erased and
  // the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Collects characters only, so comparing two of these texts says nothing about colours.
std::string screenText() {
  std::string text;
  for (int r = 1; r <= kRows; ++r) text += Console::get().rowText(r) + "\n";
  return text;
}

TEST(MessageLine, ShowsTheTextPaddedTo80InItsColoursAndKeepsTheCurrentOnes) {
  installScript("");
  Console& console = Console::get();
  console.color(7, 0);
  console.locate(25, 1);
  // Fills the row first, so that any column messageLine failed to blank would show an x.
  console.print(std::string(80, 'x'));
  messageLine(25, "Press <F10> to continue printing.", 0, 7);
  EXPECT_EQ(console.rowText(25), "Press <F10> to continue printing." + std::string(47, ' '));
  // An attribute holds the background in the upper four bits and the foreground in the lower four.
  // Column 80 lies in the padding, so this shows that the blanks take the message's colours too.
  EXPECT_EQ(console.attributeAt(25, 80), (7 << 4) | 0);
  EXPECT_EQ(console.foreground(), 7);
  EXPECT_EQ(console.background(), 0);
  EXPECT_EQ(console.row(), 25);
  EXPECT_EQ(console.col(), 34);
  // Printing into column 80 of the last row is where a terminal may scroll; row 25 would then have
  // moved up to here.
  EXPECT_EQ(trimmed(console.rowText(24)), "");  // no scroll
}

TEST(ScreenFrame, DrawsRowsOneToFiveOnly) {
  installScript("");
  Console& console = Console::get();
  // Marks each row, so that the check at the end can tell untouched rows from cleared ones.
  for (int r = 1; r <= kRows; ++r) {
    console.locate(r, 1);
    console.print("old");
  }
  screenFrame(7, 1, 1, "042", "Bill Clients and Print Invoices", "03/15/24");
  EXPECT_EQ(console.rowText(1), "+" + std::string(78, '-') + "+");
  EXPECT_EQ(console.rowText(5), console.rowText(1));
  EXPECT_EQ(console.rowText(2).substr(0, 7), "| KORAL");
  // Offset 70 is two for the left edge plus 68 of the 76 inner columns, which places the date
  // flush against the right edge.
  EXPECT_EQ(console.rowText(2).substr(70), "03/15/24 |");
  EXPECT_NE(console.rowText(3).find("Bill Clients and Print Invoices"), std::string::npos);
  EXPECT_NE(console.rowText(4).find("Company 042"), std::string::npos);
  EXPECT_EQ(console.attributeAt(3, 40), (1 << 4) | 7);
  for (int r = 6; r <= kRows; ++r) EXPECT_EQ(trimmed(console.rowText(r)), "old") << r;
}

TEST(ErrorReport, ShowsTheErrorWaitsForAKeyAndRestoresTheScreen) {
  // Enter answers the box and the rest must stay unread. This also relies on the headless console
  // keeping its scripted keys when flushKeys is called.
  installScript("{ENTER}after");
  Console& console = Console::get();
  console.locate(10, 1);
  console.print("under the box");
  std::string before = screenText();
  ::testing::internal::CaptureStderr();
  errorReport(53, 4, "001", 5, "/data/PBMASTER.DAT");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(screenText(), before);
  EXPECT_EQ(console.remainingKeys(), "after");
  EXPECT_NE(err.find("error 53: A file was not found. File /data/PBMASTER.DAT, operation get "
                     "equal. Status 4, company 001."),
            std::string::npos)
      << err;
}

// The box is gone from the screen once errorReport returns, so its contents are looked for in the
// console's log instead.
TEST(ErrorReport, BoxContents) {
  std::string log = ::testing::TempDir() + "rtm_error_box.log";
  // Text left in the log by an earlier run could otherwise satisfy the checks.
  std::remove(log.c_str());
  std::vector<ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(parseKeyScript("x", keys, error));
  Console::install(makeHeadlessConsole(std::move(keys), log));
  ::testing::internal::CaptureStderr();
  errorReport(245, 0, "007", 0, "");
  ::testing::internal::GetCapturedStderr();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The meaning has 66 characters and is wrapped at 56, so only its first sentence is searched
  // for; the whole would not be found on one row.
  for (const char* part : {"Error 245 has occurred.", "This program was started without the menu.",
                           "Status:     0", "Company:    007", "Press any key to continue."}) {
    EXPECT_NE(text.str().find(part), std::string::npos) << part;
  }
  // No file name was passed, so the operation must be left out although its code 0 is a known one.
  EXPECT_EQ(text.str().find("Operation:"), std::string::npos);
}

TEST(ErrorReport, MeaningsAndOperations) {
  EXPECT_EQ(errorMeaning(246), "No file channel is free: too many files are open.");
  EXPECT_EQ(errorMeaning(27), "The printer is out of paper.");
  EXPECT_NE(errorMeaning(12345).find("unexpected"), std::string::npos);
  // Code 8 falls in a gap between the known operations and so checks the fallback wording.
  const std::pair<int, const char*> ops[] = {
      {0, "open"},          {1, "close"},        {2, "insert"},
      {3, "update"},        {4, "delete"},       {5, "get equal"},
      {6, "get next"},      {7, "get previous"}, {9, "get greater or equal"},
      {12, "get first"},    {13, "get last"},    {14, "create"},
      {22, "get position"}, {23, "get direct"},  {8, "operation 8"},
  };
  for (const auto& [code, name] : ops) EXPECT_EQ(fileOperationName(code), name) << code;
}

TEST(KeyPrompt, ShowsThePromptOnTheStatusLinesAndReturnsTheKey) {
  installScript("{ESC}");
  // A key comes back as a string, here the single escape character. The prompt is still on the
  // screen afterwards, so its rows can be read below.
  EXPECT_EQ(keyPrompt(), "\x1b");
  Console& console = Console::get();
  EXPECT_EQ(trimmed(console.rowText(24)), "An error occurred while recovering.");
  EXPECT_EQ(trimmed(console.rowText(25)),
            "Press Esc to end the program, any other key to return to the menu.");
}

}  // namespace
}  // namespace koral::rt
