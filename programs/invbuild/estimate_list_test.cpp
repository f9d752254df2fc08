// The estimate work list: slots in memory and in the spill file, order, operations.
#include "programs/invbuild/estimate_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/program.h"
#include "runtime/record_manager.h"

namespace koral::invbuild {
namespace {

std::string spillPath() { return "/tmp/VMEM.t" + std::to_string(::getpid()); }

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::vector<std::string> listed(EstimateWorkList& list) {
  std::vector<std::string> out;
  for (int s = list.op(rt::opGetFirst); s == 0; s = list.op(rt::opGetNext))
    out.push_back(list.rec.substr(0, 5));
  return out;
}

TEST(EstimateWorkList, KeepsTheOrderBeyondTenThroughTheSpillFile) {
  EstimateWorkList list(spillPath());
  ASSERT_EQ(list.op(rt::opOpen), 0);
  std::vector<std::string> want;
  for (int i = 1; i <= 13; ++i) {
    char name[6];
    std::snprintf(name, sizeof name, "E%04d", i);
    list.rec = name;
    ASSERT_EQ(list.op(rt::opInsert), 0);
    want.push_back(name);
  }
  EXPECT_EQ(list.rec.size(), 190u);
  EXPECT_EQ(listed(list), want);
  // Slot 12 lives in the spill file: its second record.
  std::ifstream spill(spillPath(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(spill)), {});
  ASSERT_EQ(bytes.size(), 3u * 190);
  EXPECT_EQ(bytes.substr(190, 5), "E0012");
  // Update rewrites the current entry, in memory and in the file alike.
  ASSERT_EQ(list.op(rt::opGetFirst), 0);
  for (int i = 1; i < 11; ++i) list.op(rt::opGetNext);
  list.rec.replace(0, 5, "X0011");
  ASSERT_EQ(list.op(rt::opUpdate), 0);
  want[10] = "X0011";
  EXPECT_EQ(listed(list), want);
  ASSERT_EQ(list.op(rt::opClose), 0);
  EXPECT_FALSE(exists(spillPath()));
  EXPECT_TRUE(list.empty());
}

TEST(EstimateWorkList, EmptyListAndDelete) {
  EstimateWorkList list(spillPath());
  list.op(rt::opOpen);
  EXPECT_EQ(list.op(rt::opGetFirst), 1);
  list.rec = "A";
  list.op(rt::opInsert);
  EXPECT_EQ(list.op(rt::opGetFirst), 0);
  EXPECT_EQ(list.op(rt::opGetNext), 1);
  list.op(rt::opDelete);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.op(rt::opGetFirst), 1);
  list.op(rt::opClose);
}

// A spill file left by an interrupted run is reused: the list starts empty and its
// records are rewritten as the list grows.
TEST(EstimateWorkList, ReusesALeftOverSpillFile) {
  { std::ofstream(spillPath(), std::ios::binary) << std::string(400, 'Z'); }
  EstimateWorkList list(spillPath());
  list.op(rt::opOpen);
  EXPECT_TRUE(list.empty());
  for (int i = 0; i < 11; ++i) {
    list.rec = "N" + std::to_string(i);
    list.op(rt::opInsert);
  }
  ASSERT_EQ(list.op(rt::opGetFirst), 0);
  for (int i = 0; i < 10; ++i) list.op(rt::opGetNext);
  EXPECT_EQ(list.rec.substr(0, 3), "N10");
  list.op(rt::opClose);
  EXPECT_FALSE(exists(spillPath()));
}

TEST(EstimateWorkList, AnUnknownOperationIsError246) {
  EstimateWorkList list(spillPath());
  try {
    list.op(rt::opGetEqual);
    FAIL() << "no error";
  } catch (const ErrorNumber& e) {
    EXPECT_EQ(e.number, 246);
  }
}

}  // namespace
}  // namespace koral::invbuild
