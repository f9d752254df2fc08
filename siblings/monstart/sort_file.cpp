// Building the sort file from the billing master's data file.
#include "siblings/monstart/sort_file.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "common/fileservices.h"
#include "records/pbmaster.h"

namespace koral::monstart {

namespace {

namespace pbm = rec::pbmaster;

struct Entry {
  std::string key;
  uint32_t recordNumber;
};

std::string sortKeyOf(const std::string& record) {
  return rec::get(record, pbm::time::employeeNo) + rec::get(record, pbm::clientNo) +
         rec::get(record, pbm::jobNo);
}

bool readEntries(const std::string& masterPath, int recordLength, std::vector<Entry>& entries,
                 std::string& error) {
  std::ifstream in(masterPath, std::ios::binary);
  if (!in) return true;  // no master: an empty list
  in.seekg(0, std::ios::end);
  auto size = static_cast<uint64_t>(in.tellg());
  uint64_t count = size / static_cast<uint64_t>(recordLength);
  if (count > kMaxSortRecord) {
    error = masterPath + " holds " + std::to_string(count) +
            " records; the sort file addresses at most 65535";
    return false;
  }
  in.seekg(0);
  std::string record(static_cast<size_t>(recordLength), '\0');
  for (uint32_t n = 1; n <= count; ++n) {
    if (!in.read(record.data(), recordLength)) {
      error = "cannot read " + masterPath;
      return false;
    }
    if (std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; })) continue;
    if (rec::get(record, pbm::recordType) != "1") continue;
    entries.push_back({sortKeyOf(record), n});
  }
  return true;
}

void putEntry(std::string& out, uint32_t recordNumber, const std::string& key) {
  out += static_cast<char>(recordNumber & 0xFF);
  out += static_cast<char>((recordNumber >> 8) & 0xFF);
  out += key;
}

}  // namespace

bool writeSortFile(const std::string& masterPath, int recordLength, const std::string& sortPath,
                   std::string& error) {
  std::vector<Entry> entries;
  if (!readEntries(masterPath, recordLength, entries, error)) return false;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::string bytes;
  for (const Entry& e : entries) putEntry(bytes, e.recordNumber, e.key);
  putEntry(bytes, 0, std::string(kSortKeyLength, ' '));
  std::string tmp = sortPath + ".NEW";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      deleteFile(tmp);
      error = "cannot write " + sortPath;
      return false;
    }
  }
  if (renameFile(tmp, sortPath) != 0) {
    deleteFile(tmp);
    error = "cannot write " + sortPath;
    return false;
  }
  return true;
}

}  // namespace koral::monstart
