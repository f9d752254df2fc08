// Start-up, error trap and chaining of every program.
#include "common/program.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/exclusion.h"
#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/screen.h"
#include "runtime/channels.h"
#include "runtime/clock.h"
#include "runtime/console.h"
#include "runtime/rtm.h"
#include "runtime/run_lock.h"

namespace koral {

namespace {

// The block could not be read: there is nothing to chain with.
bool gBlockUnusable = false;

// A variable that is set but empty counts as unset and gives the fallback too.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Follows the kernel's link to the running binary, so the result depends on neither the current
// directory nor argv[0]. readlink writes no terminating NUL, hence the string is built from the
// returned length. On failure the current directory is used.
std::string programDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.find_last_of('/'));
}

// Letters and digits only, 1 to 8 of them. No '/' or '.' gets through, so the path chainTo builds
// names an entry directly in the program directory.
bool plainProgramName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Appending lets the successive processes of one chain leave their names in the order they
// started. Without KORAL_CHAIN_LOG nothing is written.
void appendChainLog(const std::string& name) {
  const char* log = std::getenv("KORAL_CHAIN_LOG");
  if (!log || !*log) return;
  std::ofstream out(log, std::ios::app);
  out << name << '\n';
}

// Raises nothing itself: runProgram calls it ahead of its try blocks, where an ErrorNumber would
// not reach the trap. A failure is kept in gBlockUnusable, which makes trap end the program
// instead of calling the abort routine.
void loadCommonBlock(Program& p) {
  const char* path = std::getenv("KORAL_COMMON");
  std::string error;
  if (!path || !readCommonBlockFile(path, p.cb, error)) {
    gBlockUnusable = true;
    // Drops whatever a failed read may have left in the block.
    p.cb = CommonBlock{};
    if (path) std::fprintf(stderr, "%s\n", error.c_str());
  }
}

// Start-up steps after the trap is in force.
void startUp(Program& p) {
  rt::Console::get().showCursor(false);
  // An empty chain step ends the program for good: trap tests the same field and leaves with
  // status 1 before any abort routine runs.
  if (p.cb.chainStep.empty()) raiseError(245);
  const CommonBlock& b = p.cb;
  p.networkMode = b.envCode(1);
  p.companyCode = b.envText(2, 4);
  // The company code goes into file names (REPORT.001, SORTKEY.001, PBEMX001.RPT).
  if (!isPlainFileName(p.companyCode)) raiseError(52, "company code \"" + p.companyCode + "\"");
  p.colourNormalFg = b.envCode(62);
  p.colourNormalBg = b.envCode(63);
  p.cb.colourTitleFg = static_cast<int16_t>(b.envCode(64));
  p.cb.colourTitleBg = static_cast<int16_t>(b.envCode(65));
  p.colourBorder = b.envCode(66);
  p.cb.colourTextFg = static_cast<int16_t>(b.envCode(67));
  p.cb.colourTextBg = static_cast<int16_t>(b.envCode(68));
  p.cb.colourBarFg = static_cast<int16_t>(b.envCode(69));
  p.cb.colourBarBg = static_cast<int16_t>(b.envCode(70));
  p.colourStatusFg = b.envCode(71);
  p.colourStatusBg = b.envCode(72);
  p.monthFirstDates = b.envCode(106);
  p.blankLine.assign(79, ' ');
  p.keyEsc = std::string(1, '\x1b');
  // Each key is two characters, a NUL and a code: F1 is NUL and 59 (';'), F10 is NUL and 68 ('D').
  // Element 0 stays empty.
  for (int n = 1; n <= 10; ++n)
    p.fnKey[static_cast<size_t>(n)] = std::string{'\0', static_cast<char>(58 + n)};
  p.bufferSize = 12000;
  // One element more than bufferSize, so that index 12000 is valid as well.
  p.workArray.assign(static_cast<size_t>(p.bufferSize + 1), 0);

  // The screen context holds its own copies, so this block must come after the colours and the
  // company code have been set.
  ScreenContext& sc = screenContext();
  sc.normalFg = p.colourNormalFg;
  sc.normalBg = p.colourNormalBg;
  sc.border = p.colourBorder;
  sc.titleFg = p.cb.colourTitleFg;
  sc.titleBg = p.cb.colourTitleBg;
  sc.textFg = p.cb.colourTextFg;
  sc.textBg = p.cb.colourTextBg;
  sc.barFg = p.cb.colourBarFg;
  sc.barBg = p.cb.colourBarBg;
  sc.statusFg = p.colourStatusFg;
  sc.statusBg = p.colourStatusBg;
  sc.companyCode = p.companyCode;
  sc.runTitle = p.cb.runTitle;
  // The address stays valid because the Program object is static. Through it a title that run()
  // sets later can be seen, which the copy above would miss.
  sc.runTitleSource = &p.cb.runTitle;
  std::string today = rt::dateText();  // mm-dd-yyyy
  // Cuts the century out: "03-15-2024" gives "03-15-" and "24", so displayDate receives
  // "03-15-24".
  sc.dateText = displayDate(today.substr(0, 6) + today.substr(8, 2), p.monthFirstDates);

  rt::setDataPath(p.cb.dataPath);
  rt::setNetworkMode(p.networkMode);
  // Takes over the channel table that chainTo stored in the block. The shorter of the two lengths
  // limits the copy.
  auto& table = rt::channelTable();
  for (size_t c = 0; c < table.size() && c < p.cb.channelOpen.size(); ++c)
    table[c] = p.cb.channelOpen[c];
}

