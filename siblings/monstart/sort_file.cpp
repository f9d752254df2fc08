// Building the sort file from the billing master's data file: the master read in large
// pieces, each time entry's key and record number kept in a fixed-size entry, the entries
// sorted by key and then record number (the order of a stable sort by key).
#include "siblings/monstart/sort_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "common/fileservices.h"
#include "programs/monreports/sortfile.h"
#include "records/pbmaster.h"

namespace koral::monstart {

namespace {

namespace pbm = rec::pbmaster;

constexpr const rec::Field* kKeyFields[] = {&pbm::time::employeeNo, &pbm::clientNo, &pbm::jobNo};
static_assert(pbm::time::employeeNo.width + pbm::clientNo.width + pbm::jobNo.width ==
              kSortKeyLength);

// The key's bytes as two big-endian integers (their order is the order of the bytes).
struct Keyed {
  uint64_t head;  // key bytes 1-8
  uint32_t tail;  // the rest
  uint32_t recordNumber;
  bool operator<(const Keyed& other) const {
    if (head != other.head) return head < other.head;
    if (tail != other.tail) return tail < other.tail;
    return recordNumber < other.recordNumber;
  }
  void keyBytes(char* to) const {
    for (int i = 0; i < 8; ++i) to[i] = static_cast<char>(head >> (56 - 8 * i));
    for (int i = 8; i < kSortKeyLength; ++i)
      to[i] = static_cast<char>(tail >> (8 * (kSortKeyLength - 1 - i)));
  }
};
static_assert(kSortKeyLength > 8 && kSortKeyLength <= 12);

// The record's field, blanks where the record is too short (as rec::get reads it).
void copyField(const char* record, size_t length, const rec::Field& f, char* to) {
  for (int i = 0; i < f.width; ++i) {
    size_t at = static_cast<size_t>(f.offset + i);
    to[i] = at < length ? record[at] : ' ';
  }
}

bool isTimeEntry(const char* record, size_t length) {
  if (std::all_of(record, record + length, [](char c) { return c == '\0'; })) return false;
  char type[8];
  copyField(record, length, pbm::recordType, type);
  return pbm::recordType.width == 1 && type[0] == '1';
}

bool readEntries(const std::string& masterPath, int recordLength, std::vector<Keyed>& entries,
                 uint64_t& count, std::string& error) {
  count = 0;
  std::ifstream in(masterPath, std::ios::binary);
  if (!in) return true;  // no master: an empty list
  in.seekg(0, std::ios::end);
  const size_t length = static_cast<size_t>(recordLength);
  count = static_cast<uint64_t>(in.tellg()) / length;
  if (count > 0xFFFFFFFFull) {
    error = masterPath + " holds more records than a sort file can address";
    return false;
  }
  in.seekg(0);
  constexpr uint64_t kPiece = 4096;  // records read at a time
  std::string piece;
  for (uint64_t first = 1; first <= count; first += kPiece) {
    uint64_t records = std::min(kPiece, count - first + 1);
    piece.resize(records * length);
    if (!in.read(piece.data(), static_cast<std::streamsize>(piece.size()))) {
      error = "cannot read " + masterPath;
      return false;
    }
    for (uint64_t k = 0; k < records; ++k) {
      const char* record = piece.data() + k * length;
      if (!isTimeEntry(record, length)) continue;
      unsigned char key[kSortKeyLength];
      char* to = reinterpret_cast<char*>(key);
      for (const rec::Field* f : kKeyFields) {
        copyField(record, length, *f, to);
        to += f->width;
      }
      Keyed e{0, 0, static_cast<uint32_t>(first + k)};
      for (int i = 0; i < 8; ++i) e.head = e.head << 8 | key[i];
      for (int i = 8; i < kSortKeyLength; ++i) e.tail = e.tail << 8 | key[i];
      entries.push_back(e);
    }
  }
  return true;
}

}  // namespace

bool writeSortFile(const std::string& masterPath, int recordLength, const std::string& sortPath,
                   std::string& error) {
  std::vector<Keyed> entries;
  uint64_t count = 0;
  if (!readEntries(masterPath, recordLength, entries, count, error)) return false;
  std::sort(entries.begin(), entries.end());
  bool wide = sortfile::isWide(count);
  int width = wide ? 4 : 2;
  std::string bytes = wide ? sortfile::wideHeader(kSortKeyLength) : std::string();
  bytes.reserve(bytes.size() + entries.size() * static_cast<size_t>(kSortKeyLength + width));
  char key[kSortKeyLength];
  for (const Keyed& e : entries) {
    e.keyBytes(key);
    sortfile::appendEntry(bytes, e.recordNumber, std::string_view(key, sizeof key), kSortKeyLength,
                          width);
  }
  if (!sortfile::writeBytes(sortPath, bytes)) {
    deleteFile(sortPath + ".tmp");
    error = "cannot write " + sortPath;
    return false;
  }
  return true;
}

}  // namespace koral::monstart
