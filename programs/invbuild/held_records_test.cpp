// Held records: what reaches the file after amounts are added in memory, records found
// by key bytes that two texts share, records the file had before, and the slots new
// records take.
#include "programs/invbuild/held_records.h"

#include <gtest/gtest.h>

#include "common/numbers.h"
#include "common/program.h"
#include "records/koidx.h"
#include "testing/test_files.h"

namespace koral::invbuild {
namespace {

// Records of 20 bytes: a name of 8 (its first 6 are key 0) and an amount of 12.
constexpr rec::Field kName{"name", 0, 8};
constexpr rec::Field kAmount{"amount", 8, 12};
constexpr rec::Field kFields[] = {kName, kAmount};
constexpr rec::Layout kLayout{"HELDTEST", 20, kFields};

class HeldRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::makeScratchDir("/tmp/koral-held-XXXXXX");
    ASSERT_FALSE(dir_.empty());
    program().cb.dataPath = dir_ + "/";
    rt::setDataPath(program().cb.dataPath);
    std::string koidx(379, ' ');
    rec::setRight(koidx, rec::koidx::definedRecordLength, "20");
    rec::set(koidx, rec::koidx::definedFlag, "N");
    const int keys[] = {1, 1, 6};
    for (int i = 0; i < 3; ++i)
      rec::setRight(koidx, *rec::find(rec::koidx::layout, "keyNumber" + std::to_string(i + 1)),
                    std::to_string(keys[i]));
    ASSERT_TRUE(createSpecFromKoidx(koidx, rt::createArea()));
    ASSERT_EQ(file_.op(opCreate), 0);
  }
  void TearDown() override {
    file_.op(opClose);
    testing::removeTree(dir_);
  }

  std::string fresh(const std::string& name) {
    file_.blank();
    file_.set(kName, name);
    return file_.rec;
  }
  // What the build does for one posting: add to the held record, or insert a new one.
  void add(HeldRecords& held, const std::string& name, double amount) {
    fresh(name);
    if (HeldRecords::Held* h = held.find(file_.rec)) {
      rec::setRight(h->record, kAmount, amountText(rec::number(h->record, kAmount) + amount));
      h->changed = true;
      return;
    }
    file_.setRight(kAmount, amountText(amount));
    ASSERT_EQ(file_.op(opInsert), 0);
    held.keepInserted();
  }
  // Every record in the order of its slot: "position name|amount".
  std::string slots() {
    std::string out;
    for (int s = file_.op(opGetFirst); s == 0; s = file_.op(opGetNext)) {
      file_.op(opGetPosition);
      out += std::to_string(static_cast<unsigned char>(file_.keyBuffer[0])) + " " +
             file_.get(kName) + "|" + file_.get(kAmount) + "\n";
    }
    return out;
  }

  std::string dir_;
  KeyedFileRoutine file_{"HELDTEST", kLayout};
};

TEST_F(HeldRecordsTest, AmountsReachTheFileAtTheWriteBackAndNewRecordsKeepTheirSlots) {
  struct Case {
    const char* label;
    size_t limit;  // 2: records are written back and let go while the postings go on
  } cases[] = {{"all held", 4096}, {"written back on the way", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    file_.rec = fresh("OLDONE");
    file_.setRight(kAmount, "10.00");
    ASSERT_EQ(file_.op(opInsert), 0);
    HeldRecords held(file_, c.limit);
    // 0.10 three times is 0.30 in cents, as a sum rounded at every step gives it.
    for (const char* name : {"ZULU", "ALPHA", "OLDONE", "ZULU", "ALPHA", "ZULU"})
      add(held, name, 0.1);
    add(held, "ALPHA", -1.05);
    held.writeBack();
    EXPECT_EQ(slots(),
              "3 ALPHA   |       -0.85\n"
              "1 OLDONE  |       10.10\n"
              "2 ZULU    |        0.30\n");
  }
}

TEST_F(HeldRecordsTest, TextsWithTheSameKeyBytesAddToOneRecord) {
  HeldRecords held(file_);
  add(held, "ACCT01", 1.00);
  add(held, "ACCT01AA", 2.00);  // key 0 is the first six characters
  add(held, "ACCT01BB", 3.00);
  add(held, "ACCT01", 4.00);
  held.writeBack();
  EXPECT_EQ(slots(), "1 ACCT01  |       10.00\n");
}

TEST_F(HeldRecordsTest, RecordsOnlyReadAreNotWritten) {
  file_.rec = fresh("KEPT");
  file_.setRight(kAmount, "5.00");
  ASSERT_EQ(file_.op(opInsert), 0);
  HeldRecords held(file_);
  ASSERT_NE(held.find(fresh("KEPT")), nullptr);
  EXPECT_EQ(held.find(fresh("NONE")), nullptr);
  // The file changes behind the held copy; a write-back without changes leaves it.
  file_.rec = fresh("KEPT");
  ASSERT_EQ(file_.op(opGetEqual), 0);
  file_.setRight(kAmount, "6.00");
  ASSERT_EQ(file_.op(opUpdate), 0);
  held.writeBack();
  EXPECT_EQ(slots(), "1 KEPT    |        6.00\n");
}

}  // namespace
}  // namespace koral::invbuild
