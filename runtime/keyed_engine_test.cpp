// Tests of the keyed-file engine: create blocks, keyed and positional reads,
// free slots, duplicates, maintenance functions and bad input.
#include "runtime/keyed_engine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <functional>

#include "runtime/engine_index.h"
#include "runtime/engine_test_util.h"

namespace koral::rt {
namespace {

using testing::keyOrder;
using testing::recordOf;
using testing::ScratchDir;
using testing::twoKeySpec;

// Creates the pair F with the two keys of twoKeySpec, where unique applies to key 0 alone, and
// opens it. The create is checked with EXPECT because a function that returns a value cannot use
// ASSERT.
std::unique_ptr<KeyedFile> makeFile(const ScratchDir& dir, bool unique,
                                    OpenMode mode = OpenMode::kSingleUser) {
  std::string error;
  EXPECT_EQ(KeyedFile::create(dir.base("F"), encodeSpec(twoKeySpec(unique)), error), kOk) << error;
  return testing::openOrDie(dir.base("F"), mode);
}

// The stream is a temporary, so it is closed at the end of the statement and the bytes are in the
// file before the caller reopens the pair.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads the file past the engine, so it shows only what has reached the file and not what an open
// handle still holds. A missing file reads as an empty string, like an empty one.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CreateSpec, EncodesTheDocumentedLayout) {
  FileSpec spec;
  spec.recordLength = 185;
  spec.key0Unique = true;
  spec.keys = {KeyDefinition{{{1, 4}, {5, 4}}}};
  CreateSpec raw = encodeSpec(spec);
  EXPECT_EQ(raw[5], 9);
  EXPECT_EQ(raw[6], 0);
  EXPECT_EQ(raw[49], 176);
  EXPECT_EQ(raw[50], 1);
  EXPECT_EQ(raw[51], 185);
  EXPECT_EQ(raw[53], 1);
  // The key area is a segment count, then position (two bytes, low first) and length for each
  // segment. One key of bytes 1-4 and 5-8 gives 2, then 1 0 4, then 5 0 4, and a count of 0 ends
  // the list.
  const uint8_t keys[] = {2, 1, 0, 4, 5, 0, 4, 0};
  for (size_t i = 0; i < sizeof keys; ++i) EXPECT_EQ(raw[54 + i], keys[i]) << i;
  EXPECT_EQ(raw[253], 2);
  EXPECT_EQ(raw[254], 253);
  FileSpec back;
  std::string error;
  ASSERT_TRUE(FileSpec::decode(raw, back, error)) << error;
  EXPECT_EQ(back.recordLength, 185);
  EXPECT_TRUE(back.key0Unique);
  ASSERT_EQ(back.keys.size(), 1u);
  // A key's length is the sum of its segments, here 4 + 4.
  EXPECT_EQ(back.keys[0].length(), 8);
}

TEST(CreateSpec, RejectsBadBlocks) {
  struct Case {
    const char* label;
    size_t offset;
    uint8_t value;
  };
  // Each case spoils one byte of a valid block. Byte 57 is the length of key 0's first segment,
  // which starts at position 5: a length of 30 would end at byte 34 of a 32-byte record.
  const Case cases[] = {
      {"record length 0", 51, 0},          {"no key", 54, 0},
      {"segment past the record", 57, 30}, {"segment at position 0", 55, 0},
      {"marker 49 missing", 49, 0},        {"marker 254 missing", 254, 0},
      {"duplicates flag 7", 53, 7},        {"segment of length 0", 57, 0},
  };
  for (const Case& c : cases) {
    // A new valid block for each case, so that a refusal can come only from the byte changed here.
    CreateSpec raw = encodeSpec(twoKeySpec(true));
    raw[c.offset] = c.value;
    FileSpec out;
    std::string error;
    EXPECT_FALSE(FileSpec::decode(raw, out, error)) << c.label;
    // A refused block must also come with a message, since decode itself returns only true or
    // false.
    EXPECT_FALSE(error.empty()) << c.label;
  }
  CreateSpec full = encodeSpec(twoKeySpec(true));
  for (size_t i = 54; i < 250; ++i) full[i] = 1;  // keys of one segment each, until 249
  FileSpec out;
  std::string error;
  EXPECT_FALSE(FileSpec::decode(full, out, error)) << "key area overrun";
}

TEST(KeyedFile, DataFileIsRawRecordsAndFreeSlotsAreReused) {
  ScratchDir dir;
  auto file = makeFile(dir, true);
  std::string record;
  for (const char* text : {"AAAA111", "BBBB222", "CCCC333"})
    ASSERT_EQ(file->insert(recordOf(text)), kOk);
  ASSERT_EQ(file->getEqual(0, recordOf("BBBB222"), record), kOk);
  ASSERT_EQ(file->remove(), kOk);
  // recordCount counts stored records, not slots: three slots exist here and one of them is free.
  EXPECT_EQ(file->recordCount(), 2u);
  ASSERT_EQ(file->getEqual(0, recordOf("AAAA111"), record), kOk);
  ASSERT_EQ(file->remove(), kOk);
  ASSERT_EQ(file->insert(recordOf("DDDD444")), kOk);  // takes slot 1, the lowest free
  std::string position;
  ASSERT_EQ(file->getPosition(position), kOk);
  EXPECT_EQ(position, testing::keyedPosition(1));
  // Single-user mode batches writes, so the file may be read directly only after a flush.
  ASSERT_EQ(file->flush(), kOk);
  std::string data = readBytes(dir.base("F.DAT"));
  // Three slots of 32 bytes. Removing records does not shorten the file: slot 2 stays as 32 NUL
  // bytes until an insert takes it.
  ASSERT_EQ(data.size(), 96u);
  EXPECT_EQ(data.substr(0, 32), recordOf("DDDD444"));
  EXPECT_EQ(data.substr(32, 32), std::string(32, '\0'));
  EXPECT_EQ(data.substr(64, 32), recordOf("CCCC333"));
  file.reset();
  std::string error;
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
  struct stat st;
  ASSERT_EQ(stat(dir.base("F.DAT").c_str(), &st), 0);
  // Octal 060 is read and write for the group. Both bits must be set on the data file; the mask
  // leaves the other permissions open.
  EXPECT_EQ(st.st_mode & 060, 060u);
}

TEST(KeyedFile, DuplicateUniqueKeyIsRefusedAndChangesNothing) {
  ScratchDir dir;
  auto file = makeFile(dir, true);
  // Key 0 is bytes 5-7 then 1-4, here "111AAAA". The "-x" sits in bytes 8-9, outside both keys, so
  // it tells apart records whose keys are equal.
  ASSERT_EQ(file->insert(recordOf("AAAA111-x")), kOk);
  ASSERT_EQ(file->insert(recordOf("BBBB222-y")), kOk);
  EXPECT_EQ(file->insert(recordOf("AAAA111-z")), kDuplicateKey);
  EXPECT_EQ(file->recordCount(), 2u);
  std::string record;
  ASSERT_EQ(file->getEqual(0, recordOf("BBBB222"), record), kOk);
  // BBBB222 is current and would take the key of the first record. The refusal must leave both its
  // data and its index entries alone, which the next read and the check at the end confirm.
  EXPECT_EQ(file->update(recordOf("AAAA111-w")), kDuplicateKey);
  ASSERT_EQ(file->getEqual(0, recordOf("BBBB222"), record), kOk);
  EXPECT_EQ(record, recordOf("BBBB222-y"));
  // The key is already in the index, but for this same record, so the uniqueness test must not
  // count a record's own entry as a duplicate.
  EXPECT_EQ(file->update(recordOf("BBBB222-v")), kOk);  // same key, other bytes
  file.reset();
  std::string error;
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
}

// Records with the same key are ordered by slot, not by content. The K records go into slots 1, 3
// and 4, so they come back as -3, -1, -2.
TEST(KeyedFile, EqualKeysComeBackInRecordNumberOrder) {
  ScratchDir dir;
  auto file = makeFile(dir, false);
  for (const char* text : {"KKKKkkk-3", "AAAAaaa-1", "KKKKkkk-1", "KKKKkkk-2"})
    ASSERT_EQ(file->insert(recordOf(text)), kOk);
  std::string record, position;
  ASSERT_EQ(file->getEqual(0, recordOf("KKKKkkk"), record), kOk);
  // getNext does not stop where the key value changes. The loop collects only K records because
  // key "kkkKKKK" sorts after "aaaAAAA" and they are the last in the file.
  std::vector<std::string> seen{record};
  while (file->getNext(0, record) == kOk) seen.push_back(record);
  EXPECT_EQ(seen, (std::vector<std::string>{recordOf("KKKKkkk-3"), recordOf("KKKKkkk-1"),
                                            recordOf("KKKKkkk-2")}));
  // Going backwards, ties run in falling record number: slot 4 (-2) first, then slot 3 (-1).
  ASSERT_EQ(file->getLast(0, record), kOk);
  EXPECT_EQ(record, recordOf("KKKKkkk-2"));
  ASSERT_EQ(file->getPrevious(0, record), kOk);
  EXPECT_EQ(record, recordOf("KKKKkkk-1"));
}

// In key order the four records are abcBBBB, xyaZZZZ, xyzAAAA and xyzABCD. The source AAABxyz has
// key xyzAAAB, which falls between the last two, so the answer is ABCDxyz.
TEST(KeyedFile, GreaterOrEqualComparesTheConcatenatedSegments) {
  ScratchDir dir;
  auto file = makeFile(dir, false);
  // Key 0 is bytes 5-7 then 1-4: "ABCDxyz" has key "xyzABCD".
  for (const char* text : {"ABCDxyz", "ZZZZxya", "AAAAxyz", "BBBBabc"})
    ASSERT_EQ(file->insert(recordOf(text)), kOk);
  struct Case {
    const char* source;
    int status;
    const char* expected;
  };
  const Case cases[] = {
      {"AAAAxyz", kOk, "AAAAxyz"},  // equal
      {"AAABxyz", kOk, "ABCDxyz"},  // tail segment decides
      {"ZZZZxyb", kOk, "AAAAxyz"},  // head segment decides first
      {"0000aaa", kOk, "BBBBabc"},  // before everything
      {"ZZZZxyz", kEndOfFile, ""},  // after everything
  };
  for (const Case& c : cases) {
    std::string record;
    EXPECT_EQ(file->getGreaterOrEqual(0, recordOf(c.source), record), c.status) << c.source;
    // The record is compared only after a hit; the case past the last key expects a status and no
    // record.
    if (c.status == kOk) {
      EXPECT_EQ(record, recordOf(c.expected)) << c.source;
    }
  }
  std::string record;
  // Key xyyAAAA lies between two stored keys. An exact read reports kKeyNotFound there, although a
  // greater key exists, and does not move on to it.
  EXPECT_EQ(file->getEqual(0, recordOf("AAAAxyy"), record), kKeyNotFound);
}

TEST(KeyedFile, StatusesOfBadRequests) {
  ScratchDir dir;
  auto file = makeFile(dir, true);
  std::string record, position;
  // The file is still empty and nothing has been read, so these calls meet no record and no
  // current position. The order of the checks matters: the insert further down changes both.
  EXPECT_EQ(file->getFirst(0, record), kEndOfFile);
  EXPECT_EQ(file->getNext(0, record), kNoCurrentRecord);
  EXPECT_EQ(file->update(recordOf("AAAA")), kNoCurrentRecord);
  EXPECT_EQ(file->remove(), kNoCurrentRecord);
  EXPECT_EQ(file->getPosition(position), kNoCurrentRecord);
  // Keys are numbered from 0, so with two keys 2 is the first number out of range.
  EXPECT_EQ(file->getFirst(2, record), kInvalidKeyNumber);
  EXPECT_EQ(file->getEqual(-1, recordOf("A"), record), kInvalidKeyNumber);
  // An all-NUL record would look like a free slot in the data file, so it is refused, as is a
  // buffer that is not exactly 32 bytes long.
  EXPECT_EQ(file->insert(std::string(32, '\0')), kInvalidOperation);
  EXPECT_EQ(file->insert("short"), kInvalidOperation);
  EXPECT_EQ(file->getDirect(testing::keyedPosition(1), record), kKeyNotFound);
  ASSERT_EQ(file->insert(recordOf("AAAA")), kOk);
  // The single record is both first and last, so a step in either direction runs off the end.
  EXPECT_EQ(file->getNext(0, record), kEndOfFile);
  EXPECT_EQ(file->getPrevious(1, record), kEndOfFile);
  // Reaching the end in both directions has not dropped the current record: remove still has one
  // to work on.
  ASSERT_EQ(file->remove(), kOk);
  // A slot that was freed answers like slot 1 did before it ever existed. A position that is not 4
  // bytes long is a bad call instead, kInvalidOperation.
  EXPECT_EQ(file->getDirect(testing::keyedPosition(1), record), kKeyNotFound);
  EXPECT_EQ(file->getDirect("xy", record), kInvalidOperation);
}

TEST(KeyedFile, PassContinuesThroughPositionAndDirect) {
  ScratchDir dir;
  auto file = makeFile(dir, false);
  for (int i = 0; i < 10; ++i) {
    // Byte 10, where key 1 starts, falls as i rises: R000 gets 9 and R009 gets 0. The two keys
    // therefore run in opposite directions.
    std::string text = "R00" + std::to_string(i) + "abc" + "ab" + std::to_string(9 - i);
    ASSERT_EQ(file->insert(recordOf(text)), kOk);
  }
  std::string record, position, other;
  ASSERT_EQ(file->getFirst(0, record), kOk);
  std::vector<std::string> pass{record.substr(0, 4)};
  // Each round saves the position, moves the handle elsewhere with other lookups, then returns by
  // getDirect. getNext must go on in key 0 as if the detour had not happened.
  for (int step = 0; file->getNext(0, record) == kOk; ++step) {
    pass.push_back(record.substr(0, 4));
    ASSERT_EQ(file->getPosition(position), kOk);
    ASSERT_EQ(file->getLast(1, other), kOk);  // a lookup in another key
    if (step == 2) {  // give a later record a new key 0 that moves it to the end
      ASSERT_EQ(file->getEqual(0, recordOf("R009abc"), other), kOk);
      // Byte 1 belongs to the second segment of key 0, so the key changes from abcR009 to abcZ009
      // and the index entry has to move.
      other[0] = 'Z';
      ASSERT_EQ(file->update(other), kOk);
    }
    if (step == 4) {  // delete the next record of the pass
      // At step 4 the pass stands on R005, so R006 is removed just before it would be read, and
      // the pass must go straight to R007.
      ASSERT_EQ(file->getGreaterOrEqual(0, recordOf("R006abc"), other), kOk);
      ASSERT_EQ(file->remove(), kOk);
    }
    // Restores both the position and the text in record, which the next getNext starts from.
    ASSERT_EQ(file->getDirect(position, record), kOk);
  }
  EXPECT_EQ(pass, (std::vector<std::string>{"R000", "R001", "R002", "R003", "R004", "R005", "R007",
                                            "R008", "Z009"}));
}

// Going back by position to the record current before (or to the current one) gives
// what the file holds now, whoever wrote it meanwhile.
TEST(KeyedFile, DirectBackToARecordSeesEveryWriteToIt) {
  struct Case {
    const char* label;
    std::function<void(KeyedFile& other)> meanwhile;
    int status;
    const char* wantA;  // the record of A read back by its position
    const char* wantB;  // the current record read back by its position
  };
  // update works on the current record, so the record is first looked up by its key. A failed
  // ASSERT leaves only this lambda, not the test.
  auto rewrite = [](KeyedFile& f, const char* key, const char* text) {
    std::string r;
    ASSERT_EQ(f.getEqual(0, recordOf(key), r), kOk) << key;
    ASSERT_EQ(f.update(recordOf(text)), kOk) << text;
  };
  const Case cases[] = {
      {"nothing written", [](KeyedFile&) {}, kOk, "AAAAxyz1", "BBBBxyz2"},
      {"A rewritten by another handle", [&](KeyedFile& o) { rewrite(o, "AAAAxyz", "AAAAxyz9"); },
       kOk, "AAAAxyz9", "BBBBxyz2"},
      {"B rewritten by another handle", [&](KeyedFile& o) { rewrite(o, "BBBBxyz", "BBBBxyz9"); },
       kOk, "AAAAxyz1", "BBBBxyz9"},
      {"A, then C rewritten",
       [&](KeyedFile& o) {
         rewrite(o, "AAAAxyz", "AAAAxyz9");
         // The later write to C must not hide the earlier one to A from a handle that has seen
         // neither.
         rewrite(o, "CCCCxyz", "CCCCxyz9");
       },
       kOk, "AAAAxyz9", "BBBBxyz2"},
      {"A removed",
       [](KeyedFile& o) {
         std::string r;
         ASSERT_EQ(o.getEqual(0, recordOf("AAAAxyz"), r), kOk);
         ASSERT_EQ(o.remove(), kOk);
       },
       kKeyNotFound, nullptr, "BBBBxyz2"},
  };
  for (const Case& c : cases) {
    // Both modes have to pass, since single-user mode batches its writes and shared mode has to
    // reckon with other writers.
    for (OpenMode mode : {OpenMode::kSingleUser, OpenMode::kShared}) {
      ScratchDir dir;
      auto file = makeFile(dir, true, mode);
      for (const char* text : {"AAAAxyz1", "BBBBxyz2", "CCCCxyz3"})
        ASSERT_EQ(file->insert(recordOf(text)), kOk);
      // The second handle uses the mode of the first, because a pair open in one mode is refused
      // in the other within a process.
      auto other = testing::openOrDie(dir.base("F"), mode);
      std::string record, a, b;
      ASSERT_EQ(file->getEqual(0, recordOf("AAAAxyz"), record), kOk);
      ASSERT_EQ(file->getPosition(a), kOk);
      // Leaves B current and A the record before it, the two records that are read back by
      // position below.
      ASSERT_EQ(file->getNext(0, record), kOk);
      ASSERT_EQ(file->getPosition(b), kOk);
      c.meanwhile(*other);
      // B is still current here, so this read must not simply repeat the text the handle got
      // earlier.
      EXPECT_EQ(file->getDirect(b, record), kOk) << c.label;
      EXPECT_EQ(record, recordOf(c.wantB)) << c.label;
      EXPECT_EQ(file->getDirect(a, record), c.status) << c.label;
      // And forward again to B, which the step back left as the one before.
      if (c.wantA) {
        EXPECT_EQ(record, recordOf(c.wantA)) << c.label;
        EXPECT_EQ(file->getDirect(b, record), kOk) << c.label;
        EXPECT_EQ(record, recordOf(c.wantB)) << c.label;
      }
    }
  }
}

// Byte 10 orders key 1 as B (a), C (b), A (c), while key 0 runs A, B, C. After B, key 0 would lead
// to C and then end, whereas key 1 leads to C and then A.
TEST(KeyedFile, NextInAnotherKeyContinuesFromTheCurrentRecord) {
  ScratchDir dir;
  auto file = makeFile(dir, false);
  // key 1 = bytes 10-11 then 20-22
  for (const char* text : {"A......b.c.........1", "B......b.a.........2", "C......b.b.........3"})
    ASSERT_EQ(file->insert(recordOf(text)), kOk);
  std::string record;
  ASSERT_EQ(file->getEqual(0, recordOf("B......"), record), kOk);
  ASSERT_EQ(file->getNext(1, record), kOk);
  EXPECT_EQ(record[0], 'C');
  ASSERT_EQ(file->remove(), kOk);
  ASSERT_EQ(file->getNext(1, record), kOk);  // from where C was, in key 1
  EXPECT_EQ(record[0], 'A');
  ASSERT_EQ(file->remove(), kOk);
  // A was the last in key 1 and C is gone too, so from the gap A left, the step back must pass C's
  // old place and reach B.
  ASSERT_EQ(file->getPrevious(1, record), kOk);
  EXPECT_EQ(record[0], 'B');
}

TEST(KeyedFile, ReopenKeepsRecordsAndTheSameProcessSharesAPair) {
  ScratchDir dir;
  {
    auto file = makeFile(dir, true, OpenMode::kShared);
    ASSERT_EQ(file->insert(recordOf("AAAA")), kOk);
    auto again = testing::openOrDie(dir.base("F"), OpenMode::kShared);
    ASSERT_EQ(again->insert(recordOf("BBBB")), kOk);
    // The first handle counts the record that the second one inserted, so the count is not private
    // to a handle.
    EXPECT_EQ(file->recordCount(), 2u);
    int status = 0;
    std::string error;
    // While shared handles of this process are open, neither a single-user open nor a rebuild is
    // accepted; both return kInvalidOperation.
    EXPECT_EQ(KeyedFile::open(dir.base("F"), OpenMode::kSingleUser, status, error), nullptr);
    EXPECT_EQ(status, kInvalidOperation);
    EXPECT_EQ(KeyedFile::rebuildIndex(dir.base("F"), nullptr, error), kInvalidOperation);
  }
  // Both shared handles were closed at the end of the block above, which is what lets this
  // single-user open succeed.
  auto file = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
  EXPECT_EQ(file->recordCount(), 2u);
  // The create block is stored in the index, so it must come back byte for byte after a reopen.
  EXPECT_EQ(file->createSpec(), encodeSpec(twoKeySpec(true)));
  std::string record;
  EXPECT_EQ(file->getLast(0, record), kOk);
  EXPECT_EQ(record, recordOf("BBBB"));
}

TEST(KeyedFile, RebuildCheckAndCopy) {
  ScratchDir dir;
  {
    auto file = makeFile(dir, false);
    for (const char* text : {"AAAA", "BBBB", "CCCC"}) ASSERT_EQ(file->insert(recordOf(text)), kOk);
  }
  std::string error, data = readBytes(dir.base("F.DAT"));
  // The index behind the data: a record written into a free slot behind its back.
  std::string changed = data;
  // Offset 32 is slot 2, (2 - 1) x 32, so QQQQ overwrites BBBB. The index still lists BBBB and
  // knows nothing of QQQQ.
  changed.replace(32, 32, recordOf("QQQQ"));
  writeBytes(dir.base("F.DAT"), changed);
  EXPECT_NE(KeyedFile::check(dir.base("F"), error), kOk);
  EXPECT_NE(error.find("F.IDX"), std::string::npos) << error;
  // With no block given, the rebuild takes the one stored in the old index, so that index must
  // still be readable.
  ASSERT_EQ(KeyedFile::rebuildIndex(dir.base("F"), nullptr, error), kOk) << error;
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
  EXPECT_EQ(readBytes(dir.base("F.DAT")), changed);

  ASSERT_EQ(KeyedFile::copyPair(dir.base("F"), dir.base("G"), error), kOk) << error;
  EXPECT_EQ(readBytes(dir.base("G.DAT")), changed);
  EXPECT_EQ(KeyedFile::check(dir.base("G"), error), kOk) << error;
  auto copy = testing::openOrDie(dir.base("G"), OpenMode::kSingleUser);
  std::string record;
  // QQQQ is looked up through key 0 of the copy, so the copy's index must come from the changed
  // data.
  ASSERT_EQ(copy->getEqual(0, recordOf("QQQQ"), record), kOk);

  // The index lost: rebuilt from a given create block only.
  std::filesystem::remove(dir.base("F.IDX"));
  // The create block was lost with the index, and the data file holds raw records only, so nothing
  // says where the keys are.
  EXPECT_EQ(KeyedFile::rebuildIndex(dir.base("F"), nullptr, error), kFileNotFound);
  CreateSpec spec = encodeSpec(twoKeySpec(false));
  ASSERT_EQ(KeyedFile::rebuildIndex(dir.base("F"), &spec, error), kOk) << error;
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
  // Rebuild and copy write under temporary names and rename into place; after several of them no
  // such file may remain beside F or G.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(dir.base("F")).parent_path()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// One pass that drops what the predicate names leaves the pair a delete of each record
// leaves: the same data bytes, the same key order, the same slots reused afterwards.
TEST(KeyedFile, RemoveWhereLeavesThePairDeletesOneByOneLeave) {
  ScratchDir dir;
  std::string error;
  // F and G get the same records in the same order, so any later difference comes from the way
  // records are removed.
  for (const char* name : {"F", "G"}) {
    ASSERT_EQ(KeyedFile::create(dir.base(name), encodeSpec(twoKeySpec(false)), error), kOk);
    auto file = testing::openOrDie(dir.base(name), OpenMode::kSingleUser);
    for (int i = 0; i < 300; ++i) {
      char text[16];
      // 37 and 1000 share no factor, so the first four digits differ for all 300 records. For i =
      // 30 the text is "0110Ca": 1110 % 1000, then 30 % 7 = 2 and 30 % 3 = 0.
      std::snprintf(text, sizeof text, "%04d%c%c", i * 37 % 1000, 'A' + i % 7, 'a' + i % 3);
      ASSERT_EQ(file->insert(recordOf(text)), kOk);
    }
    std::string record;  // a free slot before the pass: it stays free
    ASSERT_EQ(file->getFirst(1, record), kOk);
    ASSERT_EQ(file->remove(), kOk);
  }
  // record[4] is byte 5, the first byte of key 0, so the dropped records form whole runs in key 0
  // order.
  auto dropped = [](std::string_view record) { return record[4] == 'B' || record[4] == 'E'; };
  ASSERT_EQ(KeyedFile::removeWhere(dir.base("F"), dropped, error), kOk) << error;
  {
    auto file = testing::openOrDie(dir.base("G"), OpenMode::kSingleUser);
    std::string record;
    int rc = file->getFirst(0, record);
    while (rc == kOk) {
      if (dropped(record)) {
        ASSERT_EQ(file->remove(), kOk);
        // The text of the removed record is still in record, and its key leads to the next one
        // left. The same string is both key source and result.
        rc = file->getGreaterOrEqual(0, record, record);
      } else {
        rc = file->getNext(0, record);
      }
    }
  }
  EXPECT_EQ(readBytes(dir.base("F.DAT")), readBytes(dir.base("G.DAT")));
  EXPECT_EQ(keyOrder(dir.base("F")), keyOrder(dir.base("G")));
  for (const char* name : {"F", "G"}) {
    EXPECT_EQ(KeyedFile::check(dir.base(name), error), kOk) << name << ": " << error;
    auto file = testing::openOrDie(dir.base(name), OpenMode::kSingleUser);
    // Three inserts into each file show that the freed slots are handed out in the same order,
    // since the data files are compared again afterwards.
    for (const char* text : {"9990Zz", "9991Zz", "9992Zz"})
      ASSERT_EQ(file->insert(recordOf(text)), kOk);
  }
  EXPECT_EQ(readBytes(dir.base("F.DAT")), readBytes(dir.base("G.DAT")));
  // Nothing to drop changes nothing; a pair this process has open is refused.
  const std::string before = readBytes(dir.base("F.DAT"));
  EXPECT_EQ(KeyedFile::removeWhere(
                dir.base("F"), [](std::string_view) { return false; }, error),
            kOk);
  EXPECT_EQ(readBytes(dir.base("F.DAT")), before);
  auto open = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
  EXPECT_NE(KeyedFile::removeWhere(dir.base("F"), dropped, error), kOk);
  // Closed before the comparison, so that the file is read with no handle open on it.
  open.reset();
  EXPECT_EQ(readBytes(dir.base("F.DAT")), before);
}

// Cut off after the index was marked and some slots cleared (here: the index left
// behind as the pass leaves it before the rebuild), the next open rebuilds the index
// from the data and the pass can simply run again.
TEST(KeyedFile, RemoveWhereCutOffBeforeTheRebuildIsRecoveredAtOpen) {
  ScratchDir dir;
  std::string error;
  ASSERT_EQ(KeyedFile::create(dir.base("F"), encodeSpec(twoKeySpec(false)), error), kOk);
  {
    auto file = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
    for (const char* text : {"AAAA", "BBBB", "CCCC", "DDDD"})
      ASSERT_EQ(file->insert(recordOf(text)), kOk);
  }
  // Taken after the block has closed the file, so it is a complete index that still lists all four
  // records.
  const std::string index = readBytes(dir.base("F.IDX"));
  auto dropB = [](std::string_view record) { return record[0] == 'B'; };
  // The pass runs to its end here; only its data file is kept, and the old index is put back
  // beside it to imitate the cut.
  ASSERT_EQ(KeyedFile::removeWhere(dir.base("F"), dropB, error), kOk) << error;
  const std::string data = readBytes(dir.base("F.DAT"));
  // The old index, marked as behind its data, beside the cleared slot.
  writeBytes(dir.base("F.IDX"), index);
  // This lock file belongs to the index that was just replaced; LMDB makes a new one when the
  // environment is opened.
  std::filesystem::remove(dir.base("F.IDX-lock"));
  // The mark decides the outcome: with it the next open rebuilds the index, while an unmarked
  // index that disagrees with its data would be refused as kDamaged.
  ASSERT_EQ(engine::markIndexFile(dir.base("F.IDX"), true, error), kOk) << error;
  std::vector<std::string> want = {"0" + recordOf("AAAA"), "0" + recordOf("CCCC"),
                                   "0" + recordOf("DDDD")};
  std::vector<std::string> got = keyOrder(dir.base("F"));
  // Only the first three entries, those of key 0, are compared. The minimum keeps a list that is
  // too short from being filled up with empty strings.
  got.resize(std::min<size_t>(got.size(), 3));
  EXPECT_EQ(got, want);
  // No B is left in the data, so the second run must succeed and leave the bytes as they are.
  ASSERT_EQ(KeyedFile::removeWhere(dir.base("F"), dropB, error), kOk) << error;
  EXPECT_EQ(readBytes(dir.base("F.DAT")), data);
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
}

TEST(KeyedFile, BadInputIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* label;
    const char* file;
    std::function<std::string(const std::string&)> damage;
    int status;
  };
  const Case cases[] = {
      {"data not a multiple", "F.DAT", [](const std::string& d) { return d + "xyz"; },
       kBadRecordLength},
      {"index of random bytes", "F.IDX",
       [](const std::string& d) {
         // Same size as the real index but with other content, and the same bytes on every run, so
         // a failure can be repeated.
         std::string r(d.size(), '\0');
         for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>(i * 7919 % 251);
         return r;
       },
       kNotAnIndex},
      {"index truncated", "F.IDX", [](const std::string& d) { return d.substr(0, d.size() / 2); },
       kNotAnIndex},
      {"index cut to one page", "F.IDX", [](const std::string& d) { return d.substr(0, 4096); },
       kNotAnIndex},
      {"index empty", "F.IDX", [](const std::string&) { return std::string(); }, kNotAnIndex},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    {
      auto file = makeFile(dir, true);
      // 200 records make 6400 bytes of data; the three extra bytes of the first case give 6403,
      // which is no multiple of 32.
      for (int i = 0; i < 200; ++i) ASSERT_EQ(file->insert(recordOf("K" + std::to_string(i))), kOk);
    }
    std::string path = dir.base(c.file);
    std::string damaged = c.damage(readBytes(path));
    writeBytes(path, damaged);
    int status = 0;
    std::string error;
    EXPECT_EQ(KeyedFile::open(dir.base("F"), OpenMode::kShared, status, error), nullptr) << c.label;
    EXPECT_EQ(status, c.status) << c.label;
    // The message must name the file that is broken, not just the pair, so that the user knows
    // which half to restore.
    EXPECT_NE(error.find(c.file), std::string::npos) << c.label << ": " << error;
    // A refused open may not repair or rewrite anything: the bytes are the same as before it.
    EXPECT_EQ(readBytes(path), damaged) << c.label;
    EXPECT_NE(KeyedFile::check(dir.base("F"), error), kOk) << c.label;
  }
  ScratchDir dir;
  int status = 0;
  std::string error;
  EXPECT_EQ(KeyedFile::open(dir.base("NONE"), OpenMode::kShared, status, error), nullptr);
  EXPECT_EQ(status, kFileNotFound);
  // Creates a pair and closes it at once, so that its index can be taken away from under no open
  // handle.
  makeFile(dir, true).reset();
  std::filesystem::remove(dir.base("F.IDX"));
  EXPECT_EQ(KeyedFile::open(dir.base("F"), OpenMode::kShared, status, error), nullptr);
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_NE(error.find("F.IDX"), std::string::npos) << error;
}

// A working copy holds its record writes until the flush: the data file is unchanged
// before it, complete after it, and a pair left unflushed is rebuilt from what reached
// the disk at the next open. A scratch copy (never synced) behaves the same.
TEST(KeyedFile, HeldWritesReachTheDataFileAtTheFlush) {
  for (KeyedFile::Held kind : {KeyedFile::Held::kSyncedAtClose, KeyedFile::Held::kScratch}) {
    SCOPED_TRACE(kind == KeyedFile::Held::kScratch ? "scratch" : "synced at close");
    ScratchDir dir;
    auto file = makeFile(dir, true);
    file->holdWrites(KeyedFile::kHeldWriteBudget, kind);
    for (const char* text : {"AAAA", "BBBB", "CCCC"}) ASSERT_EQ(file->insert(recordOf(text)), kOk);
    std::string got;
    // The record is still held in memory, so this read and the update after it must work without
    // the data file.
    ASSERT_EQ(file->getEqual(0, recordOf("BBBB"), got), kOk);
    ASSERT_EQ(file->update(recordOf("BBBBchanged")), kOk);
    // The new pair starts with an empty data file, and three inserts and an update have added
    // nothing to it yet, although recordCount already gives 3.
    EXPECT_EQ(readBytes(dir.base("F.DAT")), "");
    EXPECT_EQ(file->recordCount(), 3u);
    ASSERT_EQ(file->flush(), kOk);
    EXPECT_EQ(readBytes(dir.base("F.DAT")),
              recordOf("AAAA") + recordOf("BBBBchanged") + recordOf("CCCC"));
    file.reset();
    std::string error;
    EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
    auto again = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
    EXPECT_EQ(again->recordCount(), 3u);
  }
}

// Many held writes with a small budget: the held records are written out on the way
// several times, records are rewritten while held and after they went out, and reads see
// the last text of each; the data file ends as if every write had gone straight to it.
TEST(KeyedFile, ManyHeldWritesKeepTheLastTextOfEveryRecord) {
  ScratchDir dir;
  auto file = makeFile(dir, true);
  // Room for at most 1500 records of 32 bytes, so 5000 inserts cannot all stay in memory.
  file->holdWrites(size_t{32} * 1500);
  std::vector<std::string> want;
  for (int i = 0; i < 5000; ++i) {
    // Starting at 100000 keeps the number at six digits. With the K that is 7 bytes, exactly the
    // bytes of key 0, so all keys differ.
    want.push_back(recordOf("K" + std::to_string(100000 + i)));
    ASSERT_EQ(file->insert(want.back()), kOk) << i;
  }
  std::string got;
  for (int i = 0; i < 5000; i += 7) {
    ASSERT_EQ(file->getEqual(0, want[static_cast<size_t>(i)], got), kOk) << i;
    // The added "new" fills bytes 8-10: key 0 is unchanged, but byte 10 belongs to key 1, so that
    // index entry moves.
    want[static_cast<size_t>(i)] = recordOf("K" + std::to_string(100000 + i) + "new");
    ASSERT_EQ(file->update(want[static_cast<size_t>(i)]), kOk) << i;
  }
  // Steps of 499 meet both kinds of record: 0 and 3493 are multiples of 7 and were rewritten, the
  // others still have their first text.
  for (int i = 0; i < 5000; i += 499) {
    ASSERT_EQ(file->getEqual(0, want[static_cast<size_t>(i)], got), kOk) << i;
    EXPECT_EQ(got, want[static_cast<size_t>(i)]) << i;
  }
  ASSERT_EQ(file->flush(), kOk);
  std::string all;
  for (const std::string& r : want) all += r;
  // Inserts into an empty file take slots in order, so want[i] is record i + 1 and the joined
  // texts are the whole file.
  EXPECT_EQ(readBytes(dir.base("F.DAT")), all);
  file.reset();
  std::string error;
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
}

// Held writes that the disk refuses (here a file size limit) fail the flush, so that
// the close reports the file; the dirty marker stays and the next open rebuilds.
TEST(KeyedFile, HeldWritesTheDiskRefusesFailTheFlush) {
  ScratchDir dir;
  auto file = makeFile(dir, true);
  file->holdWrites();
  // 6400 bytes are far below the default budget of 4 MiB, so nothing is written out before the
  // limit is set.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(file->insert(recordOf("K" + std::to_string(i))), kOk);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered; a process without privileges could not raise the hard limit
  // again.
  small.rlim_cur = 1024;
  // By default SIGXFSZ ends the process. Ignored, it turns a write past the limit into an ordinary
  // error that the engine can report.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int status = file->flush();
  file.reset();  // the close cannot write them either
  // The limit is lifted only after the close, which would otherwise still write the held records,
  // and before the reopen, which has to write a new index.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  // The error is a file size limit, not a full disk or quota, so the status is kIoError and not
  // kNoSpace.
  EXPECT_EQ(status, kIoError);
  auto again = testing::openOrDie(dir.base("F"), OpenMode::kSingleUser);
  // Held records go out in record order, so the 1024 bytes that fit are records 1 to 32, each of
  // them whole, and the rebuilt index lists just those.
  EXPECT_EQ(again->recordCount(), 1024u / 32);
  again.reset();
  std::string error;
  EXPECT_EQ(KeyedFile::check(dir.base("F"), error), kOk) << error;
}

}  // namespace
}  // namespace koral::rt
