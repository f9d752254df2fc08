// Building the sort file from the billing master's data file.
#include "siblings/monstart/sort_file.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "common/fileservices.h"
#include "programs/monreports/sortfile.h"
#include "records/pbmaster.h"

namespace koral::monstart {

namespace {

namespace pbm = rec::pbmaster;

std::string sortKeyOf(const std::string& record) {
  return rec::get(record, pbm::time::employeeNo) + rec::get(record, pbm::clientNo) +
         rec::get(record, pbm::jobNo);
}

bool readEntries(const std::string& masterPath, int recordLength,
                 std::vector<sortfile::Entry>& entries, uint64_t& count, std::string& error) {
  count = 0;
  std::ifstream in(masterPath, std::ios::binary);
  if (!in) return true;  // no master: an empty list
  in.seekg(0, std::ios::end);
  count = static_cast<uint64_t>(in.tellg()) / static_cast<uint64_t>(recordLength);
  if (count > 0xFFFFFFFFull) {
    error = masterPath + " holds more records than a sort file can address";
    return false;
  }
  in.seekg(0);
  std::string record(static_cast<size_t>(recordLength), '\0');
  for (uint64_t n = 1; n <= count; ++n) {
    if (!in.read(record.data(), recordLength)) {
      error = "cannot read " + masterPath;
      return false;
    }
    if (std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; })) continue;
    if (rec::get(record, pbm::recordType) != "1") continue;
    entries.push_back({static_cast<uint32_t>(n), sortKeyOf(record)});
  }
  return true;
}

}  // namespace

bool writeSortFile(const std::string& masterPath, int recordLength, const std::string& sortPath,
                   std::string& error) {
  std::vector<sortfile::Entry> entries;
  uint64_t count = 0;
  if (!readEntries(masterPath, recordLength, entries, count, error)) return false;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const sortfile::Entry& a, const sortfile::Entry& b) { return a.key < b.key; });
  if (!sortfile::write(sortPath, entries, kSortKeyLength, count)) {
    deleteFile(sortPath + ".tmp");
    error = "cannot write " + sortPath;
    return false;
  }
  return true;
}

}  // namespace koral::monstart
