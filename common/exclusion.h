// One run at a time on a data directory, as the programs and the koral tool apply it: a
// run or a writer takes the directory's run lock before it changes anything and
// completes an interrupted replacement of live files under it; the one that comes
// second changes nothing and is told at once what runs, since when and from where.
#pragma once

#include <string>
#include <vector>

#include "runtime/run_lock.h"

namespace koral {

struct Program;

// What the one who comes second is told, line by line (as the screen shows it).
std::vector<std::string> runInUseLines(const rt::RunHolder& holder, int monthFirstDates = 1);
// The same words on one line (standard error of the programs and the tool).
std::string runInUseText(const rt::RunHolder& holder, int monthFirstDates = 1);

// Takes the run lock of the data directory for `what` (or keeps the one held already)
// and completes a replacement of live files that a crash cut short. Otherwise, with what
// to tell the person in message: kBusy when another run holds the lock, kFailed when the
// lock cannot be had or the replacement cannot be completed (the lock is not kept then).
rt::RunLockStatus takeRunLockForWriting(const std::string& dataPath, const std::string& what,
                                        std::string& message, int monthFirstDates = 1);

// Program start-up of a program that writes: the run lock for its run (the run title,
// else the program's name), or, when another run holds it, the screen that says so and
// back to the menu (under koral run: the same words on standard error and exit status
// kRunInUseStatus). Never returns then.
void holdRunLockOrRefuse(Program& p);
// Program start-up: completes an interrupted replacement of live files under the run
// lock; a reader beside a run that is replacing waits for its renames instead.
void completeReplacementAtStart(Program& p);

// The exit status of a run or a koral command that another run kept from starting.
inline constexpr int kRunInUseStatus = 4;

}  // namespace koral