// Does not return: each path ends the process or chains away. Every round raises abortCount before
// calling the abort routine, which picks its way out by that count, so a failed attempt is
// followed by a different one.
int trap(Program& p, const ProgramDefinition& def, const ErrorNumber& e) {
  reportError(e);
  p.trapLevel = 2;
  if (gBlockUnusable || p.cb.chainStep.empty()) endProgram(1);
  for (;;) {
    try {
      ++p.abortCount;
      def.abortToMenu(p);
      endProgram(0);
    } catch (const ErrorNumber&) {
      // An error inside the abort routine is not reported again. Esc ends the program here;
      // another key starts the next round.
      secondLevelTrap();
    }
  }
}

}  // namespace

void raiseError(int number, std::string detail) { throw ErrorNumber{number, std::move(detail)}; }

Program& program() {
  static Program p;
  return p;
}

// With file name "A.DAT" and detail "x" the report shows "A.DAT (x)"; without a file name it shows
// the detail alone.
void reportError(const ErrorNumber& e) {
  Program& p = program();
  std::string file = p.fb.fileName;
  if (!e.detail.empty()) file += file.empty() ? e.detail : " (" + e.detail + ")";
  rt::errorReport(e.number, p.fb.fileStatus, p.companyCode, p.fb.fileOp, file);
}

void secondLevelTrap() {
  clearStatusLines();
  rt::Key k = rt::keyPrompt();
  if (k == "\x1b") endProgram(1);
}

int runProgram(const ProgramDefinition& def) {
  Program& p = program();
  p.name = def.name;
  p.resumeAfterFileError = def.resumeAfterFileError;
  rt::Console::setExitHook([] { rt::closeAllFiles(); });
  // Comes before holdRunLockOrRefuse, so that a lock handed on by the chain is already known
  // there.
  rt::adoptHandedOnRunLock();
  loadCommonBlock(p);
  appendChainLog(p.name);
  try {
    try {
      startUp(p);
      if (def.writes && def.writes(p)) holdRunLockOrRefuse(p);
      completeReplacementAtStart(p);
      def.run(p);
    } catch (const std::bad_alloc&) {
      // A throw from this handler leaves the inner try, so the outer one catches it and memory
      // shortage reaches the trap as an ordinary error number.
      raiseError(7);
    } catch (const std::exception& ex) {
      raiseError(51, ex.what());
    }
    endProgram(0);
  } catch (const ErrorNumber& e) {
    return trap(p, def, e);
  }
}

void closeAllFiles() {
  rt::closeAllFiles();
  auto& t = rt::channelTable();
  for (auto& c : t) c = 0;
}

// std::exit does not destroy the callers' local objects. Anything that must reach a file has to be
// written before this call.
void endProgram(int exitStatus) {
  rt::closeAllFiles();
  rt::Console::get().shutdown();
  std::fflush(nullptr);
  std::exit(exitStatus);
}

void cannotRecover() {
  closeAllFiles();
  rt::Console::get().printLine("*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***");
  std::fprintf(stderr, "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***\n");
  endProgram(1);
}

