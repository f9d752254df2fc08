// The month-end step choice for both sequences and every pattern of skipped reports, and
// the end of a cancelled month-end step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/program.h"
#include "runtime/console.h"

namespace koral {
namespace {

// Checks which program follows each month-end step, then runs a cancelled step to its end with
// real files and a scripted console. The helper starts from a fresh common block, sets step,
// options and sequence, and returns the program name that nextMonthEndStep leaves in it. All of
// this state lives in the one program() object, so each case resets the block before it sets its
// own values.
std::string next(const std::string& chainStep, const std::string& options, bool combined) {
  Program& p = program();
  p.cb = CommonBlock{};
  p.cb.chainStep = chainStep;
  p.cb.runOptions = options;
  // The sequence is chosen by the character code 2 itself, not by the digit "2".
  p.cb.setEnvCode(160, combined ? 2 : 0);
  nextMonthEndStep(p);
  return p.cb.nextProgram;
}

// Characters 4, 5 and 6 of the options switch MONEMPTM, MONACCTG and MONACCRL. An "N" passes over
// that report: step 2 with "NNY" goes straight to MONACCRL. A missing character does not skip, as
// "E" alone shows, and an unknown or empty step leads to MONCLOSE.
TEST(MonthEndStep, NormalSequence) {
  struct Case {
    const char* step;
    const char* options;
    const char* next;
  } cases[] = {
      {"1", "E  YYY", "MONADVQT"}, {"2", "E  YYY", "MONEMPTM"}, {"3", "E  YYY", "MONACCTG"},
      {"4", "E  YYY", "MONACCRL"}, {"5", "E  YYY", "MONLEDGR"}, {"6", "E  YYY", "MONCLOSE"},
      {"1", "E  NNN", "MONADVQT"}, {"2", "E  NNN", "MONLEDGR"}, {"2", "E  NYN", "MONACCTG"},
      {"2", "E  NNY", "MONACCRL"}, {"3", "E  YNY", "MONACCRL"}, {"4", "E  YYN", "MONLEDGR"},
      {"2", "E  YNN", "MONEMPTM"}, {"MENU", "E  YYY", "MONCLOSE"}, {"", "", "MONCLOSE"},
      {"2", "E", "MONEMPTM"},
  };
  for (const auto& c : cases) EXPECT_EQ(next(c.step, c.options, false), c.next) << c.step << "/" << c.options;
}

// Here characters 2 and 3 switch MONACCTG and MONACCRL. Step 1 goes to the first of them that is
// wanted, and with "NN" to MONLEDGR. Steps 2 and 3 also lead to MONLEDGR.
TEST(MonthEndStep, CombinedSequence) {
  struct Case {
    const char* step;
    const char* options;
    const char* next;
  } cases[] = {
      {"1", "EYY", "MONACCTG"}, {"4", "EYY", "MONACCRL"}, {"5", "EYY", "MONLEDGR"},
      {"6", "EYY", "MONCLOSE"}, {"1", "ENN", "MONLEDGR"}, {"1", "ENY", "MONACCRL"},
      {"4", "EYN", "MONLEDGR"}, {"2", "EYY", "MONLEDGR"}, {"3", "EYY", "MONLEDGR"},
  };
  for (const auto& c : cases) EXPECT_EQ(next(c.step, c.options, true), c.next) << c.step << "/" << c.options;
}

// A cancelled step deletes the working files and returns to the menu (here a missing
// program, so the chain ends in error 53); in the combined sequence it first sounds the
// tone, shows the message and takes a key waiting, if any.
TEST(MonthEndStep, CancelledStepEndsAtTheMenu) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("monthend-" + std::to_string(::getpid()));
  struct Case {
    const char* label;
    int env160;
    bool told;
  } cases[] = {{"combined", 2, true}, {"on its own", 0, false}};
  for (const auto& c : cases) {
    // Both cases use the same directory, so it is emptied to keep the first case's log and files
    // out of the second.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // One character is enough, since the test just looks at whether the files are gone.
    std::ofstream(dir / "PBEOMMAS.DAT") << "x";
    std::ofstream(dir / "PBEOMMAS.IDX") << "x";
    // The key is there while the program is busy. Whether it has been taken at the end tells the
    // two cases apart.
    std::vector<rt::ScriptKey> keys{{"x", rt::KeyTiming::kWhileBusy}};
    rt::Console::install(rt::makeHeadlessConsole(keys, (dir / "screen.log").string()));
    Program& p = program();
    p.cb = CommonBlock{};
    p.cb.dataPath = dir.string() + "/";
    p.cb.menuProgram = "NOMENU";
    p.cb.setEnvCode(160, c.env160);
    p.monthEndCancelled = true;
    // Stays 0 if the step returns normally, so the check for 53 also proves that the chain to the
    // menu was tried.
    int error = 0;
    try {
      finishMonthEndStep(p);
    } catch (const ErrorNumber& e) {
      error = e.number;
    }
    EXPECT_EQ(error, 53) << c.label;
    EXPECT_FALSE(fs::exists(dir / "PBEOMMAS.DAT")) << c.label;
    EXPECT_FALSE(fs::exists(dir / "PBEOMMAS.IDX")) << c.label;
    EXPECT_EQ(p.cb.nextProgram, "NOMENU") << c.label;
    // The code is 0 afterwards in both cases, so a combined run does not carry on after a cancel.
    EXPECT_EQ(p.cb.envCode(160), 0) << c.label;
    std::stringstream log;
    log << std::ifstream(dir / "screen.log").rdbuf();
    // An empty log and a log that was not made both read as "", which is what the quiet case
    // expects.
    EXPECT_EQ(log.str(), c.told ? "sound 1000 0.7\n" : "") << c.label;
    bool shown = false;
    // Looks through all rows for one that begins with the text, so the test does not depend on
    // where the message stands.
    for (int r = 1; r <= rt::kRows; ++r)
      shown = shown || rt::Console::get().rowText(r).rfind(
                           "Posting other module data has been cancelled.", 0) == 0;
    EXPECT_EQ(shown, c.told) << c.label;
    // "!x" is the scripted key still unused: the step run on its own must leave it for the next
    // program.
    EXPECT_EQ(rt::Console::get().remainingKeys(), c.told ? "" : "!x") << c.label;
  }
  // The flag and the console outlast this test, so both are put back for later ones before the
  // directory with the log is removed.
  program().monthEndCancelled = false;
  rt::Console::install(rt::makeHeadlessConsole({}, ""));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace koral
