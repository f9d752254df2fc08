// File names to layouts, and the record kinds of the billing master.
#include "records/registry.h"

#include <gtest/gtest.h>

#include "records/pbmaster.h"

namespace koral::rec {
namespace {

// Checks the registry from three sides: names to layouts, layouts to byte coverage, and master
// records to their kind. The first test compares name, length and relative flag with literal
// values, so changing a record length means changing the table here too. The others walk
// fileLayouts or vary recordType and compare the layouts returned by recordLayout.
TEST(Registry, FindsEveryFileNameAndAlias) {
  struct Case {
    const char* fileName;
    const char* layout;
    int length;
    bool relative;
  } cases[] = {
      {"PBMASTER", "PBMASTER", 185, false}, {"PBMASTN", "PBMASTER", 185, false},
      {"PBEOMMAS", "PBMASTER", 185, false}, {"pbmastn", "PBMASTER", 185, false},
      {"JOB", "JOB", 292, false},           {"PBEOMJOB", "JOB", 292, false},
      {"PBGLJRLN", "PBGLJRL", 60, false},   {"PB2GLNEW", "PB2GL", 35, false},
      {"ARCHNEW", "ARCHARG", 150, false},   {"PBUNAPCR", "ARUNAPCR", 64, false},
      {"PRPOST.DAT", "PRPOST", 48, true},   {"PRPOSTN.DAT", "PRPOST", 48, true},
      {"PBCONTRL", "PBCONTRL", 496, false}, {"CLIENT", "CLIENT", 302, false},
      {"EMPLOYEE", "EMPLOYEE", 88, false},  {"GLACCTNN", "GLACCTNN", 45, false},
      {"KOPARM", "KOPARM", 14, false},      {"KOIDX", "KOIDX", 379, false},
      {"PBINVDET", "PBINVDET", 141, false}, {"PBBILL", "PBBILL", 9, false},
      {"PBOKJOBS", "PBOKJOBS", 8, false},   {"ARCTLGL", "ARCTLGL", 414, false},
      {"APXREF", "APXREF", 60, false},      {"BILLCAT", "BILLCAT", 140, false},
      {"PBTAX", "PBTAX", 57, false},        {"PBTIMADJ", "PBTIMADJ", 138, false},
      {"PBTRINT", "PBTRINT", 40, false},    {"PBJOBKEY", "PBJOBKEY", 16, false},
      {"APXREFN", "APXREF", 60, false},     {"PBTRINTN", "PBTRINT", 40, false},
      {"PBTIMADN", "PBTIMADJ", 138, false}, {"PBCONTRN", "PBCONTRL", 496, false},
  };
  for (const Case& c : cases) {
    const FileLayout* f = findFileLayout(c.fileName);
    // ASSERT rather than EXPECT, because it leaves the test before a null f is dereferenced below.
    ASSERT_NE(f, nullptr) << c.fileName;
    EXPECT_STREQ(f->name, c.layout) << c.fileName;
    EXPECT_EQ(f->length, c.length) << c.fileName;
    EXPECT_EQ(f->relative, c.relative) << c.fileName;
  }
  // No extension is added or removed and no path is stripped. PRPOST fails because a relative file
  // answers only to its aliases.
  for (const char* unknown : {"", "PRPOST", "PBMASTER.DAT", "NOSUCH", "../PBMASTER"})
    EXPECT_EQ(findFileLayout(unknown), nullptr) << unknown;
}

TEST(Registry, EveryLayoutCoversItsRecord) {
  for (const FileLayout* f : fileLayouts()) {
    std::vector<const Layout*> layouts;
    // With variants present the common layout is left out, since it need not reach the end of the
    // record; the variants must.
    if (f->variants.empty()) layouts.push_back(f->common);
    for (const Variant& v : f->variants) layouts.push_back(v.layout);
    if (f->otherVariant) layouts.push_back(f->otherVariant->layout);
    for (const Layout* l : layouts) {
      // at is the offset the next field must have. For PBOKJOBS it goes from 0 to 4 after clientNo
      // and to 8 after jobNo, which is the record length.
      int at = 0;
      for (const Field& field : l->fields) {
        EXPECT_EQ(field.offset, at) << f->name << " " << field.name;
        at = field.offset + field.width;
      }
      // Catches a list that stops short or runs past the end, which the offset checks in the loop
      // cannot see.
      EXPECT_EQ(at, f->length) << f->name;
      EXPECT_EQ(l->length, f->length) << f->name;
    }
  }
}

TEST(Registry, MasterRecordKindFollowsRecordType) {
  // Looked up by the name of a copy, so this also shows that an alias keeps the record kinds.
  const FileLayout& m = *findFileLayout("PBMASTN");
  std::string r(185, ' ');
  struct Case {
    const char* type;
    const Layout* want;
  } cases[] = {
      {"1", &pbmaster::time::layout},     {"2", &pbmaster::cost::layout},
      {"3", &pbmaster::purchase::layout}, {"4", &pbmaster::retainer::layout},
      {"5", &pbmaster::advance::layout},  {"6", &pbmaster::summary::layout},
      {"7", &pbmaster::other::layout},    {"X", &pbmaster::other::layout},
      {" ", &pbmaster::other::layout},
  };
  for (const Case& c : cases) {
    set(r, pbmaster::recordType, c.type);
    // Compares addresses, so the very layout object is required and not just one with equal
    // fields.
    EXPECT_EQ(&recordLayout(m, r), c.want) << c.type;
  }
  // CLIENT has no selector, so the 185-byte master record passed in is never looked at.
  EXPECT_EQ(&recordLayout(*findFileLayout("CLIENT"), r), findFileLayout("CLIENT")->common);
}

}  // namespace
}  // namespace koral::rec
