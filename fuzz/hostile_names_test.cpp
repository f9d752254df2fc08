// Names that come from data (the common block, a rebuild list, a copy list, a job's
// invoice format) can only name files in the data directory and programs in the program
// directory: each hostile form is refused, a sentinel file outside is left as it was, and
// no program the hostile text names is run.
#include <gtest/gtest.h>

#include "common/invoiceformat.h"
#include "testing/scenario.h"

namespace koral {
namespace {

using testing::Scenario;

const std::vector<std::string> kHostile = {
    "../SENTINEL", "../../SENTINEL", "/tmp/SENTINEL", "SUB/../../SENTINEL", "A\x01Z",
    "..",          "EVIL\\X",        "C:EVIL"};

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"VORREIDX", "VORCOPY2"},
                                   std::vector<std::string>{"INVBUILD"});
    s->init();
    Scenario::write(sentinel(), "keep me");
    // A program outside the program directory that would leave a mark if run.
    Scenario::write(s->file("../EVIL"), "#!/bin/sh\necho ran > " + s->file("../MARK") + "\n");
    ::chmod(s->file("../EVIL").c_str(), 0755);
  }
  std::string sentinel() const { return s->file("../SENTINEL"); }
  void expectUntouched(const std::string& label) const {
    EXPECT_EQ(Scenario::read(sentinel()), "keep me") << label;
    EXPECT_FALSE(Scenario::exists(s->file("../MARK"))) << label;
    EXPECT_FALSE(Scenario::exists(s->file("../SENTINEL.IDX"))) << label;
  }
  std::unique_ptr<Scenario> s;
};

TEST_F(HostileNames, RebuildListNameAndEntries) {
  for (const auto& name : kHostile) {
    auto r = s->run("VORREIDX", {"--set", "workFileName=" + name, "--set", "nextProgram=INVBUILD",
                                 "--keys", "{ENTER}{ENTER}{ENTER}"});
    EXPECT_LT(r.status, 128) << name;
    EXPECT_EQ(r.chain.find("INVBUILD"), std::string::npos) << name << r.out;
    expectUntouched("list name " + name);
    Scenario::write(s->file("REIDX.LST"), name + "\r\n");
    r = s->run("VORREIDX", {"--set", "workFileName=REIDX.LST", "--set", "nextProgram=INVBUILD",
                            "--keys", "{ENTER}{ENTER}{ENTER}"});
    EXPECT_LT(r.status, 128) << name;
    EXPECT_EQ(r.chain.find("INVBUILD"), std::string::npos) << name << r.out;
    expectUntouched("list entry " + name);
  }
}

TEST_F(HostileNames, CopyListEntries) {
  for (const auto& name : kHostile) {
    for (const auto& line : {"\"" + name + "\",\"PBMASTN.DAT\",160\r\n",
                             "\"PBMASTER.DAT\",\"" + name + "\",160\r\n"}) {
      Scenario::write(s->file("VORCOPY.001"), line);
      auto r = s->run("VORCOPY2", {"--step", "1", "--set", "nextProgram=INVBUILD", "--keys",
                                   "{ENTER}{ENTER}{ENTER}"});
      EXPECT_LT(r.status, 128) << name;
      expectUntouched("copy list " + line);
    }
  }
}

TEST_F(HostileNames, NextProgram) {
  Scenario::write(s->file("REIDX.LST"), "");
  std::vector<std::string> names = {"../EVIL", s->file("../EVIL"), "EVIL;sh", "E\nVIL",
                                    "../../bin/sh"};
  for (const std::string& name : names) {
    auto r = s->run("VORREIDX", {"--set", "workFileName=REIDX.LST", "--set", "nextProgram=" + name,
                                 "--keys", "{ENTER}{ENTER}{ENTER}"});
    EXPECT_LT(r.status, 128) << name;
    expectUntouched("nextProgram " + name);
    Scenario::write(s->file("REIDX.LST"), "");
  }
}

TEST(HostileInvoiceFormatNames, AreNotPaths) {
  for (const auto& name : kHostile) EXPECT_EQ(invoiceFormatPath("/data/", name), "") << name;
  EXPECT_EQ(invoiceFormatPath("/data/", "  STD "), "/data/IFF/STD.IFF");
}

}  // namespace
}  // namespace koral
