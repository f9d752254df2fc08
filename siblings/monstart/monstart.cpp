// MONSTART stand-in: makes the month-end working files from the live ones, the end line
// of the exception file when there is none, and the employee sort file, then starts the
// month-end report sequence at MONISSUE.
#include "siblings/monstart/monstart.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "records/control.h"
#include "records/koidx.h"
#include "records/pbjobkey.h"
#include "records/pbmaster.h"
#include "records/pbtrint.h"
#include "runtime/keyed_engine.h"
#include "siblings/monstart/sort_file.h"

namespace koral::monstart {

namespace {

struct Copy {
  const char* live;
  const char* working;
  bool wanted;
};

// A working copy's data and index go to the disk in the background while the reports
// run, so that the close, which makes every file durable before it goes live, finds them
// written.
void startWriteback(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Only a head start: the close's sync is what makes the file durable.
  (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

// The copies are working files: the close makes them durable before they replace the
// live files, and a month-end that does not get that far makes them again. Returns the
// copies made.
std::vector<std::string> makeWorkingCopies(Program& p) {
  const CommonBlock& b = p.cb;
  const Copy copies[] = {
      {"PBMASTER", "PBEOMMAS", b.pbInstalled != 0},
      {"JOB", "PBEOMJOB", true},
      {"PBGLJRL", "PBGLJRLN", true},
      {"PB2GL", "PB2GLNEW", b.glInstalled != 0},
      {"ARUNAPCR", "PBUNAPCR", b.arInstalled != 0},
  };
  std::vector<std::string> made;
  for (const Copy& c : copies) {
    if (!c.wanted) continue;
    std::string error;
    if (int status = rt::KeyedFile::copyPair(p.path(c.live), p.path(c.working), error,
                                             rt::KeyedFile::Copy::kWorkingCopy))
      raisePairError(c.live, status, 75, "cannot copy " + std::string(c.live) + ": " + error);
    fileSetup(p.path(std::string(c.working) + ".DAT"), p.networkMode);
    fileSetup(p.path(std::string(c.working) + ".IDX"), p.networkMode);
    made.push_back(c.working);
  }
  return made;
}

void createWhereMissing(Program& p, KeyedFileRoutine& koidx, KeyedFileRoutine& f) {
  if (fileExists(p.path(f.name() + ".DAT")) == 0 && fileExists(p.path(f.name() + ".IDX")) == 0)
    return;
  createFromDefinition(koidx, f);
  f.op(opClose);
}

std::string currentPeriodText() {
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  control.op(opOpen);
  int status = control.op(opGetFirst);
  std::string text =
      control.get(rec::control::periodMonth) + "-" + control.get(rec::control::periodYear);
  control.op(opClose);
  if (status != 0) raiseError(62, "no control record in PBCONTRL");
  return text;
}

void writeEndLineIfNoExceptions(Program& p) {
  std::string path = p.path("PBEMX" + p.companyCode + ".RPT");
  if (fileExists(path) == 0) return;
  std::string line = "$$END " + currentPeriodText() + "\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line;
  out.close();
  if (!out) raiseError(61, "cannot write " + path);
}

void writeEmployeeSortFile(Program& p) {
  std::string name = "SORTKEY." + p.companyCode;
  std::string error;
  if (!writeSortFile(p.path("PBMASTER.DAT"), rec::pbmaster::length, p.path(name), error))
    raiseError(75, error);
  p.cb.sortFileName = name;
  p.cb.sortKeyLength = kSortKeyLength;
}

}  // namespace

void run(Program& p) {
  if (!isPlainFileName(p.companyCode)) raiseError(52, "company code");
  writeEmployeeSortFile(p);
  const std::vector<std::string> copies = makeWorkingCopies(p);
  KeyedFileRoutine koidx{"KOIDX", rec::koidx::layout};
  KeyedFileRoutine jobKey{"PBJOBKEY", rec::pbjobkey::layout};
  KeyedFileRoutine trint{"PBTRINT", rec::pbtrint::layout};
  koidx.op(opOpen);
  createWhereMissing(p, koidx, jobKey);
  createWhereMissing(p, koidx, trint);
  koidx.op(opClose);
  writeEndLineIfNoExceptions(p);
  // Started last: the files MONSTART still makes would otherwise wait for these writes.
  for (const std::string& name : copies)
    for (const char* ext : {".DAT", ".IDX"}) startWriteback(p.path(name + ext));
  p.cb.nextProgram = "MONISSUE";
  chainTo("MONISSUE");
}

void abortToMenu(Program& p) {
  if (p.abortCount >= 2) cannotRecover();
  closeAllFiles();
  deleteMonthEndWorkingFiles(p);
  deleteKeyedPair(p.cb.dataPath, "PBEOMJOB");
  deleteFile(p.path("SORTKEY." + p.companyCode));
  p.cb.sortFileName = "";
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::monstart
