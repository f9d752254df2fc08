// Files, shell runs and scratch directories of the test kit.
#include "testing/test_files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace koral::testing {

// Files pass through in binary mode, so record and print-stream bytes stay unchanged. Failures
// come back as plain values: an unreadable file reads as "", a command that cannot be started
// gives -1, and a failed makeScratchDir gives "", which removeTree ignores.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int runShell(const std::string& command, std::string* out) {
  std::FILE* f = ::popen(command.c_str(), "r");
  if (!f) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  int rc = ::pclose(f);
  // Replaces what *out held, even when the command failed.
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string builtBin(const std::string& fallback) {
  const char* b = std::getenv("KORAL_TEST_BIN");
  return b ? b : fallback;
}

std::string makeScratchDir(const std::string& pattern) {
  // mkdtemp writes the final name into its argument, so it needs a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

void removeTree(const std::string& path) {
  // With an error code remove_all reports failures without throwing, which suits calls from
  // destructors.
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

void writeStubProgram(const std::string& path, const std::string& name) {
  writeFile(path, "#!/bin/sh\n[ -n \"$KORAL_CHAIN_LOG\" ] && echo " + name +
                      " >> \"$KORAL_CHAIN_LOG\"\nexit 0\n");
  ::chmod(path.c_str(), 0755);
}

}  // namespace koral::testing
