// Test helpers of the koral tool: running the built tool (KORAL_BIN) with arguments and
// input, and scratch data directories.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

namespace detail {

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace detail

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/koral-test-XXXXXX";
  path_ = ::mkdtemp(pattern) ? pattern : "";
}

inline ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

inline Result koral(const std::vector<std::string>& args, const std::string& input) {
  ScratchDir io;
  const char* bin = std::getenv("KORAL_BIN");
  std::string command = detail::quoted(std::string(bin ? bin : ".") + "/koral");
  for (const auto& a : args) command += " " + detail::quoted(a);
  writeFile(io.file("in"), input);
  command += " <" + detail::quoted(io.file("in")) + " >" + detail::quoted(io.file("out")) + " 2>" +
             detail::quoted(io.file("err"));
  int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(io.file("out"));
  r.err = readFile(io.file("err"));
  return r;
}

}  // namespace koral::tool::test
