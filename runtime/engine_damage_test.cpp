// Damage of keyed-file pairs: a clean index that disagrees with its data is refused at
// open, by a copy and by a read that meets it, naming the file and the records, and the
// files stay as they were; an index an interrupted write left dirty is rebuilt instead;
// only an explicit rebuild heals damage.
#include <gtest/gtest.h>
#include <lmdb.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "runtime/engine_index.h"
#include "runtime/engine_test_util.h"
#include "runtime/keyed_engine.h"

namespace koral::rt {
namespace {

using testing::recordOf;
using testing::ScratchDir;

// Must equal the record length of the pairs made below and the size of what recordOf returns,
// since slot offsets are computed from it: slot 9 starts at byte 8 * 32 = 256.
constexpr size_t kLength = 32;

// A file that cannot be opened reads as an empty string, so a comparison of two missing files
// would pass.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens the pair. Truncation matters for the cut cases: without it the old tail
// would stay behind the shorter content.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// n counts from 1 as record numbers do, so slot 4 is the 32 bytes from offset 96. The slot has to
// lie within data: substr throws when the start is past the end.
std::string slot(const std::string& data, size_t n) {
  return data.substr((n - 1) * kLength, kLength);
}

// F: 12 slots, records "R01".."R12" with slots 4 and 12 free.
std::string makeTwelve(const ScratchDir& dir) {
  std::string error;
  EXPECT_EQ(KeyedFile::create(dir.base("F"), encodeSpec(testing::twoKeySpec(true)), error), kOk);
  auto file = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
  for (int i = 1; i <= 12; ++i) {
    // The zero padding makes key order equal slot order: "R02" sorts before "R10", where a bare
    // "R2" would not.
    std::string n = (i < 10 ? "R0" : "R") + std::to_string(i);
    EXPECT_EQ(file->insert(recordOf(n)), kOk);
  }
  std::string record;
  for (const char* gone : {"R04", "R12"}) {
    // The read makes the record the current one, which is what remove then deletes. Its slot stays
    // in the file as 32 NUL bytes, so the data keeps its 12 slots (384 bytes).
    EXPECT_EQ(file->getEqual(0, recordOf(gone), record), kOk);
    EXPECT_EQ(file->remove(), kOk);
  }
  // The pair is closed before its bytes are taken, so callers get the finished data file next to
  // an index marked clean. The refusal tests depend on that mark: a dirty index would be rebuilt
  // instead of reported.
  file.reset();
  return readBytes(dir.base("F.DAT"));
}

// One way to make the slot count of the data differ from the 12 slots the index lists. damage maps
// the whole content of the data file to its replacement, and message is a part of the expected
// error text, not all of it.
struct DamageCase {
  const char* label;
  std::function<std::string(const std::string&)> damage;  // the data file, damaged
  const char* message;
};

// The numbers follow from 10 records and free slots 4 and 12. Cutting to 7 slots loses 8 to 12,
// but 12 was free, so 4 records (8-11) are reported. Cutting to nothing loses 3 + 7 = 10 records,
// with slot 4 splitting the range. Cutting to 11 slots loses no record, yet still counts as
// damage.
const DamageCase kDamage[] = {
    {"cut on a record boundary", [](const std::string& d) { return d.substr(0, 7 * kLength); },
     "F.DAT: the index lists 4 records the data file no longer holds (records 8-11)"},
    {"cut to nothing", [](const std::string&) { return std::string(); },
     "the index lists 10 records the data file no longer holds (records 1-3, 5-11)"},
    {"cut through a free slot only", [](const std::string& d) { return d.substr(0, 11 * kLength); },
     "F.DAT: the data file is shorter than its index: 1 free slot gone (slot 12)"},
    {"records appended", [](const std::string& d) { return d + recordOf("X01") + recordOf("X02"); },
     "F.DAT: the data file holds 2 records its index does not list (records 13-14)"},
    {"free slots appended", [](const std::string& d) { return d + std::string(2 * kLength, '\0'); },
     "F.DAT: the data file has 2 free slots beyond the 12 its index lists"},
};

TEST(EngineDamage, CleanIndexOutOfStepWithItsDataIsRefusedAtOpenAndLeftAlone) {
  for (const DamageCase& c : kDamage) {
    // Each mode gets its own fresh pair, so an open that changed a file in one mode could not hide
    // behind the other.
    for (OpenMode mode : {OpenMode::kSingleUser, OpenMode::kShared}) {
      ScratchDir dir;
      const std::string damaged = c.damage(makeTwelve(dir));
      writeBytes(dir.base("F.DAT"), damaged);
      // Taken before the first open, so the comparison at the end covers the open, the check and
      // the copy together.
      const std::string index = readBytes(dir.base("F.IDX"));
      int status = 0;
      std::string error;
      EXPECT_EQ(KeyedFile::open(dir.base("F"), mode, status, error), nullptr) << c.label;
      EXPECT_EQ(status, kDamaged) << c.label;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
      EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kDamaged) << c.label;
      EXPECT_EQ(KeyedFile::copyPair(dir.base("F"), dir.base("G"), error), kDamaged) << c.label;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
      // A refused copy must leave neither half of a target pair behind.
      EXPECT_FALSE(std::filesystem::exists(dir.base("G.DAT"))) << c.label;
      EXPECT_FALSE(std::filesystem::exists(dir.base("G.IDX"))) << c.label;
      EXPECT_EQ(readBytes(dir.base("F.DAT")), damaged) << c.label;
      EXPECT_EQ(readBytes(dir.base("F.IDX")), index) << c.label;
    }
  }
}

// Uses the same damage as the refusal test, the dirty mark being the only difference: with it the
// data file is taken as the truth and the index is made anew.
TEST(EngineDamage, IndexAnInterruptedWriteLeftBehindIsRebuiltFromTheData) {
  for (const DamageCase& c : kDamage) {
    ScratchDir dir;
    const std::string damaged = c.damage(makeTwelve(dir));
    writeBytes(dir.base("F.DAT"), damaged);
    std::string error;
    // The mark has to be set while no one has the pair open, and before the open that is expected
    // to act on it.
    ASSERT_EQ(engine::markIndexFile(dir.base("F.IDX"), true, error), kOk) << error;
    auto file = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
    uint32_t records = 0;
    // Counts the slots that are not all NUL in the damaged bytes themselves, so the expected
    // number does not come from the engine. Seven slots left give 6 records, an empty file 0, and
    // two appended records 12.
    for (size_t n = 1; n * kLength <= damaged.size(); ++n)
      records += slot(damaged, n) != std::string(kLength, '\0');
    EXPECT_EQ(file->recordCount(), records) << c.label;
    file.reset();
    EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << c.label << ": " << error;
    EXPECT_EQ(readBytes(dir.base("F.DAT")), damaged) << c.label;
  }
}

// Damage the slot counts cannot show: found by the copy's pass over the data, by a read
// that meets it and by the check; an explicit rebuild takes the data as it is.
TEST(EngineDamage, SlotsChangedInPlaceAreFoundByCopyReadAndCheck) {
  struct Case {
    const char* label;
    size_t slot;
    std::string bytes;
    const char* copyMessage;
    const char* readKey;  // a record read through the index that meets the damage
    const char* readMessage;
  };
  // In all three cases the file keeps its 12 slots. A null copyMessage means the free-slot
  // comparison cannot see the damage: with a changed key, slot 9 is in use on both sides. A null
  // readKey means no index entry leads to the slot, so a read by key cannot meet it.
  const Case cases[] = {
      {"record zeroed", 6, std::string(kLength, '\0'),
       "F.DAT: the index lists 1 record whose slots in the data file are all NUL (record 6)", "R06",
       "the index lists record 6 under key 0, but its slot is all NUL in the data file"},
      {"record written into a free slot", 4, recordOf("Q04"),
       "F.DAT: the data file holds 1 record in slots its index lists as free (record 4)", nullptr,
       nullptr},
      {"key changed", 9, recordOf("Z09"), nullptr, "R09",
       "the index lists record 9 under key 0, but its slot holds another key in the data file"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string data = makeTwelve(dir);
    data.replace((c.slot - 1) * kLength, kLength, c.bytes);
    writeBytes(dir.base("F.DAT"), data);
    const std::string index = readBytes(dir.base("F.IDX"));
    std::string error, record;
    // Only failure is required here, not a particular status; the exact texts are tested on the
    // copy and the reads.
    EXPECT_NE(KeyedFile::check(dir.base("F"), error), kOk) << c.label;
    int copied = KeyedFile::copyPair(dir.base("F"), dir.base("G"), error);
    if (c.copyMessage) {
      EXPECT_EQ(copied, kDamaged) << c.label;
      EXPECT_NE(error.find(c.copyMessage), std::string::npos) << c.label << ": " << error;
      EXPECT_FALSE(std::filesystem::exists(dir.base("G.DAT"))) << c.label;
    }
    // A copy the counts let through reads as its source: the same damage is met.
    for (const char* name : {"F", "G"}) {
      // G is there to read only when the copy succeeded. F is read in every case.
      if (name[0] == 'G' && copied != kOk) continue;
      for (OpenMode mode : {OpenMode::kSingleUser, OpenMode::kShared}) {
        auto file = testing::openOrDie(dir.base(name), mode);  // the counts agree
        if (!c.readKey) continue;
        EXPECT_EQ(file->getEqual(0, recordOf(c.readKey), record), kDamaged) << c.label;
        EXPECT_NE(file->lastError().find(c.readMessage), std::string::npos)
            << c.label << ": " << file->lastError();
        // The message must name the pair that was read: damage carried over into the copy is
        // reported against G.DAT, not F.DAT.
        EXPECT_NE(file->lastError().find(std::string(name) + ".DAT"), std::string::npos) << c.label;
        // Walks key 0 from the start. Records before the damaged one are returned normally, and
        // the loop must then end with kDamaged, not with the status for the end of the file, which
        // would pass off a short result as complete.
        int status = file->getFirst(0, record);
        while (status == kOk) status = file->getNext(0, record);
        EXPECT_EQ(status, kDamaged) << c.label << ": a pass stops at the damage";
      }
    }
    // Opening, reading and copying a damaged pair must not repair or mark anything; both files are
    // compared before the rebuild below changes the index.
    EXPECT_EQ(readBytes(dir.base("F.DAT")), data) << c.label;
    EXPECT_EQ(readBytes(dir.base("F.IDX")), index) << c.label;
    ASSERT_EQ(KeyedFile::rebuildIndex(dir.base("F"), nullptr, error), kOk) << c.label << error;
    EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << c.label << ": " << error;
    // If the earlier copy succeeded, G already exists, so this copy also has to replace an
    // existing pair.
    EXPECT_EQ(KeyedFile::copyPair(dir.base("F"), dir.base("G"), error), kOk) << c.label << error;
  }
}

// Looks at the dirty flag through LMDB directly, since opening the pair with the engine would
// rebuild a dirty index and clear the evidence. The result starts as true, so a missing index or a
// failed step also fails the caller's expectation. The transaction is ended before its environment
// is closed, as LMDB requires.
bool markedAsWritten(const std::string& idx) {
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  MDB_dbi meta = 0;
  bool dirty = true;
  if (engine::openEnvironment(idx, false, engine::initialMapSize(0), env) == 0 &&
      mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) == 0 && engine::openMeta(txn, false, meta) == 0)
    dirty = engine::readDirty(txn, meta);
  if (txn != nullptr) mdb_txn_abort(txn);
  if (env != nullptr) mdb_env_close(env);
  return dirty;
}

// The records of a pair in the order of each key, and the slot an insert then takes.
std::vector<std::string> readOrder(const std::string& base) {
  std::vector<std::string> out = testing::keyOrder(base);
  auto file = testing::openOrDie(base, OpenMode::kSingleUser);
  std::string position;
  EXPECT_EQ(file->insert(recordOf("N99")), kOk);
  EXPECT_EQ(file->getPosition(position), kOk);
  out.push_back("slot " + std::to_string(static_cast<unsigned char>(position[0])));
  return out;
}

// A copy, its index taken from its source's or built from the copied data, reads as the
// source does: the same records in the order of each key, the same free slots reused,
// and an index that is not marked as being written.
TEST(EngineDamage, ACopyReadsAsItsSource) {
  struct Case {
    const char* label;
    std::function<void(const ScratchDir&)> before;  // what is done to F before the copy
    bool keepOpen;  // F open in this process, its last insert not flushed, during the copy
  };
  const Case cases[] = {
      {"clean index", [](const ScratchDir&) {}, false},
      {"index an interrupted write left behind: a record appended",
       [](const ScratchDir& dir) {
         // The file is read in full before writeBytes truncates it, as arguments are evaluated
         // before the call. The record becomes slot 13, which the index does not list.
         writeBytes(dir.base("F.DAT"), readBytes(dir.base("F.DAT")) + recordOf("X13"));
         std::string error;
         EXPECT_EQ(engine::markIndexFile(dir.base("F.IDX"), true, error), kOk) << error;
       },
       false},
      {"index an interrupted write left behind: a key changed in place",
       [](const ScratchDir& dir) {
         std::string data = readBytes(dir.base("F.DAT"));
         // Offset 8 * 32 = 256 is slot 9, formerly "R09". The slot count stays the same, so only
         // the dirty mark tells the copy that the source's index cannot be reused.
         writeBytes(dir.base("F.DAT"), data.replace(8 * kLength, kLength, recordOf("Z09")));
         std::string error;
         EXPECT_EQ(engine::markIndexFile(dir.base("F.IDX"), true, error), kOk) << error;
       },
       false},
      {"every record deleted",
       [](const ScratchDir& dir) {
         // Removing a record ends the position on it, so the loop starts from the first record
         // again each time. It leaves 12 free slots and no index entries.
         auto file = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
         std::string record;
         while (file->getFirst(0, record) == kOk) EXPECT_EQ(file->remove(), kOk);
       },
       false},
      {"source being written in this process", [](const ScratchDir&) {}, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    makeTwelve(dir);
    c.before(dir);
    std::unique_ptr<KeyedFile> open;
    if (c.keepOpen) {
      open = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
      EXPECT_EQ(open->insert(recordOf("W04")), kOk) << c.label;
    }
    std::string error;
    ASSERT_EQ(
        KeyedFile::copyPair(dir.base("F"), dir.base("G"), error, KeyedFile::Copy::kWorkingCopy),
        kOk)
        << c.label << ": " << error;
    // F is closed only after the copy, so the copy had to include the pending insert by itself; it
    // must be closed before readOrder opens it again.
    open.reset();
    EXPECT_FALSE(markedAsWritten(dir.base("G.IDX"))) << c.label;
    // The bytes are compared before readOrder, which inserts into both pairs.
    EXPECT_EQ(readBytes(dir.base("G.DAT")), readBytes(dir.base("F.DAT"))) << c.label;
    EXPECT_EQ(KeyedFile::check(dir.base("G"), error), kOk) << c.label << ": " << error;
    EXPECT_EQ(readOrder(dir.base("G")), readOrder(dir.base("F"))) << c.label;
  }
}

// The index is clean here, so opening would be refused. The explicit rebuild accepts the loss:
// slots 1 to 7 remain, slot 4 is free, hence 6 records.
TEST(EngineDamage, RebuildOfATruncatedDataFileKeepsWhatIsLeft) {
  ScratchDir dir;
  const std::string data = makeTwelve(dir).substr(0, 7 * kLength);
  writeBytes(dir.base("F.DAT"), data);
  std::string error;
  ASSERT_EQ(KeyedFile::rebuildIndex(dir.base("F"), nullptr, error), kOk) << error;
  auto file = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
  EXPECT_EQ(file->recordCount(), 6u);
  EXPECT_EQ(readBytes(dir.base("F.DAT")), data);
}

// Goes through the four states in turn: whole pair, clean index without data, dirty index without
// data, and no files at all. Only the third counts as unfinished; a clean index on its own means
// that data was lost and must not be taken for a leftover.
TEST(EngineDamage, AnIndexLeftWithoutItsDataIsUnfinishedOnlyWhileMarkedAsWritten) {
  ScratchDir dir;
  makeTwelve(dir);
  EXPECT_FALSE(KeyedFile::isUnfinishedIndex(dir.base("F"))) << "the pair is whole";
  std::filesystem::remove(dir.base("F.DAT"));
  EXPECT_FALSE(KeyedFile::isUnfinishedIndex(dir.base("F"))) << "a clean index lost its data";
  std::string error;
  // Marking needs only the index file, so it works although F.DAT is already gone.
  ASSERT_EQ(engine::markIndexFile(dir.base("F.IDX"), true, error), kOk) << error;
  EXPECT_TRUE(KeyedFile::isUnfinishedIndex(dir.base("F")));
  EXPECT_FALSE(KeyedFile::isUnfinishedIndex(dir.base("NONE")));
}

}  // namespace
}  // namespace koral::rt
