// VORCOPY2 end to end: the copies of a full list, a missing live file and a hostile
// name, each leaving the data directory as it was.
#include <gtest/gtest.h>

#include "testing/scenario.h"

namespace koral::vorcopy2 {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;

// Runs the copy program as a whole and judges it by exit status, the chain of programs, the
// screens and the files left in the data directory. The fixture loads the live files and writes
// the list for each run. A good list must end in INVBUILD with the copies made and the list gone,
// a refused one in KORMENU with the reason on the screen. The nine lines here make five jobs, four
// keyed pairs and PRPOST.DAT, with PBMASTER last.
const char kList[] =
    "\"ARCHARG.DAT\",\"ARCHNEW.DAT\",256\r\n\"ARCHARG.IDX\",\"ARCHNEW.IDX\",256\r\n"
    "\"PRPOST.DAT\",\"PRPOSTN.DAT\",48\r\n\"PB2GL.DAT\",\"PB2GLNEW.DAT\",48\r\n"
    "\"PB2GL.IDX\",\"PB2GLNEW.IDX\",256\r\n\"PBGLJRL.DAT\",\"PBGLJRLN.DAT\",96\r\n"
    "\"PBGLJRL.IDX\",\"PBGLJRLN.IDX\",256\r\n\"PBMASTER.DAT\",\"PBMASTN.DAT\",160\r\n"
    "\"PBMASTER.IDX\",\"PBMASTN.IDX\",256\r\n";

class VorCopy2Run : public ::testing::Test {
 protected:
  void SetUp() override {
    KORAL_NEED_TOOL();
    s = std::make_unique<Scenario>(std::vector<std::string>{"VORCOPY2"},
                                   std::vector<std::string>{"INVBUILD"});
    s->init();
    // Replacing eight blanks by eight digits keeps each record at 160 characters. There are two,
    // so that the damaged-file test can lose the second and keep the first.
    s->load("PBMASTER",
            std::string(160, ' ').replace(0, 8, "00010001") + "\n" +
                std::string(160, ' ').replace(0, 8, "00020001") + "\n",
            true, true);
    Scenario::write(s->file("PRPOST.DAT"), std::string(48, 'P'));
  }
  // Writes the list afresh on every call, because a run deletes the list it has read, whether it
  // copies or refuses.
  RunResult run(const std::string& list, const std::string& keys = "") {
    Scenario::write(s->file("VORCOPY.001"), list);
    return s->run("VORCOPY2", {"--step", "1", "--set", "nextProgram=INVBUILD", "--keys", keys});
  }
  bool anyCopy() {
    for (const char* name : {"ARCHNEW.DAT", "ARCHNEW.IDX", "PRPOSTN.DAT", "PB2GLNEW.DAT",
                             "PBGLJRLN.DAT", "PBMASTN.DAT", "PBMASTN.IDX"})
      if (Scenario::exists(s->file(name))) return true;
    return false;
  }
  std::unique_ptr<Scenario> s;
};

TEST_F(VorCopy2Run, CopiesEveryFileAndGoesOn) {
  RunResult r = run(kList);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "VORCOPY2 INVBUILD") << r.out;
  // The keyed pair is compared by its dumped records, the plain file byte by byte. Looking for
  // 00020001 keeps two empty dumps from passing as equal.
  EXPECT_EQ(s->dump("PBMASTN"), s->dump("PBMASTER"));
  EXPECT_NE(s->dump("PBMASTN").find("00020001"), std::string::npos);
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")), std::string(48, 'P'));
  for (const char* name : {"ARCHNEW.DAT", "ARCHNEW.IDX", "PB2GLNEW.DAT", "PBGLJRLN.IDX"})
    EXPECT_TRUE(Scenario::exists(s->file(name))) << name;
  EXPECT_FALSE(Scenario::exists(s->file("VORCOPY.001")));
  EXPECT_EQ(s->check(), 0);
}

