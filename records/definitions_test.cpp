// The KOIDX definitions of a new data directory and their record text.
#include "records/definitions.h"

#include <gtest/gtest.h>

#include "records/koidx.h"
#include "records/registry.h"

namespace koral::rec {
namespace {

// The expected text is spelled out by hand rather than through the koidx fields, so a field that
// moves in that layout fails here. The parts add up to 8 + 4 + 1 + 26 + 32 = 71 bytes, and 308
// blanks fill the rest.
TEST(Definitions, RecordOfOneDefinitionByteByByte) {
  IndexDefinition d{"PBBILL", 9, false, {{{1, 4}, {5, 4}, {9, 1}}}};
  std::string want = "PBBILL  ";               // definedFileName
  want += "   9";                              // definedRecordLength
  want += "N";                                 // definedFlag
  want += std::string(25 + 1, ' ');            // description, flag 38
  want += "   3   1   4   5   4   9   1   0";  // 3 segments, pairs, end
  want += std::string(379 - want.size(), ' ');
  std::string got = koidxRecord(d);
  // Fatal on a wrong size, because the loop below indexes got up to the length of want.
  ASSERT_EQ(got.size(), 379u);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "byte " << i;
}

TEST(Definitions, TwoKeysAndDuplicates) {
  const IndexDefinition* d = findIndexDefinition("PBGLJRLN");
  ASSERT_NE(d, nullptr);
  std::string r = koidxRecord(*d);
  EXPECT_EQ(get(r, koidx::definedFileName), "PBGLJRLN");
  EXPECT_EQ(get(r, koidx::definedRecordLength), "  60");
  EXPECT_EQ(get(r, koidx::definedFlag), "Y");
  // Six segments and their pairs take 13 numbers, four segments take 9, and the end mark makes 23.
  const int want[] = {6, 1, 7, 8, 2, 10, 2, 12, 4, 16, 4, 20, 5, 4, 12, 4, 16, 4, 20, 5, 1, 7, 0};
  for (size_t i = 0; i < std::size(want); ++i)
    EXPECT_DOUBLE_EQ(number(r, koidx::keyNumbers[i]), want[i]) << "keyNumber" << i + 1;
  // Compared as text, since the place after the end mark must hold blanks and not a written 0.
  EXPECT_EQ(get(r, koidx::keyNumbers[std::size(want)]), "    ");
}

TEST(Definitions, MatchTheLayoutsAndFitACreateBlock) {
  const char* expected[] = {"PBMASTER", "PBMASTN",  "PBEOMMAS", "CLIENT",   "JOB",      "PBEOMJOB",
                            "EMPLOYEE", "GLACCTNN", "KOPARM",   "KOIDX",    "PBCONTRL", "PBCONTRN",
                            "PBINVDET", "PBBILL",   "PBOKJOBS", "PB2GL",    "PB2GLNEW", "PBGLJRL",
                            "PBGLJRLN", "ARCHARG",  "ARCHNEW",  "ARCTLGL",  "APXREF",   "APXREFN",
                            "BILLCAT",  "PBTAX",    "PBTIMADJ", "PBTIMADN", "PBTRINT",  "PBTRINTN",
                            "ARUNAPCR", "PBUNAPCR", "PBJOBKEY"};
  for (const char* name : expected) EXPECT_NE(findIndexDefinition(name), nullptr) << name;
  // With every listed name found above, an equal count also rules out a definition that is
  // repeated or not listed.
  EXPECT_EQ(indexDefinitions().size(), std::size(expected));
  for (const IndexDefinition& d : indexDefinitions()) {
    const FileLayout* f = findFileLayout(d.fileName);
    ASSERT_NE(f, nullptr) << d.fileName;
    EXPECT_EQ(f->length, d.recordLength) << d.fileName;
    ASSERT_FALSE(d.keys.empty()) << d.fileName;
    int blockBytes = 0;
    for (const auto& key : d.keys) {
      // Each key counts one byte plus three per segment. PBINVDET, with keys of six and five
      // segments, comes to 19 + 16 = 35, and 54 + 35 = 89 stays under the limit.
      blockBytes += 1 + 3 * static_cast<int>(key.size());
      for (const auto& [position, length] : key) {
        EXPECT_GE(position, 1) << d.fileName;
        // A segment may end on the last byte: the one at position 9 of PBBILL ends at 9 + 1 - 1 =
        // 9, its record length.
        EXPECT_LE(position + length - 1, d.recordLength) << d.fileName;
      }
    }
    EXPECT_LE(54 + blockBytes, 250) << d.fileName;
    EXPECT_EQ(koidxRecord(d).size(), 379u);
  }
}

TEST(Definitions, WorkingCopiesHaveTheKeysOfTheirLiveFiles) {
  const char* pairs[][2] = {
      {"PBMASTN", "PBMASTER"},  {"PBEOMMAS", "PBMASTER"}, {"PBEOMJOB", "JOB"},
      {"PB2GLNEW", "PB2GL"},    {"PBGLJRLN", "PBGLJRL"},  {"ARCHNEW", "ARCHARG"},
      {"APXREFN", "APXREF"},    {"PBTIMADN", "PBTIMADJ"}, {"PBTRINTN", "PBTRINT"},
      {"PBCONTRN", "PBCONTRL"}, {"PBUNAPCR", "ARUNAPCR"}};
  for (const auto& [copy, live] : pairs) {
    const IndexDefinition* c = findIndexDefinition(copy);
    const IndexDefinition* l = findIndexDefinition(live);
    ASSERT_NE(c, nullptr) << copy;
    ASSERT_NE(l, nullptr) << live;
    // Skipping the eight bytes of the name leaves record length, flag and keys to compare.
    EXPECT_EQ(koidxRecord(*c).substr(8), koidxRecord(*l).substr(8)) << copy;
  }
}

TEST(Definitions, MasterKeyIsNineteenBytes) {
  const IndexDefinition* d = findIndexDefinition("PBEOMMAS");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->keys.size(), 1u);
  int total = 0;
  // Adds the segment lengths: 4 + 4 + 3 + 1 + 1 + 6 = 19.
  for (const auto& s : d->keys[0]) total += s.second;
  EXPECT_EQ(total, 19);
  EXPECT_TRUE(d->duplicates);
}

}  // namespace
}  // namespace koral::rec
