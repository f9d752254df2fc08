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
#include "records/registry.h"

namespace koral::tool {

bool findDataFile(const std::string& name, DataFile& out, std::string& error) {
  std::string upper = name;
  upperInPlace(upper);
  if (!isPlainFileName(upper)) {
    error = "not a plain file name: " + name;
    return false;
  }
  const rec::FileLayout* found = rec::findFileLayout(upper);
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

std::string dirPrefix(const std::string& dir) {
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

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "cannot write " + path;
  }
  return ok;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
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
  for (size_t at = 0; at + n <= bytes.size(); at += n) {
    std::string r = bytes.substr(at, n);
    if (r.find_first_not_of('\0') != std::string::npos) records.push_back(std::move(r));
  }
  return records;
}

std::string scratchName(const char* prefix) {
  return prefix + std::to_string(static_cast<long>(::getpid()) % 100000);
}

void complain(const std::string& message) { std::cerr << "koral: " << message << '\n'; }

DirectoryLock::DirectoryLock(const std::string& dir, const std::string& what) {
  if (!pathExists(dir)) return;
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
  if (held_) rt::releaseRunLock();
}

}  // namespace koral::tool
