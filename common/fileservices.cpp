// File services over POSIX calls, with the DOS-style status codes the programs test.
#include "common/fileservices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace koral {

namespace {
// An error not listed reads as 5, so a failed call never yields 0, which callers take for success.
int dosCode(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    default: return 5;
  }
}
}  // namespace

void upperInPlace(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

int deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : dosCode(errno); }

int fileExists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return dosCode(errno);
  // A directory or device gives 5 although the path exists: only a regular file counts.
  return S_ISREG(st.st_mode) ? 0 : 5;
}

int renameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : dosCode(errno);
}

// The three results are dropped, so a missing file does not keep the others from being deleted.
void deleteKeyedPair(const std::string& dataPath, const std::string& name) {
  deleteFile(dataPath + name + ".DAT");
  deleteFile(dataPath + name + ".IDX");
  deleteFile(dataPath + name + ".IDX-lock");
}

void fileSetup(const std::string& path, int networkMode) {
  if (networkMode != 1) return;
  struct stat st {};
  // Adds group read and write to the permissions already there and takes none away.
  if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), st.st_mode | S_IRGRP | S_IWGRP);
}

bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
    return false;
  // Read as unsigned, so bytes from 128 up are not mistaken for control characters.
  for (unsigned char c : name)
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

}  // namespace koral
