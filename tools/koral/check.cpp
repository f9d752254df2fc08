// koral check and koral reindex: verify that indexes match their data (and that no pair
// has lost a half), and rebuild one from its stored create block or, when the index is
// lost or holds no usable create block, from its KOIDX definition.
#include <dirent.h>

#include <iostream>
#include <map>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "common/replace.h"
#include "records/definitions.h"
#include "records/koidx.h"
#include "runtime/keyed_engine.h"
#include "runtime/run_lock.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"

namespace koral::tool {

namespace {

// The halves of keyed pairs in dir, by name without extension.
struct Halves {
  bool data = false, index = false;
};
std::map<std::string, Halves> keyedHalves(const std::string& dir) {
  std::map<std::string, Halves> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() <= 4) continue;
    std::string ext = n.substr(n.size() - 4), name = n.substr(0, n.size() - 4);
    if (ext == ".DAT") names[name].data = true;
    if (ext == ".IDX") names[name].index = true;
  }
  ::closedir(d);
  return names;
}

// The KOIDX definition of a file: from the directory's KOIDX, else the built-in one.
bool definitionOf(const std::string& prefix, const std::string& name, std::string& koidx) {
  std::string error;
  if (name != "KOIDX" && koidxDefinition(prefix, name, koidx, error)) return true;
  for (const auto& def : rec::indexDefinitions()) {
    std::string r = rec::koidxRecord(def);
    std::string n = rec::get(r, rec::koidx::definedFileName);
    n.erase(n.find_last_not_of(' ') + 1);
    if (n == name) {
      koidx = r;
      return true;
    }
  }
  return false;
}

// True when name is a relative file (no index to check or rebuild); says so.
bool refuseRelative(const char* command, const std::string& name) {
  DataFile file;
  std::string error;
  if (!findDataFile(name, file, error) || file.keyed) return false;
  complain(std::string(command) + ": " + file.name + " is a relative file; it has no index");
  return true;
}

}  // namespace

int checkCommand(const std::string& dir, const std::string& file) {
  std::string prefix = dirPrefix(dir);
  if (!pathExists(dir)) {
    complain("check: no directory " + dir);
    return 2;
  }
  std::map<std::string, Halves> halves = keyedHalves(dir);
  if (!file.empty()) {
    if (refuseRelative("check", file)) return 2;
    std::string name = file;
    upperInPlace(name);
    auto found = halves.find(name);
    if (!isPlainFileName(name) || found == halves.end()) {
      complain("check: no keyed file " + file + " in " + dir);
      return 2;
    }
    halves = {*found};
  }
  int checked = 0, bad = 0, inUse = 0;
  bool pending = false;
  {
    // Not a replacement that is being made at this moment: one that was left unfinished.
    rt::ReplaceLock settled(prefix, rt::ReplaceLock::Mode::kShared);
    pending = pathExists(prefix + kReplaceJournal);
  }
  if (pending) {
    std::cout
        << kReplaceJournal
        << ": a replacement of live files is pending; the next program started completes it\n";
    ++bad;
  }
  std::string koidx;
  for (const auto& [name, half] : halves) {
    std::string error;
    if (half.data && half.index) {
      ++checked;
      int status = rt::KeyedFile::check(prefix + name, error);
      if (status == rt::kFileNotFound && !pathExists(prefix + name + ".DAT") &&
          !pathExists(prefix + name + ".IDX")) {
        --checked;  // a working file a run has just made live or removed
      } else if (status == rt::kInUse) {
        --checked;
        ++inUse;
        std::cout << name << ": not checked: a program that is running is writing it; "
                  << "check it again when that run has ended\n";
      } else if (status == rt::kNoSpace || status == rt::kIoError) {
        std::cout << name << ": cannot be checked: " << error << '\n';
        ++bad;
      } else if (status != 0) {
        std::cout << name << ": index does not match its data: " << error << '\n';
        ++bad;
      }
    } else if (half.index && rt::KeyedFile::isUnfinishedIndex(prefix + name)) {
      std::cout << name << ": " << name << ".IDX is left from a copy or create that was cut off; "
                << "no record was ever in it (the next run makes " << name << " anew)\n";
    } else if (half.index) {
      ++checked;
      ++bad;
      std::cout << name << ": the data file " << name << ".DAT is missing\n";
    } else if (definitionOf(prefix, name, koidx)) {
      ++checked;
      ++bad;
      std::cout << name << ": the index " << name << ".IDX is missing; koral reindex " << dir << " "
                << name << " rebuilds it from KOIDX\n";
    } else if (!file.empty()) {
      complain("check: no keyed file " + file + " in " + dir);
      return 2;
    }
  }
  std::cout << checked << " keyed files checked, " << bad << " not matching";
  if (inUse > 0) std::cout << ", " << inUse << " in use by a run";
  std::cout << '\n';
  return bad ? 1 : 0;
}

int reindexCommand(const std::string& dir, const std::string& file) {
  DirectoryLock lock(dir, "koral reindex " + file);
  if (!lock.ok()) return lock.status();
  std::string prefix = dirPrefix(dir), name = file, error;
  upperInPlace(name);
  if (refuseRelative("reindex", file)) return 2;
  if (!isPlainFileName(name) || !pathExists(prefix + name + ".DAT")) {
    complain("reindex: no data file " + file + ".DAT in " + dir);
    return 2;
  }
  int status = rt::kNotAnIndex;
  if (pathExists(prefix + name + ".IDX")) {
    status = rt::KeyedFile::rebuildIndex(prefix + name, nullptr, error);
    // A damaged index may hold no usable create block: KOIDX has it.
    if (status == rt::kNotAnIndex || status == rt::kBadCreateSpec)
      std::cout << name << ": " << error << "; using its KOIDX definition\n";
  }
  if (status == rt::kNotAnIndex || status == rt::kBadCreateSpec) {
    std::string koidx;
    rt::CreateSpec spec;
    if (!definitionOf(prefix, name, koidx) || !createSpecFromKoidx(koidx, spec)) {
      complain("reindex: no usable index definition for " + name);
      return 1;
    }
    status = rt::KeyedFile::rebuildIndex(prefix + name, &spec, error);
  }
  if (status != 0) {
    complain("reindex " + name + " failed (status " + std::to_string(status) + "): " + error);
    return 1;
  }
  std::cout << name << " reindexed\n";
  return 0;
}

}  // namespace koral::tool
