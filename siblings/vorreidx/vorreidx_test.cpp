// VORREIDX end to end: the files of the rebuild list get an index that matches their
// data (a sound one is kept, a lost one or one an interrupted write left behind is
// rebuilt) and the run goes back with "AUTO"; an index that does not match its data
// stops the run with a file error and is left as it is.
#include <gtest/gtest.h>

#include "runtime/engine_index.h"
#include "testing/scenario.h"

namespace koral::vorreidx {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;

std::string entry(const char* client) {
  return std::string(185, ' ').replace(0, 8, std::string(client) + "0001") + "\n";
}

class VorReidxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"VORREIDX"},
                                   std::vector<std::string>{"MONCLOSE"});
    s->init();
    s->create("PBEOMMAS");
    s->load("PBEOMMAS", entry("0001") + entry("0002") + entry("0003"), true, true);
  }
  RunResult run() {
    Scenario::write(s->file("MONCLOSE.001"), "PBEOMMAS\r\n");
    return s->run("VORREIDX", {"--step", "AUTO", "--set", "workFileName=MONCLOSE.001", "--set",
                               "nextProgram=MONCLOSE", "--keys", "{ENTER}"});
  }
  std::unique_ptr<Scenario> s;
};

TEST_F(VorReidxRun, RebuildsTheListedFilesAndGoesBack) {
  struct Case {
    const char* label;
    bool markWritten;  // an interrupted write left the index behind
    bool removeIndex;
    size_t keep;     // bytes of the data file kept
    bool indexKept;  // the index file is left byte for byte
  } cases[] = {
      {"sound", false, false, 3 * 185, true},
      {"interrupted write, data cut", true, false, 2 * 185, false},
      {"index lost", false, true, 3 * 185, false},
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string data = Scenario::read(s->file("PBEOMMAS.DAT")).substr(0, c.keep);
    Scenario::write(s->file("PBEOMMAS.DAT"), data);
    std::string error;
    if (c.markWritten) {
      ASSERT_EQ(rt::engine::markIndexFile(s->file("PBEOMMAS.IDX"), true, error), 0) << error;
    }
    if (c.removeIndex) std::remove(s->file("PBEOMMAS.IDX").c_str());
    const std::string index = Scenario::read(s->file("PBEOMMAS.IDX"));
    RunResult r = run();
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(r.chain, "VORREIDX MONCLOSE") << c.label << r.out;
    EXPECT_EQ(r.fields["chainStep"], "AUTO") << c.label;
    EXPECT_FALSE(Scenario::exists(s->file("MONCLOSE.001"))) << c.label;
    EXPECT_EQ(s->check(), 0) << c.label;
    EXPECT_EQ(s->dump("PBEOMMAS").size(), c.keep / 185 * 186) << c.label;
    EXPECT_EQ(Scenario::read(s->file("PBEOMMAS.DAT")), data) << c.label;
    EXPECT_EQ(Scenario::read(s->file("PBEOMMAS.IDX")) == index, c.indexKept) << c.label;
  }
}

TEST_F(VorReidxRun, RefusesToRebuildOverDamage) {
  const std::string data = Scenario::read(s->file("PBEOMMAS.DAT")).substr(0, 185);
  Scenario::write(s->file("PBEOMMAS.DAT"), data);
  const std::string index = Scenario::read(s->file("PBEOMMAS.IDX"));
  RunResult r = run();
  EXPECT_EQ(r.chain, "VORREIDX KORMENU") << r.out;
  EXPECT_NE(r.out.find("VORREIDX: error 1032"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PBEOMMAS is left as it is: its index does not match its data: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("the index lists 2 records the data file no longer holds (records 2-3)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Scenario::read(s->file("PBEOMMAS.DAT")), data);
  EXPECT_EQ(Scenario::read(s->file("PBEOMMAS.IDX")), index);
  EXPECT_NE(s->check(), 0);
}

}  // namespace
}  // namespace koral::vorreidx
