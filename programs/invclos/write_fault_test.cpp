// The billing commit with a failing write (disk full) at each of its writes in turn: the
// operator is told which file failed, the live files are all old (journal not written)
// or, once the next start-up has completed the journal, all new; every index matches.
#include <gtest/gtest.h>

#include <map>

#include "common/replace.h"
#include "testing/scenario.h"

namespace koral::invclos {
namespace {

using koral::testing::RunResult;
using koral::testing::Scenario;
using Snapshot = std::map<std::string, std::string>;

// Builds one 160-character record and its line end: client plus "0001" fills the first eight
// places and the rest stays blank, so "0001" gives "00010001" followed by 152 blanks.
std::string master(const std::string& client) {
  return std::string(160, ' ').replace(0, 8, client + "0001") + "\n";
}

// The new copies begin as exact copies of the live pairs and are then loaded with other contents:
// client 0002 against 0001, invoice 00002 against 00001. Every pair therefore differs, so a file
// left on the wrong side shows up.
void fillCommit(Scenario& s) {
  s.init();
  s.create("PBBILL");
  s.load("PBMASTER", master("0001"), true, true);
  s.load("PBGLJRL", "glAccount,invoiceNo\n4000000,00001\n");
  std::string error;
  ASSERT_EQ(rt::KeyedFile::copyPair(s.file("PBMASTER"), s.file("PBMASTN"), error), 0) << error;
  ASSERT_EQ(rt::KeyedFile::copyPair(s.file("PBGLJRL"), s.file("PBGLJRLN"), error), 0) << error;
  s.load("PBMASTN", master("0002"), true, true);
  s.load("PBGLJRLN", "glAccount,invoiceNo\n4000000,00002\n");
  Scenario::write(s.file("PRPOST.DAT"), "old posting\r\n");
  Scenario::write(s.file("PRPOSTN.DAT"), "new posting\r\n");
}

Snapshot liveFiles(const Scenario& s) {
  return {{"PBMASTER", s.dump("PBMASTER")},
          {"PBGLJRL", s.dump("PBGLJRL")},
          {"PRPOST.DAT", Scenario::read(s.file("PRPOST.DAT"))}};
}

RunResult commitWithFault(const Scenario& s, int at) {
  std::vector<std::string> env = {"KORAL_CLOCK=2025-03-07 14:05:09",
                                  "KORAL_PRINTER=" + s.file("../lpt.prn")};
  // Zero leaves the fault variable out, which gives the undisturbed run that serves as reference.
  if (at > 0) env.push_back("KORAL_FAULT=write@" + std::to_string(at));
  return s.run("INVCLOS",
               {"--step", "1", "--status", "0", "--keys", "{ENTER}{ENTER}{ENTER}", "--env-text",
                "130=" + std::string(30, ' ')},
               env);
}

TEST(InvclosWriteFault, EveryWriteFailingLeavesLiveFilesWholeAndSaysWhich) {
  KORAL_NEED_TOOL();
  Snapshot before, after;
  {
    Scenario s({"INVCLOS"}, {"VORROPTS"});
    fillCommit(s);
    before = liveFiles(s);
    RunResult r = commitWithFault(s, 0);
    ASSERT_EQ(r.chain, "INVCLOS VORROPTS") << r.out;
    after = liveFiles(s);
    // If both snapshots were equal, the last comparison in the loop could not tell an old file
    // from a new one.
    ASSERT_NE(before, after);
  }
  int faults = 0;
  for (int at = 1; at < 100; ++at) {
    Scenario s({"INVCLOS"}, {"VORROPTS"});
    fillCommit(s);
    RunResult r = commitWithFault(s, at);
    size_t note = r.out.find("KORAL_FAULT: write ");
    // Without a fault note the run had fewer writes than the number asked for, so every write has
    // had its turn; 100 is only a ceiling.
    if (note == std::string::npos) break;
    ++faults;
    SCOPED_TRACE("write " + std::to_string(at) + "\n" + r.out);
    std::string path = r.out.substr(r.out.find('(', note) + 1);
    path = path.substr(0, path.find(')'));
    EXPECT_EQ(r.chain, "INVCLOS KORMENU") << "the trap returns to the menu";
    EXPECT_NE(r.out.find("INVCLOS: error 75"), std::string::npos);
    EXPECT_NE(r.out.find(path), std::string::npos) << "the error names the file";
    // The journal decides what to expect. While it exists the files are between two states, so the
    // check reports 1 and completion must give the new contents; without it the check is 0 and
    // completion must leave the old contents.
    bool pending = Scenario::exists(s.file(kReplaceJournal));
    EXPECT_EQ(s.check(), pending ? 1 : 0);
    std::string error;
    ASSERT_TRUE(completeInterruptedReplacement(s.dir() + "/", error)) << error;
    EXPECT_EQ(s.check(), 0);
    EXPECT_EQ(liveFiles(s), pending ? after : before);
  }
  // Guards against a loop that stops early and passes after trying few writes or none.
  EXPECT_GE(faults, 7);
  std::printf("billing commit: %d writes, each failed once\n", faults);
}

}  // namespace
}  // namespace koral::invclos
