// The replacement journal: one line per rename, "source<TAB>destination", then a last
// line "END" so that a journal cut short while being written is recognised and ignored
// (nothing had been renamed yet).
#include "common/replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/fileservices.h"
#include "runtime/run_lock.h"
#include "runtime/write_fault.h"

namespace koral {

namespace {

// Both names are relative to the data directory and include the extension, just as they stand in
// the journal.
struct Rename {
  std::string from, to;
};

// Opening for reading is enough for fsync. A rename changes the directory, not the file, so it is
// durable only once the directory itself has been synced.
bool syncPath(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// An empty data path means the current directory, and open fails on an empty name.
std::string directoryOf(const std::string& dataPath) { return dataPath.empty() ? "." : dataPath; }

bool writeJournal(const std::string& dataPath, const std::vector<Rename>& renames,
                  std::string& error) {
  std::string path = dataPath + kReplaceJournal;
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const auto& r : renames) out << r.from << '\t' << r.to << '\n';
    out << "END\n";
    // The stream is buffered, so a full disk may show only at this flush. The state of the stream
    // is therefore tested after it.
    out.flush();
    if (!out || rt::writeFaultHere(tmp.c_str())) {
      error = "cannot write the replacement journal " + path;
      ::unlink(tmp.c_str());
      return false;
    }
  }
  // The order matters: the content is synced before the journal gets its real name, and the
  // directory is synced before the caller renames a live file. Otherwise a power cut could keep a
  // rename and lose the journal needed to finish it.
  if (!syncPath(tmp, false) || rt::writeFaultHere(path.c_str()) || renameFile(tmp, path) != 0 ||
      !syncPath(directoryOf(dataPath), true)) {
    error = "cannot write the replacement journal " + path;
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// False when the journal is missing or incomplete.
bool readJournal(const std::string& path, std::vector<Rename>& renames) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "END") {
      ended = true;
      break;
    }
    size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    renames.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  // A last line cut off in the middle of its destination still has its tab and is stored as a
  // rename. The missing END is what rejects it, so renames must not be used after a false result.
  return ended;
}

// Performs the renames still to do: a source that is gone was renamed already.
bool applyRenames(const std::string& dataPath, const std::vector<Rename>& renames, int networkMode,
                  std::string& error) {
  for (const auto& r : renames) {
    std::string from = dataPath + r.from, to = dataPath + r.to;
    // fileExists gives 0 for a file that is there. Skipping the others lets the same journal be
    // applied twice without harm.
    if (fileExists(from) != 0) continue;
    if (rt::writeFaultHere(to.c_str()) || renameFile(from, to) != 0) {
      error = "cannot rename " + from + " to " + to + " (" + std::strerror(errno) +
              "); the replacement is completed when the next program starts";
      // Both callers return on this result before they delete the journal, so the renames still to
      // do stay on record.
      return false;
    }
    fileSetup(to, networkMode);
  }
  return syncPath(directoryOf(dataPath), true) || true;
}

}  // namespace

bool replaceLiveFiles(const std::string& dataPath, const std::vector<Replacement>& rows,
                      ReplacementResult& result, std::string& error, int networkMode) {
  std::vector<Rename> renames;
  for (const auto& row : rows) {
    // The renames of one row are gathered apart, so that a pair with a missing half adds nothing
    // to the common list.
    std::vector<Rename> own;
    if (row.keyedPair) {
      own.push_back({row.source + ".DAT", row.destination + ".DAT"});
      own.push_back({row.source + ".IDX", row.destination + ".IDX"});
    } else {
      own.push_back({row.source, row.destination});
    }
    bool complete = true;
    for (const auto& r : own) complete = complete && fileExists(dataPath + r.from) == 0;
    if (!complete) {
      result.skipped.push_back(row.destination);
      continue;
    }
    for (auto& r : own) {
      std::string from = dataPath + r.from;
      // The working copy must be on disk before it takes the live name, or a power cut after the
      // rename could leave the live file without its data.
      if (!syncPath(from, false)) {
        error = "cannot make " + from + " durable";
        return false;
      }
      renames.push_back(std::move(r));
    }
    result.replaced.push_back(row.destination);
  }
  if (renames.empty()) return true;
  // Openers of a pair wait while the renames are made: they see it all old or all new.
  rt::ReplaceLock replacing(dataPath, rt::ReplaceLock::Mode::kExclusive);
  if (!writeJournal(dataPath, renames, error)) {
    result.replaced.clear();
    return false;
  }
  if (!applyRenames(dataPath, renames, networkMode, error)) return false;
  // The size test keeps size() - 4 from wrapping around for names shorter than the extension.
  for (const auto& r : renames)
    if (r.to.size() > 4 && r.to.compare(r.to.size() - 4, 4, ".IDX") == 0) {
      deleteFile(dataPath + r.to + "-lock");
      deleteFile(dataPath + r.from + "-lock");
    }
  // The journal goes last. If the run stops just before this, the next start finds every source
  // gone, renames nothing and deletes the journal itself.
  deleteFile(dataPath + kReplaceJournal);
  // A deleted journal that came back after a power cut would be applied to whatever working copies
  // exist by then.
  syncPath(directoryOf(dataPath), true);
  return true;
}

bool completeInterruptedReplacement(const std::string& dataPath, std::string& error) {
  std::string path = dataPath + kReplaceJournal;
  // The lock is taken before looking for the journal, because a replacement running in another
  // process holds it from before its journal is written until the journal is deleted.
  rt::ReplaceLock replacing(dataPath, rt::ReplaceLock::Mode::kExclusive);
  if (fileExists(path) != 0) {
    deleteFile(path + ".tmp");
    return true;
  }
  std::vector<Rename> renames;
  // An incomplete journal skips the renames and is deleted below, while a failed rename returns
  // here and keeps the journal for another try.
  if (readJournal(path, renames) && !applyRenames(dataPath, renames, 0, error)) return false;
  deleteFile(path);
  syncPath(directoryOf(dataPath), true);
  return true;
}

}  // namespace koral
