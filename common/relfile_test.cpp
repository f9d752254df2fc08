// Relative files: the insert after the last non-empty record, the record count at open,
// the installation guard and the operations a relative file refuses.
#include "common/relfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/program.h"
#include "runtime/channels.h"

namespace koral {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty data directory and a known program state. The directory name holds the
// process id, so test processes running at the same time do not share files.
class RelativeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("relfile-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The Program object is one for the whole process, so values a test changes, such as the guard
    // or the network mode, would otherwise carry over into the next test.
    Program& p = program();
    // The slash is needed because Program::path joins directory and name without adding one.
    p.cb.dataPath = dir_.string() + "/";
    p.cb.profitPostInstalled = 1;
    p.networkMode = 0;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // bytes are there before the test opens the file.
  void write(const std::string& text) {
    std::ofstream(dir_ / "TESTREL.DAT", std::ios::binary) << text;
  }
  // The marker tells a file that was never created from an empty one, which reads as "".
  std::string read() {
    std::ifstream in(dir_ / "TESTREL.DAT", std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

// Built by count, since a literal of NULs would convert to an empty string.
const std::string kEmpty(4, '\0');

// Count and written number differ when the file ends in empty records: "AAAABBBB" and two empty
// ones are 16 bytes, so the open counts 4, but the backward search stops at record 2 and the
// insert takes 3. With "AAAAxy", 6 / 4 gives 1 record, and record 2 overwrites the tail from byte
// 4.
TEST_F(RelativeFileTest, InsertWritesAfterTheLastNonEmptyRecord) {
  struct Case {
    const char* label;
    std::string before;
    int count;    // recordNumber after open
    int written;  // recordNumber after insert
    std::string after;
  } cases[] = {
      {"empty file", "", 0, 1, "NEW."},
      {"only empty records", kEmpty + kEmpty + kEmpty, 3, 1, "NEW." + kEmpty + kEmpty},
      {"last records empty", "AAAABBBB" + kEmpty + kEmpty, 4, 3, "AAAABBBBNEW." + kEmpty},
      {"no empty record", "AAAABBBB", 2, 3, "AAAABBBBNEW."},
      {"empty record inside kept", "AAAA" + kEmpty + "BBBB", 3, 4, "AAAA" + kEmpty + "BBBBNEW."},
      {"record partly NUL is not empty", std::string("AA\0\0", 4), 1, 2,
       std::string("AA\0\0NEW.", 8)},
      {"short tail not counted", "AAAAxy", 1, 2, "AAAANEW."},
  };
  for (const Case& c : cases) {
    write(c.before);
    RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
    ASSERT_EQ(f.op(opOpen), 0) << c.label;
    EXPECT_EQ(f.recordNumber, c.count) << c.label;
    EXPECT_EQ(f.rec, "    ") << c.label;
    f.rec = "NEW.";
    ASSERT_EQ(f.op(opInsert), 0) << c.label;
    EXPECT_EQ(f.recordNumber, c.written) << c.label;
    EXPECT_EQ(f.rec, "NEW.") << c.label;
    EXPECT_EQ(f.op(opClose), 0) << c.label;
    EXPECT_EQ(read(), c.after) << c.label;
  }
}

// The insert brings the text to the field length both ways: "A" is filled with blanks and "BBBBBB"
// is cut to "BBBB".
TEST_F(RelativeFileTest, ShortTextIsPaddedAndTwoInsertsFollowEachOther) {
  RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
  ASSERT_EQ(f.op(opOpen), 0);
  f.rec = "A";
  f.op(opInsert);
  f.rec = "BBBBBB";
  f.op(opInsert);
  EXPECT_EQ(f.recordNumber, 2);
  f.op(opClose);
  EXPECT_EQ(read(), "A   BBBB");
}

// A closed guard returns before the operation is looked at. So even opGetEqual, refused with 252
// otherwise, gives 0, and the open does not create the file.
TEST_F(RelativeFileTest, GuardZeroDoesNothingAndReturnsZero) {
  program().cb.profitPostInstalled = 0;
  RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
  for (int op : {opOpen, opInsert, opGetEqual, opClose}) EXPECT_EQ(f.op(op), 0) << op;
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(read(), "<missing>");
}

TEST_F(RelativeFileTest, OtherOperationsRaise252AndLeaveTheFile) {
  write("AAAA");
  RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
  ASSERT_EQ(f.op(opOpen), 0);
  for (int op : {opGetEqual, opGetNext, opUpdate, opDelete, opGetFirst, opCreate}) {
    try {
      f.op(op);
      // Records the failure without leaving the loop, so the remaining operations are still tried.
      ADD_FAILURE() << "operation " << op << " was accepted";
    } catch (const ErrorNumber& e) {
      EXPECT_EQ(e.number, 252) << op;
    }
  }
  f.op(opClose);
  EXPECT_EQ(read(), "AAAA");
}

// Uses up the channels until allocation reports a status, so that the open finds none left.
TEST_F(RelativeFileTest, NoFreeChannelIsError246) {
  std::vector<int> taken;
  for (;;) {
    int channel = 0, status = 0;
    rt::allocateChannel(channel, status);
    if (status != 0) break;
    taken.push_back(channel);
  }
  RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
  // Stays 0 if the open raises nothing, which then fails the comparison with 246.
  int number = 0;
  try {
    f.op(opOpen);
  } catch (const ErrorNumber& e) {
    number = e.number;
  }
  // The channels belong to the whole process; kept, they would make the opens of later tests fail.
  for (int c : taken) rt::releaseChannel(c);
  EXPECT_EQ(number, 246);
  EXPECT_FALSE(f.isOpen());
}

// A held working copy ends as the same bytes as one written insert by insert, with the
// same record numbers, and the file is untouched until the close.
TEST_F(RelativeFileTest, HeldInsertsEndAsTheSameFile) {
  const std::string nul(4, '\0');
  struct Case {
    const char* label;
    std::string before;
    std::vector<std::string> inserts;
  } cases[] = {
      {"empty file", "", {"AAAA", "BBBB", "CCCC"}},
      {"last records empty", "XXXX" + nul + nul, {"AAAA", "BBBB", "CCCC"}},
      {"an empty record is taken again", "XXXX", {"AAAA", nul, "BBBB", nul, nul, "CCCC"}},
      {"only empty records inserted", "", {nul, nul}},
      {"short texts padded", "XXXX", {"A", "", "BBBBBB"}},
  };
  for (const Case& c : cases) {
    std::string want;
    std::vector<int32_t> numbers;
    // Mode 0 must run first: it fills the wanted bytes and record numbers that the two held modes
    // are compared with. For "an empty record is taken again" the numbers are 2, 3, 3, 4, 4, 4,
    // because an empty record's place goes to the next insert.
    for (int mode : {0, 1, 2}) {  // written at once, held, held as a scratch copy
      const bool held = mode > 0;
      write(c.before);
      RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
      if (held) f.holdWrites(mode == 2);
      ASSERT_EQ(f.op(opOpen), 0) << c.label;
      for (size_t i = 0; i < c.inserts.size(); ++i) {
        f.rec = c.inserts[i];
        ASSERT_EQ(f.op(opInsert), 0) << c.label;
        if (held) {
          EXPECT_EQ(f.recordNumber, numbers[i]) << c.label << " insert " << i;
        } else {
          numbers.push_back(f.recordNumber);
        }
      }
      // Holds only because these few records stay far below the 1 MiB at which held records are
      // written out early.
      if (held) {
        EXPECT_EQ(read(), c.before) << c.label << ": written before the close";
      }
      EXPECT_EQ(f.op(opClose), 0) << c.label;
      if (held) {
        EXPECT_EQ(read(), want) << c.label;
      } else {
        want = read();
      }
    }
  }
}

// In network mode a working copy is written insert by insert, as any relative file.
TEST_F(RelativeFileTest, NetworkModeWritesEachInsert) {
  // Network mode overrides holdWrites, since other workstations must find each record at once.
  // Reading the file before the close shows that the insert was not held.
  program().networkMode = 1;
  RelativeFile f("TESTREL.DAT", 4, Guard::kProfitPost);
  f.holdWrites();
  ASSERT_EQ(f.op(opOpen), 0);
  f.rec = "AAAA";
  f.op(opInsert);
  EXPECT_EQ(read(), "AAAA");
  f.op(opClose);
  program().networkMode = 0;
}

}  // namespace
}  // namespace koral
