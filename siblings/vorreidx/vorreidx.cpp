// VORREIDX stand-in: brings the index of every keyed file the rebuild list names up to
// its data: an index that matches it is kept, a lost one is rebuilt from KOIDX; then
// deletes the list and returns to nextProgram with chainStep "AUTO". An index that does
// not match its data is damage, not rebuilt here: the run stops with a file error.
#include "siblings/vorreidx/vorreidx.h"

#include <fstream>
#include <string>
#include <vector>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "records/koidx.h"
#include "runtime/keyed_engine.h"

namespace koral::vorreidx {

namespace {

std::vector<std::string> readList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) raiseError(53, "no rebuild list " + path);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    upperInPlace(line);
    if (!isPlainFileName(line)) raiseError(52, "file name \"" + line + "\" in the rebuild list");
    names.push_back(line);
  }
  return names;
}

void rebuild(Program& p, KeyedFileRoutine& koidx, const std::string& name) {
  std::string base = p.path(name), error;
  int status = 0;
  if (fileExists(base + ".IDX") == 0) {
    // A rebuild would heal damage unseen: an index that does not match its data (other
    // than one an interrupted write left behind, which the check's open rebuilds) stops
    // the run and is left as it is. One the check finds whole already holds what a
    // rebuild from the data would write, so it is kept.
    status = rt::KeyedFile::check(base, error);
    if (status == rt::kDamaged)
      error = name + " is left as it is: its index does not match its data: " + error;
  } else {
    rt::CreateSpec spec{};
    koidx.set(rec::koidx::definedFileName, name);
    if (koidx.op(opGetEqual) != 0 || !createSpecFromKoidx(koidx.rec, spec))
      raiseError(244, "no definition of " + name);
    status = rt::KeyedFile::rebuildIndex(base, &spec, error);
  }
  if (status == rt::kDamaged) raisePairError(name, status, 0, error);
  if (status != 0)
    raisePairError(name, status, rt::kFileErrorBase + status,
                   "cannot rebuild " + name + ": " + error);
  fileSetup(base + ".IDX", p.networkMode);
}

}  // namespace

void run(Program& p) {
  const std::string listName = p.cb.workFileName;
  if (!isPlainFileName(listName)) raiseError(52, "rebuild list name \"" + listName + "\"");
  std::vector<std::string> names = readList(p.path(listName));
  KeyedFileRoutine koidx{"KOIDX", rec::koidx::layout};
  koidx.op(opOpen);
  for (const std::string& name : names) rebuild(p, koidx, name);
  koidx.op(opClose);
  deleteFile(p.path(listName));
  p.cb.workFileName = "";
  p.cb.chainStep = "AUTO";
  chainTo(p.cb.nextProgram);
}

void abortToMenu(Program& p) {
  if (p.abortCount >= 2) cannotRecover();
  closeAllFiles();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::vorreidx