TEST_F(VorCopy2Run, RefusesWithoutCopying) {
  struct Case {
    const char* label;
    std::string list;
    const char* removeLive;
    const char* shown;
  };
  // The whole list is parsed, planned and checked for live files before the first copy. That is
  // why no copy may exist even where nine good lines stand before the bad one.
  const Case cases[] = {
      {"missing live index", kList, "PBMASTER.IDX", "PBMASTER.IDX is missing"},
      {"missing plain file", kList, "PRPOST.DAT", "PRPOST.DAT is missing"},
      {"name outside", std::string(kList) + "\"../x\",\"PBX.DAT\",1\r\n", nullptr,
       "outside the data directory"},
      {"copy outside", "\"PRPOST.DAT\",\"../PRPOSTN.DAT\",48\r\n", nullptr,
       "outside the data directory"},
      {"bad line", std::string(kList) + "PBMASTER.DAT PBMASTN.DAT\r\n", nullptr,
       "is not \"FILE\",\"COPY\",number"},
  };
  for (const Case& c : cases) {
    // The cases share one scenario, so the live file is renamed away and put back at the end of
    // the case.
    if (c.removeLive)
      ::rename(s->file(c.removeLive).c_str(), (s->file(c.removeLive) + ".away").c_str());
    // Without this, the text looked for could come from the screen of an earlier case.
    s->clearScreens();
    // The key answers the wait in refuse(), which then chains to the menu.
    RunResult r = run(c.list, "{ENTER}");
    EXPECT_EQ(r.status, 0) << c.label << r.out;
    EXPECT_EQ(r.chain, "VORCOPY2 KORMENU") << c.label << r.out;
    EXPECT_EQ(r.fields["nextProgram"], "KORMENU") << c.label;
    EXPECT_NE(s->screens().find(c.shown), std::string::npos) << c.label << s->screens();
    EXPECT_FALSE(anyCopy()) << c.label;
    EXPECT_FALSE(Scenario::exists(s->dir() + "/../PRPOSTN.DAT")) << c.label;
    if (c.removeLive)
      ::rename((s->file(c.removeLive) + ".away").c_str(), s->file(c.removeLive).c_str());
  }
}

// A live file whose data lost records behind its index is not copied: the copy would
// be indexed from the data and the records lost without a word.
TEST_F(VorCopy2Run, RefusesADamagedLiveFileAndSaysWhatIsMissing) {
  // Two records need at least 2 x 160 = 320 bytes, so 185 bytes cannot hold the second, while the
  // index still lists it.
  const std::string data = Scenario::read(s->file("PBMASTER.DAT")).substr(0, 185);
  Scenario::write(s->file("PBMASTER.DAT"), data);
  const std::string index = Scenario::read(s->file("PBMASTER.IDX"));
  RunResult r = run(kList, "{ENTER}");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "VORCOPY2 KORMENU") << r.out;
  std::string screens = s->screens();
  // refuse() breaks the reason at the last blank that lets the row fit in 80 columns. Up to
  // "record the" it has 78 characters and "data" would make it 83, so the sentence is looked for
  // in two parts, the second at the start of a row.
  EXPECT_NE(screens.find("copying PBMASTER to PBMASTN failed: PBMASTER.DAT: the index lists 1 "
                         "record the"),
            std::string::npos)
      << screens;
  EXPECT_NE(screens.find("\ndata file no longer holds (record 2)"), std::string::npos) << screens;
  // PBMASTER is the last job of the list, so only its own two copies are looked for.
  EXPECT_FALSE(Scenario::exists(s->file("PBMASTN.DAT")));
  EXPECT_FALSE(Scenario::exists(s->file("PBMASTN.IDX")));
  EXPECT_EQ(Scenario::read(s->file("PBMASTER.DAT")), data);
  EXPECT_EQ(Scenario::read(s->file("PBMASTER.IDX")), index);
}

}  // namespace
}  // namespace koral::vorcopy2
