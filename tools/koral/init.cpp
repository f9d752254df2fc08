// koral init: a new data directory with the index definitions, every master and
// interface file empty, and the one-record parameter and control files.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "records/definitions.h"
#include "records/koidx.h"
#include "records/koparm.h"
#include "runtime/keyed_engine.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"

namespace koral::tool {

namespace {

// Working copies and files the programs themselves create: not made by init.
const std::set<std::string> kNotCreated = {
    "PBMASTN",  "ARCHNEW", "PB2GLNEW", "PBGLJRLN", "PBEOMMAS", "PBEOMJOB", "PBUNAPCR",
    "PBINVDET", "PBBILL",  "PBJOBKEY", "APXREFN",  "PBTRINTN", "PBTIMADN", "PBCONTRN"};

// The extension is compared in capitals, so "client.dat" counts as a data file too. Both the check
// for an existing data directory and the clean-up after a failure rely on this test.
bool hasDataExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  upperInPlace(ext);
  return ext == ".DAT" || ext == ".IDX";
}

// The first data file found in dir, or empty; false when dir cannot be made or read.
bool prepareDirectory(const std::string& dir, std::string& dataFile, std::string& error) {
  if (::mkdir(dir.c_str(), 0775) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    error = "cannot read " + dir + ": " + std::strerror(errno);
    return false;
  }
  // One data file is enough for initCommand() to refuse the directory, so the search stops at the
  // first. Other files do not stand in the way.
  while (dirent* e = ::readdir(d)) {
    if (hasDataExtension(e->d_name)) {
      dataFile = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return true;
}

// Trailing blanks of the fixed-width field are cut. For an all-blank name find_last_not_of gives
// npos, and npos + 1 is 0, so the whole text is erased and the name is empty.
std::string definitionName(const std::string& koidx) {
  std::string n = rec::get(koidx, rec::koidx::definedFileName);
  n.erase(n.find_last_not_of(' ') + 1);
  return n;
}

bool createFrom(const std::string& prefix, const std::string& koidx, std::string& error) {
  rt::CreateSpec spec;
  std::string name = definitionName(koidx);
  if (!createSpecFromKoidx(koidx, spec)) {
    error = "no usable keys in the definition of " + name;
    return false;
  }
  if (rt::KeyedFile::create(prefix + name, spec, error) != 0) {
    error = "cannot create " + name + ": " + error;
    return false;
  }
  return true;
}

// Stops at the first record refused. Those before it stay in the file; initCommand() removes the
// files after a failure.
bool insertAll(const std::string& base, const std::vector<std::string>& records,
               std::string& error) {
  int status = 0;
  auto f = rt::KeyedFile::open(base, rt::OpenMode::kSingleUser, status, error);
  if (!f) return false;
  for (const auto& r : records) {
    if ((status = f->insert(r)) != 0) {
      error = "insert into " + base + " failed with status " + std::to_string(status);
      return false;
    }
  }
  return f->flush() == 0;
}

// As many blanks as the definition's record length says, or empty when no definition has that
// name, which populate() turns into its own message.
std::string blankRecord(const std::vector<std::string>& koidx, const std::string& name) {
  for (const auto& d : koidx)
    if (definitionName(d) == name)
      return std::string(static_cast<size_t>(rec::number(d, rec::koidx::definedRecordLength)), ' ');
  return {};
}

bool populate(const std::string& prefix, std::string& error) {
  std::vector<std::string> koidx;
  for (const auto& def : rec::indexDefinitions()) koidx.push_back(rec::koidxRecord(def));
  auto own = std::find_if(koidx.begin(), koidx.end(),
                          [](const std::string& r) { return definitionName(r) == "KOIDX"; });
  if (own == koidx.end()) {
    error = "the index definitions hold none for KOIDX";
    return false;
  }
  // KOIDX comes first and receives every definition, including those of the files in kNotCreated.
  // The loop below skips it because it is already made and filled.
  if (!createFrom(prefix, *own, error) || !insertAll(prefix + "KOIDX", koidx, error)) return false;
  for (const auto& d : koidx) {
    std::string name = definitionName(d);
    if (name == "KOIDX" || kNotCreated.count(name)) continue;
    if (!createFrom(prefix, d, error)) return false;
  }
  // Everything but the next invoice number stays blank. insertAll() opens an existing file, so the
  // one-record files can be filled only after the loop above has created them.
  std::string parm(rec::koparm::length, ' ');
  rec::set(parm, rec::koparm::nextInvoiceNo, "1000 ");
  if (!insertAll(prefix + "KOPARM", {parm}, error)) return false;
  for (const char* one : {"PBCONTRL", "ARCTLGL"}) {
    std::string blank = blankRecord(koidx, one);
    if (blank.empty() || !insertAll(prefix + one, {blank}, error)) {
      if (error.empty()) error = std::string("no definition for ") + one;
      return false;
    }
  }
  return writeWholeFile(prefix + "PRPOST.DAT", "", error);
}

// Takes away what a failed init made, so the directory can be tried again.
void removeDataFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are gathered first and deleted after the directory is closed, because deleting while
  // readdir is still running may change what it returns. The index lock files go too: ".IDX-lock"
  // is 9 characters, and something must stand before it.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (hasDataExtension(n) || (n.size() > 9 && n.compare(n.size() - 9, 9, ".IDX-lock") == 0))
      names.push_back(n);
  }
  ::closedir(d);
  for (const auto& n : names) deleteFile(dirPrefix(dir) + n);
}

}  // namespace

// The order matters. The directory must exist before it can be locked, and the look for data files
// comes after the lock, so two runs of init cannot both find it empty. The lock object lives until
// the function returns and so covers filling and clean-up as well.
int initCommand(const std::string& dir) {
  std::string error, existing;
  if (::mkdir(dir.c_str(), 0775) != 0 && errno != EEXIST) {
    complain("cannot create " + dir + ": " + std::strerror(errno));
    return 1;
  }
  DirectoryLock lock(dir, "koral init", /*making=*/true);
  if (!lock.ok()) return lock.status();
  if (!prepareDirectory(dir, existing, error)) {
    complain(error);
    return 1;
  }
  if (!existing.empty()) {
    complain(dir + " already holds data files (" + existing +
             "); koral init only makes a new data directory");
    return 1;
  }
  // Clean-up deletes by extension, whoever made the file. That is acceptable only here, after the
  // check above found no data files; calling it any earlier could delete an existing agency's
  // data.
  if (!populate(dirPrefix(dir), error)) {
    removeDataFiles(dir);
    complain("init of " + dir + " failed: " + error);
    return 1;
  }
  std::cout << "data directory " << dir << " initialised\n";
  return 0;
}

}  // namespace koral::tool
