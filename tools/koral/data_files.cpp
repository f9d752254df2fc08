// Data-file lookup and the file helpers of the koral tool.
#include "tools/koral/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "common/exclusion.h"
#include "common/fileservices.h"
#include "records/koidx.h"
#include "records/registry.h"
#include "runtime/file_replace.h"
#include "runtime/keyed_engine.h"

namespace koral::tool {

// Fills out only on success, with the directory's own spelling of the name: "prpost" comes back as
// "PRPOST.DAT" with keyed false. On failure out is untouched and error says why.
bool findDataFile(const std::string& name, DataFile& out, std::string& error) {
  std::string upper = name;
  upperInPlace(upper);
  if (!isPlainFileName(upper)) {
    error = "not a plain file name: " + name;
    return false;
  }
  const rec::FileLayout* found = rec::findFileLayout(upper);
  // The second lookup takes a relative layout only, and a name that already holds a dot is not
  // retried. A keyed layout found the first time is never replaced.
  if (!found && upper.find('.') == std::string::npos) {  // PRPOST for PRPOST.DAT
    const rec::FileLayout* relative = rec::findFileLayout(upper + ".DAT");
    if (relative && relative->relative) {
      found = relative;
      upper += ".DAT";
    }
  }
  if (!found) {
    error = "unknown file " + name;
    return false;
  }
  out.name = upper;
  out.layout = found;
  out.keyed = !found->relative;
  out.length = found->length;
  return true;
}

bool koidxDefinition(const std::string& prefix, const std::string& name, std::string& record,
                     std::string& error) {
  if (!pathExists(prefix + "KOIDX.DAT")) {
    error = "the directory has no KOIDX";
    return false;
  }
  int status = 0;
  std::string why;
  auto koidx = rt::KeyedFile::open(prefix + "KOIDX", rt::OpenMode::kSingleUser, status, why);
  if (!koidx) {
    error = "cannot open KOIDX (status " + std::to_string(status) + "): " + why;
    return false;
  }
  // The lookup key is a whole blank KOIDX record with just the name field set, and key 0 is read
  // from it. A name wider than that field cannot be defined there, so fits stops the search before
  // getEqual runs.
  std::string key(rec::koidx::length, ' ');
  rec::set(key, rec::koidx::definedFileName, name);
  bool fits = name.size() <= static_cast<size_t>(rec::koidx::definedFileName.width);
  if (!fits || koidx->getEqual(0, key, record) != 0) {
    error = "KOIDX has no definition of " + name;
    return false;
  }
  return true;
}

std::string dirPrefix(const std::string& dir) {
  // An empty dir stands for the current directory. So "" becomes "./", and "data//" becomes
  // "data/".
  std::string d = dir.empty() ? "." : dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d + "/";
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream ss;
  // An empty file makes this insertion set the failbit of ss, but str() still returns an empty
  // string, so reading an empty file succeeds with no bytes.
  ss << in.rdbuf();
  bytes = ss.str();
  return true;
}

bool readSource(const std::string& source, std::string& bytes, std::string& error) {
  if (!source.empty() && source != "-") return readWholeFile(source, bytes, error);
  bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (std::cin.bad()) {
    error = "cannot read standard input";
    return false;
  }
  return true;
}

bool keyedRecords(const std::string& base, const DataFile& file, int key,
                  std::vector<std::string>& records, std::string& error) {
  int status = 0;
  auto f = rt::KeyedFile::open(base, rt::OpenMode::kSingleUser, status, error);
  if (!f) {
    // The right side is built before the assignment, so the reason that open left in error ends up
    // inside the longer message.
    error = "cannot open " + file.name + " (status " + std::to_string(status) + "): " + error;
    return false;
  }
  if (key < 0 || key >= f->keyCount()) {
    error = file.name + " has no key " + std::to_string(key) + " (keys 0 to " +
            std::to_string(f->keyCount() - 1) + ")";
    return false;
  }
  std::string r;
  // The loop stops at the first nonzero status, and kEndOfFile is the one that means the file was
  // read to its end. On another status records still holds what was read before the failure, so
  // callers must go by the return value.
  for (status = f->getFirst(key, r); status == 0; status = f->getNext(key, r)) records.push_back(r);
  if (status != rt::kEndOfFile) {
    error = "reading " + file.name + " failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  return rt::replaceFileContents(path, bytes, error);
}

bool writeOutput(const std::string& path, const std::string& bytes, std::string& error) {
  if (!path.empty()) return writeWholeFile(path, bytes, error);
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered output may fail only when it is flushed, so the flush has to come before the stream
  // state is tested.
  std::cout.flush();
  if (!std::cout) error = "cannot write to standard output";
  return static_cast<bool>(std::cout);
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b", and "a\n" gives one line without an empty one after it. Empty text
  // gives no lines. One '\r' at most is taken off each line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> relativeRecords(const std::string& bytes, int length) {
  std::vector<std::string> records;
  size_t n = static_cast<size_t>(length);
  // length must be above zero, or the loop would not advance. A tail shorter than a record is left
  // out: 100 bytes at length 48 give the slots at 0 and 48, and the last 4 bytes are ignored.
  for (size_t at = 0; at + n <= bytes.size(); at += n) {
    std::string r = bytes.substr(at, n);
    if (r.find_first_not_of('\0') != std::string::npos) records.push_back(std::move(r));
  }
  return records;
}

std::string scratchName(const char* prefix) {
  // The remainder keeps the number to five digits at most: process 1234567 gives 34567, so a
  // three-letter prefix makes a name of no more than eight characters.
  return prefix + std::to_string(static_cast<long>(::getpid()) % 100000);
}

void complain(const std::string& message) { std::cerr << "koral: " << message << '\n'; }

DirectoryLock::DirectoryLock(const std::string& dir, const std::string& what, bool making) {
  // Returning here leaves status_ at 0 and held_ false, so ok() is true although no lock was
  // taken. The command must still do its own check of the directory.
  if (!pathExists(dir) || (!making && !pathExists(dirPrefix(dir) + "KOIDX.DAT"))) return;
  std::string message;
  switch (takeRunLockForWriting(dirPrefix(dir), what, message)) {
    case rt::RunLockStatus::kHeld:
      held_ = true;
      return;
    case rt::RunLockStatus::kBusy:
      status_ = kRunInUseStatus;
      break;
    case rt::RunLockStatus::kFailed:
      status_ = 1;
      break;
  }
  complain(dir + ": " + message);
}

DirectoryLock::~DirectoryLock() {
  // An object that returned early or was refused the lock has held_ false and must not release a
  // lock it never took.
  if (held_) rt::releaseRunLock();
}

}  // namespace koral::tool
