// The report printer: headings, pages and their breaks, the no-records page, the
// operator's keys while printing, and a printer fault repeated line.
#include "common/reportprinter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/console.h"
#include "runtime/runtime_error.h"

namespace koral {
namespace {

namespace fs = std::filesystem;

const rt::Key kF10 = std::string("\0D", 2);

// Keys to hand out without waiting (typed ahead) and when waited for; records what the
// status lines showed and how often waiting keys were discarded.
class ScriptKeyboard : public ReportKeyboard {
 public:
  // ahead holds keys typed before anyone waits, waited those typed during a wait; inkey sees only
  // the first.
  std::deque<rt::Key> ahead, waited;
  std::vector<std::string> shown;
  int flushes = 0;
  rt::Key inkey() override { return take(ahead); }
  rt::Key waitKey() override {
    if (!ahead.empty()) return take(ahead);
    // Throwing ends a wait whose script lacks the F10 that checkKeyboard loops for; returning an
    // empty key would loop forever.
    if (waited.empty()) throw std::runtime_error("key script ended");
    return take(waited);
  }
  void flushKeys() override {
    // Only keys typed ahead are discarded, since the waited ones count as typed after the flush.
    ahead.clear();
    ++flushes;
  }
  void showStatusMessage(const std::string& text) override { shown.push_back(text); }