// The target is checked before files are closed and the block is written, so a bad name or missing
// program is raised while this process is still intact. execv runs no destructors and flushes no
// streams, hence the explicit closing, shutdown and flush.
void chainTo(const std::string& target) {
  Program& p = program();
  if (!plainProgramName(target)) raiseError(52, "program name \"" + target + "\"");
  std::string dir = envOr("KORAL_BIN", programDirectory());
  std::string path = dir + "/" + target;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
    raiseError(53, "program " + target);
  rt::closeAllFiles();
  const auto& table = rt::channelTable();
  p.cb.channelOpen.assign(table.begin(), table.end());
  // The environment survives execv, so the next program's loadCommonBlock reads the same path.
  const char* blockPath = std::getenv("KORAL_COMMON");
  std::string error;
  if (!blockPath || !writeCommonBlockFile(blockPath, p.cb, error)) raiseError(75, error);
  rt::Console& con = rt::Console::get();
  std::string keys = con.remainingKeys();
  // Replaces the keys with those not yet consumed, so the next program does not get the used ones
  // again. An unset variable stays unset.
  if (std::getenv("KORAL_KEYS")) ::setenv("KORAL_KEYS", keys.c_str(), 1);
  con.shutdown();
  std::fflush(nullptr);
  char* argv[] = {const_cast<char*>(target.c_str()), nullptr};
  rt::handOnRunLock();
  ::execv(path.c_str(), argv);
  // Reached only when execv has failed. The lock is taken back before the error goes to the trap.
  rt::keepRunLockHere();
  raiseError(53, "program " + target);
}

// Only ErrorNumber is absorbed; other exceptions pass through. What the group did before the error
// stays done.
bool ignoringErrors(const std::function<void()>& group) {
  try {
    group();
    return true;
  } catch (const ErrorNumber&) {
    return false;
  }
}

void nextMonthEndStep(Program& p) {
  int code = static_cast<int>(val(p.cb.chainStep));
  // Positions count from 1: step 4 looks at the fourth character. A position past the end is not
  // 'N', so the step is kept.
  auto optionIsN = [&](int at) {
    return at >= 1 && static_cast<size_t>(at) <= p.cb.runOptions.size() &&
           p.cb.runOptions[static_cast<size_t>(at - 1)] == 'N';
  };
  if (p.cb.envCode(160) != 2) {
    // Codes 1 to 5 lead to steps 3 to 7, anything else to 99 and MONCLOSE. Only steps 4 to 6 can
    // be skipped: code 2 with options "YYYNNY" starts at 4, passes 4 and 5, and stops at 6,
    // MONACCRL.
    int step = code == 1 ? 3 : code == 2 ? 4 : code == 3 ? 5 : code == 4 ? 6 : code == 5 ? 7 : 99;
    while (step > 3 && step < 7 && optionIsN(step)) ++step;
    const char* next = step == 3   ? "MONADVQT"
                       : step == 4 ? "MONEMPTM"
                       : step == 5 ? "MONACCTG"
                       : step == 6 ? "MONACCRL"
                       : step == 7 ? "MONLEDGR"
                                   : "MONCLOSE";
    p.cb.nextProgram = next;
  } else {
    // Here steps 2 and 3 can be skipped but not 4: code 1 with options "YNN" goes from 2 to 4,
    // MONLEDGR.
    int step = code == 1 ? 2 : code == 2 ? 4 : code == 3 ? 4 : code == 4 ? 3 : code == 5 ? 4 : 99;
    while (step < 4 && optionIsN(step)) ++step;
    const char* next = step == 2   ? "MONACCTG"
                       : step == 3 ? "MONACCRL"
                       : step == 4 ? "MONLEDGR"
                                   : "MONCLOSE";
    p.cb.nextProgram = next;
  }
}

void deleteMonthEndWorkingFiles(Program& p) {
  for (const char* name : {"PBEOMMAS", "PB2GLNEW", "PBGLJRLN", "PBTRINT", "PBJOBKEY", "PBUNAPCR"})
    deleteKeyedPair(p.cb.dataPath, name);
}

void finishMonthEndStep(Program& p) {
  if (p.monthEndCancelled) {
    deleteMonthEndWorkingFiles(p);
    rt::Console& con = rt::Console::get();
    if (p.cb.envCode(160) == 2) {
      con.sound(1000, 0.7);
      con.printLine("Posting other module data has been cancelled.");
      // Waits for a key, but for at most 20000 polls, so an unattended run goes on.
      for (int i = 0; i < 20000 && con.inkey().empty(); ++i) {
      }
    }
    // Must follow the test of code 160 above and precede chainTo, which writes the block for the
    // next program.
    p.cb.setEnvCode(160, 0);
    p.cb.nextProgram = p.cb.menuProgram;
  } else {
    nextMonthEndStep(p);
  }
  chainTo(p.cb.nextProgram);
}

}  // namespace koral
