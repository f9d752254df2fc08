// The running program: its common block, the start-up variables every later routine
// refers to, the file-access parameter block, and the entry point that installs the
// error trap and runs the start-up sequence before the program's own work.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/commonblock.h"
#include "runtime/record_manager.h"
#include "runtime/runtime_error.h"

namespace koral {

inline constexpr int16_t FALSE = 0;
inline constexpr int16_t TRUE = -1;

// An error number on its way to the program's error trap: the one exception type that
// the run time, the record manager and the programs raise.
using ErrorNumber = rt::RuntimeError;
[[noreturn]] void raiseError(int number, std::string detail = {});

struct Program {
  std::string name;
  CommonBlock cb;

  // Start-up variables.
  std::string workText;
  int networkMode = 0;
  std::string companyCode;
  int colourNormalFg = 7, colourNormalBg = 1, colourBorder = 1;
  int colourStatusFg = 0, colourStatusBg = 7;
  int monthFirstDates = 1;
  std::string blankLine;
  std::array<std::string, 11> fnKey;  // element n: function key Fn
  std::string keyEsc;
  int bufferSize = 0;
  std::vector<int16_t> workArray;

  rt::FileBlock fb;  // the file-access parameter block shared by the file routines

  // Error trap state.
  int abortCount = 0;
  int trapLevel = 1;                  // 2 once the second-level trap is in force
  bool resumeAfterFileError = false;  // the report-and-go-on form of the trap
  bool monthEndCancelled = false;

  std::string path(const std::string& fileName) const { return cb.dataPath + fileName; }
};

Program& program();

struct ProgramDefinition {
  std::string name;
  std::function<void(Program&)> run;          // the program's work; ends by chaining
  std::function<void(Program&)> abortToMenu;  // the abort routine (reads abortCount)
  bool resumeAfterFileError = false;
  // True when this start of the program changes the data directory's files: it takes
  // the directory's run lock (or keeps the one its chain handed on) or is refused. Not
  // set: the program only reads (and hands on a lock its chain holds).
  std::function<bool(const Program&)> writes = nullptr;
};

// Every start of a program that writes.
inline bool alwaysWrites(const Program&) { return true; }

// main() of every program: install the trap, start up (the run lock of a program that
// writes, then any interrupted replacement of live files completed), run, and on an
// error report it and go on at the abort routine, escalating as the abort count grows.
int runProgram(const ProgramDefinition& definition);

// Chains to a program by name: writes the common block and replaces this process.
// Only a plain name (letters and digits, at most 8) is accepted; a missing program is
// a run-time error that reaches the trap.
[[noreturn]] void chainTo(const std::string& target);
// Ends the program without chaining (files closed, terminal restored).
[[noreturn]] void endProgram(int exitStatus = 0);
// "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***" and the end.
[[noreturn]] void cannotRecover();

// The trap's report of an error through the run-time module (no abort).
void reportError(const ErrorNumber& e);
// The second-level trap: clear the status lines and ask for a key; Esc ends the program.
void secondLevelTrap();

// Runs a group of deletes or renames under a temporary trap: an error skips the rest
// of the group and is otherwise ignored. Returns false when the group was cut short.
bool ignoringErrors(const std::function<void()>& group);

// Month-end sequence.
void nextMonthEndStep(Program& p);
[[noreturn]] void finishMonthEndStep(Program& p);
void deleteMonthEndWorkingFiles(Program& p);

// Closes every open keyed file and channel (files of the abort routines' "all files").
void closeAllFiles();

}  // namespace koral
