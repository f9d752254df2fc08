// koral check and koral reindex: verify that indexes match their data, and rebuild one
// from its stored create block or, when the index is lost, from its KOIDX definition.
#include <dirent.h>

#include <algorithm>
#include <iostream>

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

// Names (without extension) of the keyed pairs in dir: a .DAT with its .IDX.
std::vector<std::string> keyedPairs(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".DAT") == 0 &&
        pathExists(dirPrefix(dir) + n.substr(0, n.size() - 4) + ".IDX"))
      names.push_back(n.substr(0, n.size() - 4));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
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
  std::vector<std::string> names;
  if (!file.empty()) {
    if (refuseRelative("check", file)) return 2;
    std::string name = file;
    upperInPlace(name);
    if (!isPlainFileName(name) || !pathExists(prefix + name + ".DAT") ||
        !pathExists(prefix + name + ".IDX")) {
      complain("check: no keyed file " + file + " in " + dir);
      return 2;
    }
    names.push_back(name);
  } else {
    if (!pathExists(dir)) {
      complain("check: no directory " + dir);
      return 2;
    }
    names = keyedPairs(dir);
  }
  int bad = 0;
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
  for (const auto& name : names) {
    std::string error;
    if (rt::KeyedFile::check(prefix + name, error) != 0) {
      std::cout << name << ": index does not match its data: " << error << '\n';
      ++bad;
    }
  }
  std::cout << names.size() << " keyed files checked, " << bad << " not matching\n";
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
  int status = 0;
  if (pathExists(prefix + name + ".IDX")) {
    status = rt::KeyedFile::rebuildIndex(prefix + name, nullptr, error);
  } else {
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
