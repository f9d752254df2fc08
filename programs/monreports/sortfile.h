// The sort-key file ("SORTKEY." + company code): the billing master's record numbers in
// report order, each followed by its sort key. Two forms, told apart by the first record:
//
//   narrow (billing master of at most 65,535 records): records of keyLength + 2 bytes,
//     a 16-bit little-endian record number, then the key. No header.
//   wide (any size): records of keyLength + 4 bytes. Record 1 is a header: bytes 0-1
//     zero, bytes 2-3 the number 4 (16-bit little-endian), the rest 0xFF. Then the
//     entries: a 32-bit little-endian record number, then the key.
//
// In both forms a record number 0 ends the list. A narrow file cannot begin with a zero
// record number unless its list is empty, so an empty narrow list is written as no
// bytes at all and the wide header is never mistaken for one. Writers use the narrow form
// when the master has at most 65,535 records and the wide form otherwise; readers take
// either. Header-only so that the program that makes the file can include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace koral::sortfile {

inline constexpr uint32_t kNarrowLimit = 65535;

struct Format {
  int numberWidth = 2;   // 2 or 4
  int recordLength = 0;  // keyLength + numberWidth
  int firstEntry = 1;    // file record of list position 1 (2 behind the wide header)
};

// The header record of the wide form for a key length.
inline std::string wideHeader(int keyLength) {
  std::string header(static_cast<size_t>(keyLength) + 4, static_cast<char>(0xFF));
  header[0] = 0;
  header[1] = 0;
  header[2] = 4;
  header[3] = 0;
  return header;
}

// The form of a sort file from its first bytes (empty when the file is empty or missing).
inline Format formatOf(const std::string& firstBytes, int keyLength) {
  Format f;
  std::string header = wideHeader(keyLength);
  if (firstBytes.size() >= header.size() && firstBytes.compare(0, header.size(), header) == 0) {
    f.numberWidth = 4;
    f.firstEntry = 2;
  }
  f.recordLength = keyLength + f.numberWidth;
  return f;
}

inline uint32_t decodeNumber(const std::string& bytes, int width) {
  uint32_t n = 0;
  for (int i = width - 1; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(bytes[i]);
  return n;
}

struct Entry {
  uint32_t recordNumber = 0;  // from 1
  std::string key;            // cut or padded with blanks to the key length
};

// Whether a master of that many records takes the wide form.
inline bool isWide(uint64_t masterRecordCount) { return masterRecordCount > kNarrowLimit; }

// One entry: the record number in `width` bytes, then the key cut or padded with blanks to
// the key length.
inline void appendEntry(std::string& bytes, uint32_t recordNumber, std::string_view key,
                        int keyLength, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((recordNumber >> (8 * i)) & 0xFF);
  size_t length = static_cast<size_t>(keyLength);
  std::string_view cut = key.substr(0, length);
  bytes.append(cut);
  bytes.append(length - cut.size(), ' ');
}

// The whole file's bytes for entries already in report order, in the form the master's
// record count asks for.
inline std::string encode(const std::vector<Entry>& entries, int keyLength,
                          uint64_t masterRecordCount) {
  bool wide = isWide(masterRecordCount);
  int width = wide ? 4 : 2;
  std::string bytes = wide ? wideHeader(keyLength) : std::string();
  bytes.reserve(bytes.size() + entries.size() * static_cast<size_t>(keyLength + width));
  for (const Entry& e : entries) appendEntry(bytes, e.recordNumber, e.key, keyLength, width);
  return bytes;
}

// Writes the file's bytes (temporary name, then renamed over the target); false on failure.
inline bool writeBytes(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

inline bool write(const std::string& path, const std::vector<Entry>& entries, int keyLength,
                  uint64_t masterRecordCount) {
  return writeBytes(path, encode(entries, keyLength, masterRecordCount));
}

}  // namespace koral::sortfile