 private:
  static rt::Key take(std::deque<rt::Key>& keys) {
    // An empty key stands for no key pressed.
    if (keys.empty()) return {};
    rt::Key k = keys.front();
    keys.pop_front();
    return k;
  }
};

std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

class ReportPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("koral-report-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A fixed clock makes the date and time in the headings comparable as text.
    setenv("KORAL_CLOCK", "2024-01-05 09:30:15", 1);
    // Printer settings from the surrounding environment must not redirect or fail the output under
    // test.
    unsetenv("KORAL_PRINTER");
    unsetenv("KORAL_PRINTER_FAULT");
    block_.dataPath = dir_.string() + "/";
    block_.printerFormFeed = "\f";
    block_.printerCompressed = "\x0f";
    block_.printerNormal = "\x12";
    report_.keyboard = &keys_;
    // Six fixed lines and two column headings use 8 of the 10 lines, so each page holds two rows.
    report_.pageLength = 10;
    report_.parts.columnHeadings = {"NAME      AMOUNT", "----      ------"};
    report_.parts.noRecordsLine = " There are no exceptions to print ";
    report_.parts.footnote = {"* footnote"};
    // At width 60 the 11-character title starts at position (60 - 11) / 2 + 1 = 25 and the company
    // at 29, which gives the blanks that pageHead expects.
    HeadingLines h = makeHeading("TEST REPORT", 1, "PB", "ACME", 60);
    report_.headLine1 = h.headLine1;
    report_.headLine2 = h.headLine2;
  }
  void TearDown() override {
    unsetenv("KORAL_CLOCK");
    unsetenv("KORAL_PRINTER_FAULT");
    fs::remove_all(dir_);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The heading block of page n as printed.
  std::vector<std::string> pageHead(int n) const {
    std::string page = std::to_string(n);
    // The page number stands right-aligned in four columns, and the second heading line keeps its
    // trailing blanks up to width 60.
    return {"\x0f",
            "05JAN24  09:30" + std::string(10, ' ') + "TEST REPORT" + std::string(16, ' ') +
                "Page " + std::string(4 - page.size(), ' ') + page,
            "PB" + std::string(26, ' ') + "ACME" + std::string(28, ' '),
            "",
            "",
            "",
            "NAME      AMOUNT",
            "----      ------"};
  }
  // Follows the loop of a real report: the keyboard is checked before each row, and a stop leaves
  // the loop.
  void printRows(int count) {
    for (int i = 1; i <= count; ++i) {
      checkKeyboard(report_);
      if (report_.stopPrinting) break;
      bodyLine(report_, "\\    \\####.##", {"row" + std::to_string(i), i * 1.5});
    }
  }
  // Built with the same picture and values as printRows, so these tests check where rows are
  // placed and not how numbers are formatted.
  static std::string row(int i) {
    return formatPicture("\\    \\####.##", {"row" + std::to_string(i), i * 1.5});
  }

  fs::path dir_;
  CommonBlock block_;
  ScriptKeyboard keys_;
  Report report_;
};

TEST(MakeHeading, BillingExceptionTitleAndCompany) {
  // The blanks in front and the NULs behind must both go before centring, or the name would sit
  // off the middle.
  std::string company = std::string("  AGENCY & CO") + std::string(17, '\0');
  HeadingLines h = makeHeading("BILLING EXCEPTION REPORT", 1, "PB", company, 127);
  ASSERT_EQ(h.headLine1.size(), 127u);
  EXPECT_EQ(h.headLine1.find("BILLING EXCEPTION REPORT"), 51u);  // position 52
  EXPECT_TRUE(h.headLine1.starts_with("\\     \\  \\   \\ "));
  EXPECT_TRUE(h.headLine1.ends_with(" Page ####"));
  ASSERT_EQ(h.headLine2.size(), 127u);
  EXPECT_TRUE(h.headLine2.starts_with("PB "));
  // "AGENCY & CO" is 11 long: (127 - 11) / 2 + 1 = 59.
  EXPECT_EQ(h.headLine2.find("AGENCY & CO"), 58u);
  EXPECT_EQ(h.headLine2.find('\0'), std::string::npos);
}

TEST(MakeHeading, PlacementsAndWhatIsLeftOut) {
  // The cases lie around the limits in makeHeading. The 110-character title starts at 9 and 110 +
  // 9 = 119 exceeds 117; 48 characters start at 17, the first place allowed with margin 1. The
  // 79-character company starts at 1, where it would cover the module code. Margin 5 moves the
  // code but not the title, which is centred on the full width.
  struct Case {
    const char* label;
    std::string title;
    int margin;
    std::string company;
    int width;
    size_t titleAt;  // npos: left out
    size_t companyAt;
  } cases[] = {
      {"title too long for the line", std::string(110, 'T'), 1, "C", 127, std::string::npos, 63},
      {"title just clear of date and time", std::string(48, 'T'), 1, "", 80, 16, std::string::npos},
      {"title one too long", std::string(49, 'T'), 1, "", 80, std::string::npos, std::string::npos},
      {"title would cover date and time", std::string(50, 'T'), 1, "", 80, std::string::npos,
       std::string::npos},
      {"margin moves the module code", "TITLE", 5, "CO", 80, 37, 39},
      {"company too long", "TITLE", 1, std::string(79, 'C'), 80, 37, std::string::npos},
  };
  for (const Case& c : cases) {
    HeadingLines h = makeHeading(c.title, c.margin, "PB", c.company, c.width);
    // The line keeps its full width whether or not the title was placed.
    EXPECT_EQ(h.headLine1.size(), static_cast<size_t>(c.width)) << c.label;
    EXPECT_TRUE(h.headLine1.ends_with("Page ####")) << c.label;
    EXPECT_EQ(h.headLine1.find(std::string(c.title)), c.titleAt) << c.label;
    EXPECT_EQ(h.headLine2.substr(c.margin - 1, 2), "PB") << c.label;
    // Searching for an empty text succeeds at index 0, so the check would fail for cases without a
    // company.
    if (!c.company.empty()) {
      EXPECT_EQ(h.headLine2.find(c.company), c.companyAt) << c.label;
    }
  }
}

TEST_F(ReportPrinterTest, DateAndTimeFromClock) {
  setReportDateTime(report_);
  EXPECT_EQ(report_.reportDate, "05JAN24 ");
  EXPECT_EQ(report_.reportTime, "09:30");
  // A second call replaces the values already set, and December reaches the last name in the month
  // table.
  setenv("KORAL_CLOCK", "1999-12-31 23:59:59", 1);
  setReportDateTime(report_);
  EXPECT_EQ(report_.reportDate, "31DEC99 ");
  EXPECT_EQ(report_.reportTime, "23:59");
}

TEST_F(ReportPrinterTest, PagesBreakWithFormFeedsFromPageTwo) {
  openReport(report_, block_, "001", true);
  EXPECT_EQ(report_.reportTarget, block_.dataPath + "REPORT.001");
  EXPECT_GT(report_.reportChannel, 0);
  startPage(report_);
  // Six fixed lines plus the two column headings.
  EXPECT_EQ(report_.linesUsed, 8);
  printRows(3);
  endReport(report_);
  EXPECT_EQ(report_.reportChannel, 0);
  EXPECT_EQ(report_.printedCount, 3);
  EXPECT_EQ(report_.pageNumber, 2);

  std::vector<std::string> lines = pageHead(1);
  // Page 1 is full, so its footnote follows the last row without filler, and the form feed then
  // opens page 2.
  lines.insert(lines.end(), {row(1), row(2), "* footnote", "\f"});
  std::vector<std::string> page2 = pageHead(2);
  lines.insert(lines.end(), page2.begin(), page2.end());
  // Page 2 has 9 lines used, so one blank line comes before the footnote. The printer reset shares
  // a line with the last form feed.
  lines.insert(lines.end(), {row(3), " ", "* footnote", "\x12\f"});
  EXPECT_EQ(read("REPORT.001"), joinLines(lines));
  // Shown once, by openReport; a page break does not show it again.
  EXPECT_EQ(keys_.shown, std::vector<std::string>{kPrintingMessage});
}

TEST_F(ReportPrinterTest, NoRecordsPageStillEnds) {
  openReport(report_, block_, "001", true);
  startPage(report_);
  endReport(report_);
  std::vector<std::string> lines = pageHead(1);
  // A page without rows gets neither filler lines nor the footnote.
  lines.insert(lines.end(), {" There are no exceptions to print ", "\x12\f"});
  EXPECT_EQ(read("REPORT.001"), joinLines(lines));
}

TEST_F(ReportPrinterTest, F10SuspendsAndResumesAtTheSameLine) {
  openReport(report_, block_, "001", true);
  startPage(report_);
  // The first check finds this F10 before row 1, so the report is suspended with only its headings
  // printed.
  keys_.ahead = {kF10};
  keys_.waited = {"x", "\x1b", kF10};  // other keys, Esc included, are ignored meanwhile
  printRows(2);
  endReport(report_);
  EXPECT_FALSE(report_.terminatedByOperator);
  EXPECT_EQ(report_.printedCount, 2);
  EXPECT_EQ(keys_.shown,
            (std::vector<std::string>{kPrintingMessage, kContinueMessage, kPrintingMessage}));
  // Keys are discarded once on suspending and once on resuming, so nothing typed in between acts
  // on the report afterwards.
  EXPECT_EQ(keys_.flushes, 2);
  EXPECT_TRUE(keys_.waited.empty());
  std::vector<std::string> lines = pageHead(1);
  lines.insert(lines.end(), {row(1), row(2), "* footnote", "\x12\f"});
  EXPECT_EQ(read("REPORT.001"), joinLines(lines));
}

TEST_F(ReportPrinterTest, EscTerminates) {
  openReport(report_, block_, "001", true);
  startPage(report_);
  printRows(1);
  // Set after row 1, so the next printRows stops at its first check and printedCount stays at 1.
  keys_.ahead = {"\x1b"};
  printRows(5);
  bodyLine(report_, "\\    \\####.##", {"late", 1.0});  // no body line after Esc
  endReport(report_);
  EXPECT_TRUE(report_.terminatedByOperator);
  EXPECT_TRUE(report_.stopPrinting);
  EXPECT_EQ(report_.printedCount, 1);
  std::vector<std::string> lines = pageHead(1);
  // The message follows the last row directly, with no filler and no footnote.
  lines.insert(lines.end(), {row(1), kTerminatedMessage, "\x12\f"});
  EXPECT_EQ(read("REPORT.001"), joinLines(lines));
}

TEST_F(ReportPrinterTest, PrinterOutOfPaperLineCanBeRepeated) {
  // Page 1 takes 8 writes; the first body line is write 9.
  setenv("KORAL_PRINTER_FAULT", "27@9", 1);
  openReport(report_, block_, "001", false);
  EXPECT_EQ(report_.reportTarget, "LPT1:");
  startPage(report_);
  try {
    bodyLine(report_, "\\    \\####.##", {"row1", 1.5});
    FAIL() << "no fault";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.number, rt::kOutOfPaper);
  }
  // putBodyLine counts a line only after printing it, so the failed one left no trace in the
  // counters.
  EXPECT_EQ(report_.printedCount, 0);
  // pageNumber is already 1 and the page has room, so the repeat prints the row alone and no
  // second heading.
  bodyLine(report_, "\\    \\####.##", {"row1", 1.5});  // the repeat
  printRows(0);
  endReport(report_);
  EXPECT_EQ(report_.printedCount, 1);
  std::vector<std::string> lines = pageHead(1);
  // One row brings the page to 9 lines, which leaves one filler line before the footnote.
  lines.insert(lines.end(), {row(1), " ", "* footnote", "\x12\f"});
  EXPECT_EQ(read("LPT1.PRN"), joinLines(lines));
}

// The same keys through the console and a key script, as a scripted run types them.
TEST_F(ReportPrinterTest, KeyScriptSuspendsResumesAndTerminates) {
  struct Case {
    const char* label;
    const char* script;
    bool terminated;
    int printed;
  } cases[] = {
      {"F10 typed ahead, then keys while suspended", "!{F10}x{ESC}{F10}", false, 3},
      {"Esc typed ahead", "!{ESC}", true, 0},
  };
  for (const Case& c : cases) {
    setenv("KORAL_KEYS", c.script, 1);
    rt::Console::install(rt::makeConsoleFromEnvironment());
    // A fresh Report has no keyboard set, so checkKeyboard goes to the console and reads the key
    // script.
    Report report;
    report.parts = report_.parts;
    report.headLine1 = report_.headLine1;
    report.headLine2 = report_.headLine2;
    // The headings take 8 lines and the rows 3, so no page break falls into this test.
    report.pageLength = 20;
    openReport(report, block_, "001", true);
    startPage(report);
    // The loop does not look at stopPrinting, so after Esc it also shows that bodyLine ignores
    // further rows.
    for (int i = 1; i <= 3; ++i) {
      checkKeyboard(report);
      bodyLine(report, "\\##", {"r", i});
    }
    endReport(report);
    EXPECT_EQ(report.terminatedByOperator, c.terminated) << c.label;
    EXPECT_EQ(report.printedCount, c.printed) << c.label;
    // An empty rest shows that the script was used up, including the keys typed during the
    // suspension.
    EXPECT_EQ(rt::Console::get().remainingKeys(), "") << c.label;
    // Resuming shows the printing message again and Esc leaves it in place, so both cases end with
    // it on the status lines.
    std::string status = rt::Console::get().rowText(24) + rt::Console::get().rowText(25);
    EXPECT_NE(status.find(kPrintingMessage), std::string::npos) << c.label;
  }
  unsetenv("KORAL_KEYS");
  // The console is shared by the whole process, so later tests must not inherit the scripted one.
  rt::Console::install(rt::makeHeadlessConsole({}, ""));
}

TEST_F(ReportPrinterTest, CompanyCodeMustBeAPlainName) {
  // The name check throws before a channel is taken or a device opened, so no report file can come
  // into being.
  EXPECT_ANY_THROW(openReport(report_, block_, "../x", true));
  EXPECT_FALSE(fs::exists(dir_ / "REPORT.../x"));
}

}  // namespace
}  // namespace koral
