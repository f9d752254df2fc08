// The printer and report-file channel: targets, WIDTH breaking, print commands,
// job options and injected faults.
#include "runtime/printer_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/runtime_error.h"

namespace koral::rt {
namespace {

namespace fs = std::filesystem;

// Runs the printer channel against real files and real shell commands in a temporary directory of
// its own for each test, then compares the bytes that arrived and the error numbers raised. The
// settings live in the process environment, so the fixture clears them before and after each test,
// and a test must set them before openPrinter, which reads them once at open. Most failures are
// checked through errorOf, which turns a thrown RuntimeError into its number and gives 0 when
// nothing was thrown.
class PrinterDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name in the path keep test processes running at the same time
    // out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("koral-printer-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A printer file is opened for appending, so anything left in the directory would end up in
    // front of the expected bytes.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    unsetenv("KORAL_PRINTER");
    unsetenv("KORAL_PRINTER_FAULT");
    // The options are also kept in a static of the device code, so unsetting KORAL_PRINT_JOB alone
    // would not end them; this call resets both.
    setPrintJobOptions({});
  }
  void TearDown() override {
    unsetenv("KORAL_PRINTER");
    unsetenv("KORAL_PRINTER_FAULT");
    setPrintJobOptions({});
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The slash is needed: openPrinter joins this and "LPT1.PRN" with no separator.
  std::string dataPath() const { return dir_.string() + "/"; }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}

TEST_F(PrinterDeviceTest, DefaultPrinterIsAppendedFileInDataPath) {
  // The second job opens the same file again, which shows that openPrinter appends where
  // openReportFile would empty the file.
  for (int job = 1; job <= 2; ++job) {
    auto printer = PrinterDevice::openPrinter(dataPath());
    printer->print("job ");
    printer->printLine(std::to_string(job));
    printer->close();
  }
  EXPECT_EQ(read(path("LPT1.PRN")), "job 1\r\njob 2\r\n");
}

TEST_F(PrinterDeviceTest, PrinterFileNamedBySetting) {
  setenv("KORAL_PRINTER", path("out.txt").c_str(), 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->printLine("x");
  printer->close();
  EXPECT_EQ(read(path("out.txt")), "x\r\n");
  EXPECT_FALSE(fs::exists(path("LPT1.PRN")));
}

TEST_F(PrinterDeviceTest, ReportFileIsEmptiedFirst) {
  // The temporary stream is destroyed at the end of this statement, so the old contents are in the
  // file before it is opened for the report.
  std::ofstream(path("REPORT.001")) << "old contents\n";
  auto file = PrinterDevice::openReportFile(path("REPORT.001"));
  file->printLine("new");
  file->close();
  EXPECT_EQ(read(path("REPORT.001")), "new\r\n");
}

// The break goes in before the character that would not fit, not after the last one that does.
// With width 5, "abcde" therefore gets only its own line end, while the "f" of "abcdef" finds
// column 5 and is put on a new line.
TEST_F(PrinterDeviceTest, WidthBreaksLongLines) {
  struct Case {
    const char* label;
    int width;
    std::vector<std::string> prints;  // printLine each
    std::string expected;
  } cases[] = {
      {"shorter", 5, {"abc"}, "abc\r\n"},
      {"exactly the width", 5, {"abcde"}, "abcde\r\n"},
      {"one over", 5, {"abcdef"}, "abcde\r\nf\r\n"},
      {"twice over", 3, {"abcdefgh"}, "abc\r\ndef\r\ngh\r\n"},
      {"column restarts per line", 3, {"ab", "cdef"}, "ab\r\ncde\r\nf\r\n"},
      {"no limit", 0, {std::string(300, 'x')}, std::string(300, 'x') + "\r\n"},
      {"255 is no limit", 255, {std::string(300, 'y')}, std::string(300, 'y') + "\r\n"},
  };
  for (const Case& c : cases) {
    auto file = PrinterDevice::openReportFile(path("w.txt"));
    file->setWidth(c.width);
    for (const std::string& p : c.prints) file->printLine(p);
    file->close();
    EXPECT_EQ(read(path("w.txt")), c.expected) << c.label;
  }
}

TEST_F(PrinterDeviceTest, WidthCountsAcrossPrintsOfOneLine) {
  auto file = PrinterDevice::openReportFile(path("w.txt"));
  // The first print leaves the column at 100, so 54 of the 100 b's fit up to 154 and the other 46
  // go to the next line.
  file->setWidth(154);
  std::string long1(100, 'a'), long2(100, 'b');
  file->print(long1);
  file->printLine(long2);
  file->close();
  EXPECT_EQ(read(path("w.txt")),
            long1 + std::string(54, 'b') + "\r\n" + std::string(46, 'b') + "\r\n");
}

TEST_F(PrinterDeviceTest, PipedJobGoesToCommandWithJobOptions) {
  std::string out = path("piped.txt");
  setenv("KORAL_PRINTER",
         ("|{ echo \"$KORAL_COPIES/$KORAL_FORM/$KORAL_BANNER\"; cat; } > '" + out + "'").c_str(),
         1);
  // The command's environment is built when openPrinter starts it, so the options must be set
  // first.
  setPrintJobOptions({true, 3, 12, true});
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->printLine("line 1");
  // close() waits for the command to end, so the output file is complete when it is read below.
  printer->close();
  EXPECT_EQ(read(out), "3/12/Y\nline 1\r\n");
}

// The options travel to the programs a chain starts next; ending them ends that too.
TEST_F(PrinterDeviceTest, JobOptionsAreHandedOnToTheNextProgram) {
  setPrintJobOptions({true, 3, 12, true});
  ASSERT_NE(std::getenv("KORAL_PRINT_JOB"), nullptr);
  EXPECT_STREQ(std::getenv("KORAL_PRINT_JOB"), "3 12 Y");
  // These are the default values, but with set true they are still handed on; only set false
  // removes the variable.
  setPrintJobOptions({true, 1, 0, false});
  EXPECT_STREQ(std::getenv("KORAL_PRINT_JOB"), "1 0 N");
  setPrintJobOptions({});
  EXPECT_EQ(std::getenv("KORAL_PRINT_JOB"), nullptr);
}

TEST_F(PrinterDeviceTest, PipedJobWithoutOptionsPassesNone) {
  std::string out = path("piped.txt");
  // A value inherited from our own environment must not reach the command when no options are set.
  // The shell form ${KORAL_COPIES-none} gives "none" only for an unset variable, not for an empty
  // one.
  setenv("KORAL_COPIES", "9", 1);
  setenv("KORAL_PRINTER",
         ("|echo \"[${KORAL_COPIES-none}]\" > '" + out + "'; cat >/dev/null").c_str(), 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->printLine("x");
  printer->close();
  unsetenv("KORAL_COPIES");
  EXPECT_EQ(read(out), "[none]\n");
}

TEST_F(PrinterDeviceTest, FailingCommandIsDeviceFault) {
  // cat reads all the input, so no print fails and the exit status found by close() is the first
  // sign of trouble.
  setenv("KORAL_PRINTER", "|cat >/dev/null; exit 3", 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->printLine("x");
  EXPECT_EQ(errorOf([&] { printer->close(); }), kDeviceFault);
  EXPECT_FALSE(printer->isOpen());
}

TEST_F(PrinterDeviceTest, CommandThatStopsReadingIsDeviceFault) {
  setenv("KORAL_PRINTER", "|exit 0", 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  std::string block(1 << 16, 'x');
  int error = 0;
  // The first prints may still succeed while the shell is alive or the pipe has room. The loop
  // offers up to 64 blocks of 64 KiB, 4 MiB in all, and stops at the first fault.
  for (int i = 0; i < 64 && error == 0; ++i) error = errorOf([&] { printer->print(block); });
  EXPECT_EQ(error, kDeviceFault);
  EXPECT_EQ(errorOf([&] { printer->close(); }), 0);
}

// Wherever a print command's failure shows (at the first line, after lines were handed
// over, or only in its exit status at the end), the job raises error 25 there, then 25
// for every later print of it, and closing it afterwards raises nothing more.
TEST_F(PrinterDeviceTest, FailingCommandIsDeviceFaultWhereverItIsFound) {
  struct Case {
    const char* label;
    const char* command;
    int lines;           // lines of 1000 characters printed (200: more than a pipe holds)
    bool failsAtALine;   // known in advance; otherwise whichever comes
    bool failsAtTheEnd;  // known in advance
    const char* detail;  // in the message of the first failure
  };
  // In the last case one line fits in the pipe, so timing decides whether the print or the close
  // finds the failure, and neither flag is set. The message is the same both ways, because
  // finishCommand names a failed status ahead of the early stop.
  const Case cases[] = {
      {"exits 3 at once", "|exit 3", 200, true, false, "failed (status 3)"},
      {"exits 3 after the first line", "|head -n 1 >/dev/null; exit 3", 200, true, false,
       "failed (status 3)"},
      {"exits 3 after reading everything", "|cat >/dev/null; exit 3", 200, false, true,
       "failed (status 3)"},
      {"stops reading and exits 0", "|exit 0", 200, true, false, "stopped reading"},
      {"exits 3 at once, one short line", "|exit 3", 1, false, false, "failed (status 3)"},
  };
  const std::string text(1000, 'x');
  for (const Case& c : cases) {
    setenv("KORAL_PRINTER", c.command, 1);
    auto printer = PrinterDevice::openPrinter(dataPath());
    int atLine = 0;
    std::string detail;
    for (int i = 1; i <= c.lines; ++i) {
      try {
        printer->printLine(text);
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, kDeviceFault) << c.label << " line " << i;
        // Every later print of a failed job throws too; only the first failure's line and message
        // are kept.
        if (atLine == 0) {
          atLine = i;
          detail = e.detail;
        }
      }
    }
    int atEnd = 0;
    try {
      printer->close();
    } catch (const RuntimeError& e) {
      atEnd = e.number;
      detail = e.detail;
    }
    // Exactly one of the two must have happened: a failure at a line makes close() silent, and a
    // failure at close means that no line failed.
    EXPECT_NE(atLine > 0, atEnd > 0) << c.label << ": one failure, found once";
    if (atLine > 0) {
      // The device is closed by now, yet the stored command failure is checked before the open
      // state, so this is still error 25.
      EXPECT_EQ(errorOf([&] { printer->printLine(text); }), kDeviceFault) << c.label;
    }
    if (atEnd > 0) {
      EXPECT_EQ(atEnd, kDeviceFault) << c.label;
    }
    EXPECT_TRUE(!c.failsAtALine || atLine > 0) << c.label;
    EXPECT_TRUE(!c.failsAtTheEnd || atEnd > 0) << c.label;
    EXPECT_NE(detail.find(c.detail), std::string::npos) << c.label << ": " << detail;
    EXPECT_FALSE(printer->isOpen()) << c.label;
    EXPECT_EQ(errorOf([&] { printer->close(); }), 0) << c.label;
  }
}

TEST_F(PrinterDeviceTest, EmptyCommandIsDeviceFault) {
  // Nothing is left after the bar, and startCommand refuses an empty command before it makes a
  // pipe or a process.
  setenv("KORAL_PRINTER", "|", 1);
  EXPECT_EQ(errorOf([&] { PrinterDevice::openPrinter(dataPath()); }), kDeviceFault);
}

TEST_F(PrinterDeviceTest, OpenFailuresCarryTheirNumbers) {
  EXPECT_EQ(errorOf([&] { PrinterDevice::openReportFile(path("missing/REPORT.001")); }),
            kPathNotFound);
  // The path is the directory itself, which the system refuses to open for writing with EISDIR.
  EXPECT_EQ(errorOf([&] { PrinterDevice::openReportFile(dataPath()); }), kPathFileAccessError);
  // Root is not held back by directory permissions, so the check would fail there. Mode 0500 lacks
  // the write permission needed to create a file.
  if (geteuid() != 0) {
    fs::create_directories(path("locked"));
    chmod(path("locked").c_str(), 0500);
    EXPECT_EQ(errorOf([&] { PrinterDevice::openReportFile(path("locked/REPORT.001")); }),
              kPermissionDenied);
  }
}

TEST_F(PrinterDeviceTest, DiskFullOnWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens normally and fails every write with ENOSPC, so the error belongs to the print.
  setenv("KORAL_PRINTER", "/dev/full", 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  EXPECT_EQ(errorOf([&] { printer->printLine("x"); }), kDiskFull);
}

// Held output reaches the file only when written: at flush, at 64 KiB, when holding ends
// and at close; the bytes are those of unheld prints, WIDTH breaks included.
TEST_F(PrinterDeviceTest, HeldOutputIsWrittenAtFlushLimitAndClose) {
  setenv("KORAL_PRINTER", path("held.txt").c_str(), 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->setWidth(5);
  printer->holdOutput(true);
  printer->printLine("abcdefg");
  EXPECT_EQ(read(path("held.txt")), "");
  printer->flush();
  EXPECT_EQ(read(path("held.txt")), "abcde\r\nfg\r\n");
  printer->print("xy");
  printer->holdOutput(false);
  EXPECT_EQ(read(path("held.txt")), "abcde\r\nfg\r\nxy");
  // The column carries over from "xy", so "z" is third on its line and no break is due at width 5.
  printer->holdOutput(true);
  printer->printLine("z");
  printer->close();
  EXPECT_EQ(read(path("held.txt")), "abcde\r\nfg\r\nxyz\r\n");

  auto big = PrinterDevice::openReportFile(path("big.txt"));
  big->holdOutput(true);
  std::string line(1000, 'q');
  // Each line is 1002 bytes with its CR LF. 65 lines make 65130 bytes, below the limit of 65536;
  // the 66th brings 66132 and sends them out. The last four lines wait for close().
  for (int i = 0; i < 70; ++i) big->printLine(line);
  EXPECT_GE(read(path("big.txt")).size(), 64u * 1024u);
  big->close();
  EXPECT_EQ(read(path("big.txt")).size(), 70u * 1002u);
}

TEST_F(PrinterDeviceTest, HeldOutputFailsWhereItIsWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  setenv("KORAL_PRINTER", "/dev/full", 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->holdOutput(true);
  // The print only fills the buffer, so it succeeds; close() makes the first real write and
  // reports the full disk.
  EXPECT_EQ(errorOf([&] { printer->printLine("x"); }), 0);
  EXPECT_EQ(errorOf([&] { printer->close(); }), kDiskFull);
  EXPECT_FALSE(printer->isOpen());
  EXPECT_EQ(errorOf([&] { printer->close(); }), 0);

  setenv("KORAL_PRINTER", "|exit 0", 1);
  auto piped = PrinterDevice::openPrinter(dataPath());
  piped->holdOutput(true);
  // One block is exactly the held limit, so each print writes at once even though output is held.
  std::string block(1 << 16, 'x');
  int error = 0;
  for (int i = 0; i < 64 && error == 0; ++i) error = errorOf([&] { piped->print(block); });
  EXPECT_EQ(error, kDeviceFault);
  EXPECT_EQ(errorOf([&] { piped->close(); }), 0);
}

// A command that goes away in the middle of a large write is a device fault, never the
// end of the program by SIGPIPE (the write returns what it wrote before the reader went).
TEST_F(PrinterDeviceTest, CommandGoneDuringALargeWriteIsDeviceFault) {
  // Whether head leaves before, during or after a write depends on timing, so the job is repeated
  // to meet different orders.
  for (int round = 0; round < 20; ++round) {
    setenv("KORAL_PRINTER", "|head -c 100 >/dev/null", 1);
    auto printer = PrinterDevice::openPrinter(dataPath());
    printer->holdOutput(true);
    std::string line(1000, 'x');
    int error = 0;
    for (int i = 0; i < 2000 && error == 0; ++i) error = errorOf([&] { printer->printLine(line); });
    if (error == 0) error = errorOf([&] { printer->close(); });
    EXPECT_EQ(error, kDeviceFault) << round;
    EXPECT_EQ(errorOf([&] { printer->close(); }), 0) << round;
  }
}

TEST_F(PrinterDeviceTest, FaultSettingFailsTheNthWriteOnce) {
  setenv("KORAL_PRINTER_FAULT", "27@3", 1);
  auto printer = PrinterDevice::openPrinter(dataPath());
  printer->printLine("1");
  printer->printLine("2");
  // The fault is raised before any byte is written and the failed call is counted. The repeat is
  // therefore write 4, which no longer matches 3, and the file holds "3" once.
  EXPECT_EQ(errorOf([&] { printer->printLine("3"); }), kOutOfPaper);
  printer->printLine("3");  // the repeat succeeds
  printer->printLine("4");
  printer->close();
  EXPECT_EQ(read(path("LPT1.PRN")), "1\r\n2\r\n3\r\n4\r\n");
}

TEST_F(PrinterDeviceTest, FaultSettingNumbersAndMalformedSettings) {
  for (const char* setting : {"24@1", "25@1"}) {
    setenv("KORAL_PRINTER_FAULT", setting, 1);
    auto printer = PrinterDevice::openPrinter(dataPath());
    // The number in the setting is raised unchanged; atoi stops at the "@" and gives the same
    // number.
    EXPECT_EQ(errorOf([&] { printer->print("x"); }), std::atoi(setting)) << setting;
  }
  // In order: no "@n", no digits after "@", no error number, a write number of 0, no leading
  // number, and text after the write number.
  for (const char* setting : {"27", "27@", "@5", "27@0", "x@1", "27@5x"}) {
    setenv("KORAL_PRINTER_FAULT", setting, 1);
    EXPECT_EQ(errorOf([&] { PrinterDevice::openPrinter(dataPath()); }), kIllegalFunctionCall)
        << setting;
  }
}

TEST_F(PrinterDeviceTest, ReportFileIgnoresFaultSetting) {
  // Only openPrinter reads the fault setting, so a report file is written normally even with a
  // fault due at the first write.
  setenv("KORAL_PRINTER_FAULT", "27@1", 1);
  auto file = PrinterDevice::openReportFile(path("REPORT.001"));
  file->printLine("fine");
  file->close();
  EXPECT_EQ(read(path("REPORT.001")), "fine\r\n");
}

}  // namespace
}  // namespace koral::rt
