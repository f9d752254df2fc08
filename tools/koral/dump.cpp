// koral dump: the records of a file in the order of one key, as raw lines or CSV.
#include <iostream>

#include "runtime/keyed_engine.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"
#include "tools/koral/record_text.h"

namespace koral::tool {

namespace {

bool keyedRecords(const std::string& base, const DataFile& file, int key,
                  std::vector<std::string>& records, std::string& error) {
  int status = 0;
  auto f = rt::KeyedFile::open(base, rt::OpenMode::kSingleUser, status, error);
  if (!f) {
    error = "cannot open " + file.name + " (status " + std::to_string(status) + "): " + error;
    return false;
  }
  if (key < 0 || key >= f->keyCount()) {
    error = file.name + " has no key " + std::to_string(key) + " (keys 0 to " +
            std::to_string(f->keyCount() - 1) + ")";
    return false;
  }
  std::string r;
  for (status = f->getFirst(key, r); status == 0; status = f->getNext(key, r)) records.push_back(r);
  if (status != rt::kEndOfFile) {
    error = "reading " + file.name + " failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

}  // namespace

int dumpCommand(const std::string& dir, const std::string& name, bool raw, int key) {
  DataFile file;
  std::string error;
  if (!findDataFile(name, file, error)) {
    complain("dump: " + error);
    return 1;
  }
  std::string base = dirPrefix(dir) + file.name;
  std::vector<std::string> records;
  if (file.keyed) {
    if (!keyedRecords(base, file, key, records, error)) {
      complain("dump: " + error);
      return 1;
    }
  } else {
    std::string bytes;
    if (key != 0) {
      complain("dump: " + file.name + " is a relative file without keys");
      return 1;
    }
    if (!readWholeFile(base, bytes, error)) {
      complain("dump: " + error);
      return 1;
    }
    records = relativeRecords(bytes, file.length);
  }
  std::cout << formatRecords(file, records, raw);
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace koral::tool
