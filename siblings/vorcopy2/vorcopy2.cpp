// The copy program's run: read and check the whole list first, then copy, then go on.
#include "siblings/vorcopy2/vorcopy2.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/fileservices.h"
#include "common/screen.h"
#include "runtime/keyed_engine.h"
#include "runtime/rtm.h"
#include "siblings/vorcopy2/copylist.h"

namespace koral::vorcopy2 {

namespace {

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Copies a plain file by bytes to a temporary name, then renames it into place.
bool copyPlainFile(const std::string& from, const std::string& to, std::string& error) {
  std::string temporary = to + ".CPY";
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = from + ": " + std::strerror(errno);
    return false;
  }
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) ok = false;
      if (w > 0) done += w;
    }
  }
  if (!ok) error = to + ": " + std::strerror(errno);
  if (out >= 0 && ::fsync(out) != 0 && ok) {
    error = to + ": " + std::strerror(errno);
    ok = false;
  }
  if (out >= 0) ::close(out);
  ::close(in);
  if (ok && renameFile(temporary, to) != 0) {
    error = to + ": cannot be renamed into place";
    ok = false;
  }
  if (!ok) deleteFile(temporary);
  return ok;
}

// Tells the operator why nothing was copied and returns to the menu.
[[noreturn]] void refuse(Program& p, const std::string& reason) {
  clearWorkArea();
  rt::messageLine(10, "The billing files cannot be copied:");
  // The reason (a file and what is wrong with it) may take two rows; files are named
  // without the data directory.
  std::string why = reason;
  for (size_t at; !p.cb.dataPath.empty() && (at = why.find(p.cb.dataPath)) != std::string::npos;)
    why.erase(at, p.cb.dataPath.size());
  size_t cut = why.size() <= 80 ? why.size() : why.rfind(' ', 80);
  if (cut == std::string::npos || cut == 0) cut = std::min<size_t>(why.size(), 80);
  rt::messageLine(12, why.substr(0, cut));
  if (cut < why.size()) rt::messageLine(13, why.substr(why[cut] == ' ' ? cut + 1 : cut));
  rt::messageLine(14, "The billing run has not been started.  Press any key for the menu.");
  flushKeys();
  waitKey();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

// The jobs of the list, with every live file present; refuses otherwise.
std::vector<CopyJob> checkedJobs(Program& p, const std::string& listName) {
  std::string text, error;
  if (!readFile(p.path(listName), text)) refuse(p, "the copy list " + listName + " is missing.");
  std::vector<CopyLine> lines;
  std::vector<CopyJob> jobs;
  if (!parseCopyList(text, lines, error) || !planCopies(lines, jobs, error)) {
    deleteFile(p.path(listName));
    refuse(p, error + ".");
  }
  for (const CopyJob& job : jobs)
    for (const std::string& live : liveFilesOf(job))
      if (fileExists(p.path(live)) != 0) {
        deleteFile(p.path(listName));
        refuse(p, "the file " + live + " is missing from the data directory.");
      }
  return jobs;
}

}  // namespace

void run(Program& p) {
  std::string listName = "VORCOPY." + p.companyCode;
  if (!isPlainFileName(listName)) refuse(p, "the company code does not make a file name.");
  std::vector<CopyJob> jobs = checkedJobs(p, listName);
  rt::messageLine(12, "Copying the billing files ...");
  for (const CopyJob& job : jobs) {
    std::string error;
    // The copies are working copies: the build flushes them and the commit makes them
    // durable before they go live.
    bool ok = job.keyedPair ? rt::KeyedFile::copyPair(p.path(job.from), p.path(job.to), error,
                                                      rt::KeyedFile::Copy::kWorkingCopy) == 0
                            : copyPlainFile(p.path(job.from), p.path(job.to), error);
    if (!ok) {
      deleteFile(p.path(listName));
      refuse(p, "copying " + job.from + " to " + job.to + " failed: " + error);
    }
    if (job.keyedPair) {
      fileSetup(p.path(job.to + ".DAT"), p.networkMode);
      fileSetup(p.path(job.to + ".IDX"), p.networkMode);
    } else {
      fileSetup(p.path(job.to), p.networkMode);
    }
  }
  deleteFile(p.path(listName));
  clearWorkArea();
  chainTo(p.cb.nextProgram);
}

void abortToMenu(Program& p) {
  if (p.abortCount > 1) cannotRecover();
  closeAllFiles();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::vorcopy2
