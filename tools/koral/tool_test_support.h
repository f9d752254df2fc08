// Test helpers of the koral tool: running the built tool (KORAL_BIN) with arguments and
// input, and scratch data directories.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/test_files.h"

namespace koral::tool::test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs KORAL_BIN/koral with args; input goes to its standard input.
Result koral(const std::vector<std::string>& args, const std::string& input = "");

// A fresh empty directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

using koral::testing::readFile;
using koral::testing::shellQuoted;
using koral::testing::writeFile;

// Cents of a decimal amount text ("-1,234.50", blank = 0).
inline long long cents(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != ',') t += c;
  if (t.empty()) return 0;
  bool negative = t[0] == '-';
  if (negative) t.erase(0, 1);
  size_t point = t.find('.');
  long long v = std::stoll(t.substr(0, point)) * 100;
  if (point != std::string::npos) v += std::stoll((t.substr(point + 1) + "00").substr(0, 2));
  return negative ? -v : v;
}

inline ScratchDir::ScratchDir() : path_(koral::testing::makeScratchDir("/tmp/koral-test-XXXXXX")) {}

inline ScratchDir::~ScratchDir() { koral::testing::removeTree(path_); }

inline Result koral(const std::vector<std::string>& args, const std::string& input) {
  ScratchDir io;
  const char* bin = std::getenv("KORAL_BIN");
  std::string command = shellQuoted(std::string(bin ? bin : ".") + "/koral");
  for (const auto& a : args) command += " " + shellQuoted(a);
  writeFile(io.file("in"), input);
  command += " <" + shellQuoted(io.file("in")) + " >" + shellQuoted(io.file("out")) + " 2>" +
             shellQuoted(io.file("err"));
  int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(io.file("out"));
  r.err = readFile(io.file("err"));
  return r;
}

}  // namespace koral::tool::test
