// The run lock at program start-up and in the tool, and the words of a refusal.
#include "common/exclusion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/program.h"
#include "common/replace.h"
#include "common/screen.h"
#include "runtime/rtm.h"

namespace koral {

namespace {

constexpr char kFirstLine[] =
    "Another run is using these data files, so this one cannot start now.";
constexpr char kLastLine[] = "Nothing has been changed.  Try again when that run has ended.";
constexpr char kReturnPrompt[] = "Press any key to return to the menu.";
constexpr int kFirstRow = 8;

struct Facts {
  std::string running, since, from;
};

// "YYYY-MM-DD HH:MM:SS" as the screens show a date, with the time to the minute.
std::string sinceText(const std::string& since, int monthFirstDates) {
  // The substr calls below need 16 characters, so shorter text, the empty one included, is handed
  // on unchanged. "2024-03-29 17:05:09" becomes 03-29-24 for displayDate to put in order, followed
  // by 17:05.
  if (since.size() < 16) return since;
  std::string mmddyy = since.substr(5, 2) + "-" + since.substr(8, 2) + "-" + since.substr(2, 2);
  return displayDate(mmddyy, monthFirstDates) + " " + since.substr(11, 5);
}

// Both wordings of a refusal are built from these facts, so they cannot disagree. What is not
// known (empty text, a pid of 0) is left out; when nothing is known of the place, `from` stays
// empty and the callers drop that part altogether.
Facts factsOf(const rt::RunHolder& h, int monthFirstDates) {
  Facts f;
  f.running = h.what.empty() ? "not known (the run left no note)" : h.what;
  f.since = sinceText(h.since, monthFirstDates);
  auto add = [&](const std::string& part) { f.from += (f.from.empty() ? "" : ", ") + part; };
  if (!h.terminal.empty()) add("terminal " + h.terminal);
  if (h.pid > 0) add("process " + std::to_string(h.pid));
  if (!h.user.empty()) add("user " + h.user);
  return f;
}

// Only the exact value 1 counts; an unset variable or other text means there is a person to go
// back to the menu.
bool endsAtMenu() {
  const char* stop = std::getenv("KORAL_STOP_AT_MENU");
  return stop && std::strcmp(stop, "1") == 0;
}

// Leaves through endProgram or chainTo, never by returning: holdRunLockOrRefuse relies on this, as
// a return would let the program go on without the lock.
[[noreturn]] void refuse(Program& p, const rt::RunHolder& holder) {
  rt::Console& con = rt::Console::get();
  drawTitleScreen();
  int row = kFirstRow;
  for (const std::string& line : runInUseLines(holder, p.monthFirstDates))
    rt::messageLine(row++, line);
  con.beep();
  showStatusMessage(kReturnPrompt);
  // Headless, the same words also go to standard error (a terminal shows the screen).
  if (con.headless())
    std::fprintf(stderr, "%s: %s\n", p.name.c_str(),
                 runInUseText(holder, p.monthFirstDates).c_str());
  if (endsAtMenu()) {
    // Under koral run the menu ends the run: the refusal is its exit status.
    con.noteScreen();
    endProgram(kRunInUseStatus);
  }
  // Keys typed ahead are dropped first, or one of them would dismiss the refusal before it is
  // read.
  flushKeys();
  waitKey();
  p.cb.nextProgram = p.cb.menuProgram;
  try {
    chainTo(p.cb.menuProgram);
  } catch (const ErrorNumber& e) {
    // Never the abort routine: its clean-up belongs to the run that holds the lock.
    reportError(e);
    endProgram(kRunInUseStatus);
  }
}

}  // namespace

std::vector<std::string> runInUseLines(const rt::RunHolder& holder, int monthFirstDates) {
  Facts f = factsOf(holder, monthFirstDates);
  std::vector<std::string> lines = {kFirstLine, ""};
  lines.push_back("   Running:  " + f.running);
  if (!f.since.empty()) lines.push_back("   Since:    " + f.since);
  if (!f.from.empty()) lines.push_back("   From:     " + f.from);
  lines.insert(lines.end(), {"", kLastLine});
  return lines;
}

std::string runInUseText(const rt::RunHolder& holder, int monthFirstDates) {
  Facts f = factsOf(holder, monthFirstDates);
  std::string text = std::string(kFirstLine) + " Running: " + f.running + ".";
  if (!f.since.empty()) text += " Since: " + f.since + ".";
  if (!f.from.empty()) text += " From: " + f.from + ".";
  return text + " Nothing has been changed. Try again when that run has ended.";
}

rt::RunLockStatus takeRunLockForWriting(const std::string& dataPath, const std::string& what,
                                        std::string& message, int monthFirstDates) {
  rt::RunHolder holder;
  std::string error;
  // Asked before takeRunLock, because afterwards the lock is held in either case and a lock taken
  // here could not be told from one the caller had.
  const bool heldBefore = rt::holdsRunLock(dataPath);
  rt::RunLockStatus status = rt::takeRunLock(dataPath, what, holder, error);
  if (status == rt::RunLockStatus::kBusy) message = runInUseText(holder, monthFirstDates);
  if (status == rt::RunLockStatus::kFailed) message = error;
  if (status != rt::RunLockStatus::kHeld) return status;
  // Done only once the lock is held, so that no other run is working on the same files meanwhile.
  if (!completeInterruptedReplacement(dataPath, error)) {
    // A lock the caller already had stays with the caller even on failure; only one taken here is
    // given back.
    if (!heldBefore) rt::releaseRunLock();
    message = error;
    return rt::RunLockStatus::kFailed;
  }
  return rt::RunLockStatus::kHeld;
}

void holdRunLockOrRefuse(Program& p) {
  rt::RunHolder holder;
  std::string error;
  const std::string what = p.cb.runTitle.empty() ? p.name : p.cb.runTitle;
  switch (rt::takeRunLock(p.cb.dataPath, what, holder, error)) {
    case rt::RunLockStatus::kHeld:
      return;
    case rt::RunLockStatus::kFailed:
      // raiseError does not return, so control does not fall into the busy case.
      raiseError(75, error);
    case rt::RunLockStatus::kBusy:
      refuse(p, holder);
  }
}

void completeReplacementAtStart(Program& p) {
  const std::string& dir = p.cb.dataPath;
  const std::string journal = dir + kReplaceJournal;
  // fileExists gives 0 for a file that is there, so this leaves early only when neither the
  // journal nor its temporary form is found. An ordinary start thus never touches the run lock.
  if (fileExists(journal) != 0 && fileExists(journal + ".tmp") != 0) return;
  std::string error;
  bool borrowed = false;
  if (!rt::holdsRunLock(dir)) {
    rt::RunHolder holder;
    if (rt::takeRunLock(dir, "Completing an interrupted replacement of live files", holder,
                        error) != rt::RunLockStatus::kHeld) {
      // The holder is alive and replacing: its renames are over once this lock is had.
      rt::ReplaceLock wait(dir, rt::ReplaceLock::Mode::kShared);
      // The replace lock ends with this scope: it is wanted for the wait alone, not for the
      // reading that follows.
      return;
    }
    borrowed = true;
  }
  bool complete = completeInterruptedReplacement(dir, error);
  // Given back before the error is raised, since raiseError would skip a release placed after it.
  // A lock held on entry is kept.
  if (borrowed) rt::releaseRunLock();
  if (!complete) raiseError(75, error);
}

}  // namespace koral
