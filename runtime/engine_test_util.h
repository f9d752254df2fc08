// Helpers of the keyed-file engine tests: a scratch directory, a two-key file
// create block and record builders.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/engine_spec.h"
#include "runtime/keyed_engine.h"

namespace koral::rt::testing {

// A fresh directory removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string base(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Record of 32 bytes; key 0 = bytes 5-7 then 1-4 (two segments, out of order), key 1 =
// bytes 10-11 then 20-22.
inline FileSpec twoKeySpec(bool unique) {
  FileSpec spec;
  spec.recordLength = 32;
  spec.key0Unique = unique;
  spec.keys = {KeyDefinition{{{5, 3}, {1, 4}}}, KeyDefinition{{{10, 2}, {20, 3}}}};
  return spec;
}

// A record of the given length: text at the front, then '.' filling.
inline std::string recordOf(const std::string& text, size_t length = 32) {
  std::string record(length, '.');
  record.replace(0, std::min(text.size(), length), text.substr(0, length));
  return record;
}

inline std::unique_ptr<KeyedFile> openOrDie(const std::string& base, OpenMode mode) {
  int status = 0;
  std::string error;
  auto file = KeyedFile::open(base, mode, status, error);
  if (!file) std::abort();
  return file;
}

// The records of a pair of twoKeySpec, key by key in key order, each after its key's
// number.
inline std::vector<std::string> keyOrder(const std::string& base) {
  auto file = openOrDie(base, OpenMode::kSingleUser);
  std::vector<std::string> out;
  for (int key = 0; key < 2; ++key) {
    std::string record;
    for (int rc = file->getFirst(key, record); rc == kOk; rc = file->getNext(key, record))
      out.push_back(std::to_string(key) + record);
  }
  return out;
}

inline std::string keyedPosition(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

}  // namespace koral::rt::testing
