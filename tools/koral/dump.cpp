// koral dump: the records of a file in the order of one key, as raw lines or CSV.
#include <iostream>

#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"
#include "tools/koral/record_text.h"

namespace koral::tool {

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
