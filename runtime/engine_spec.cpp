// Decoding and encoding of keyed-file create blocks.
#include "runtime/engine_spec.h"

#include <algorithm>
#include <cstring>

namespace koral::rt {
namespace {

// Converts a raw create block to a FileSpec and back, and takes key bytes out of records by the
// segments found there. decode checks the markers, record length and duplicates flag first, then
// hands one offset from key to key through decodeKey, which moves it past each key it accepts.
// encodeSpec writes the same layout in the same order. Segment positions count from 1, so code
// that reads a record subtracts 1.
int le16(const CreateSpec& spec, size_t offset) { return spec[offset] | spec[offset + 1] << 8; }

void putLe16(CreateSpec& spec, size_t offset, int value) {
  spec[offset] = static_cast<uint8_t>(value & 0xff);
  spec[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

std::string segmentText(size_t key, size_t segment, const KeySegment& s) {
  return "key " + std::to_string(key) + " segment " + std::to_string(segment + 1) + " (" +
         std::to_string(s.position) + ", " + std::to_string(s.length) + ")";
}

// Reads the key at offset; false with error when it does not fit.
bool decodeKey(const CreateSpec& spec, size_t& offset, const FileSpec& file, KeyDefinition& key,
               std::string& error) {
  size_t count = spec[offset];
  size_t number = file.keys.size();
  // A key takes one count byte and three bytes per segment: at offset 54 with two segments it ends
  // before 61. Testing this first keeps the loop's reads inside the key area.
  if (offset + 1 + 3 * count > engine::kSpecKeysEnd) {
    error = "key " + std::to_string(number) + " runs past the key area";
    return false;
  }
  ++offset;
  for (size_t i = 0; i < count; ++i, offset += 3) {
    KeySegment s{le16(spec, offset), spec[offset + 2]};
    // In a 32-byte record, segment (30, 3) ends on byte 32 and fits, while (31, 3) would end on
    // byte 33 and is refused.
    if (s.position < 1 || s.length < 1 || s.position + s.length - 1 > file.recordLength) {
      error = segmentText(number, i, s) + " lies outside the record of " +
              std::to_string(file.recordLength) + " bytes";
      return false;
    }
    key.segments.push_back(s);
  }
  if (key.length() > engine::kMaxKeyLength) {
    error = "key " + std::to_string(number) + " is longer than " +
            std::to_string(engine::kMaxKeyLength) + " bytes";
    return false;
  }
  return true;
}

}  // namespace

int KeyDefinition::length() const {
  int total = 0;
  for (const KeySegment& s : segments) total += s.length;
  return total;
}

bool FileSpec::decode(const CreateSpec& spec, FileSpec& out, std::string& error) {
  using namespace engine;
  if (spec[kSpecMarker1] != 176 || spec[kSpecMarker1 + 1] != 1 || spec[kSpecMarker2] != 2 ||
      spec[kSpecMarker2 + 1] != 253) {
    error = "create block lacks its marker bytes";
    return false;
  }
  // Filled apart from out, which therefore keeps its old value when a later check fails.
  FileSpec file;
  file.recordLength = le16(spec, kSpecRecordLength);
  if (file.recordLength <= 0) {
    error = "create block gives no record length";
    return false;
  }
  if (spec[kSpecUnique] > 1) {
    error = "create block has an unknown duplicates flag";
    return false;
  }
  file.key0Unique = spec[kSpecUnique] == 1;
  size_t offset = kSpecKeys;
  // A zero count byte ends the list; a completely filled area ends it by offset alone.
  while (offset < kSpecKeysEnd && spec[offset] != 0) {
    KeyDefinition key;
    if (!decodeKey(spec, offset, file, key, error)) return false;
    file.keys.push_back(std::move(key));
  }
  if (file.keys.empty()) {
    error = "create block defines no key";
    return false;
  }
  out = std::move(file);
  return true;
}

CreateSpec encodeSpec(const FileSpec& file) {
  using namespace engine;
  // Starts zeroed, so the byte after the last key written reads as the zero count that stops
  // decode.
  CreateSpec spec{};
  spec[kSpecMarker1] = 176;
  spec[kSpecMarker1 + 1] = 1;
  spec[kSpecMarker2] = 2;
  spec[kSpecMarker2 + 1] = 253;
  putLe16(spec, kSpecRecordLength, file.recordLength);
  spec[kSpecUnique] = file.key0Unique ? 1 : 0;
  int longest = 0;
  size_t offset = kSpecKeys;
  for (const KeyDefinition& key : file.keys) {
    longest = std::max(longest, key.length());
    if (offset + 1 + 3 * key.segments.size() > kSpecKeysEnd) break;
    spec[offset++] = static_cast<uint8_t>(key.segments.size());
    for (const KeySegment& s : key.segments) {
      putLe16(spec, offset, s.position);
      spec[offset + 2] = static_cast<uint8_t>(s.length);
      offset += 3;
    }
  }
  // Keys of 7 and 5 bytes store 8 here.
  putLe16(spec, kSpecLongestKey, longest + 1);
  return spec;
}

namespace engine {

// Segments are taken in definition order, not record order: (5, 3) then (1, 4) on "ABCDEFG"
// appends "EFGABCD".
void appendKeyBytes(const KeyDefinition& key, const char* record, std::string& out) {
  for (const KeySegment& s : key.segments) out.append(record + s.position - 1, s.length);
}

std::vector<KeySegment> joinedSegments(const KeyDefinition& key) {
  std::vector<KeySegment> runs;
  for (const KeySegment& s : key.segments) {
    // Joins only a segment starting right after the previous run: (1, 4), (5, 3) becomes (1, 7),
    // but (5, 3), (1, 4) stays split because joining would reorder the key bytes.
    if (!runs.empty() && runs.back().position + runs.back().length == s.position) {
      runs.back().length += s.length;
    } else {
      runs.push_back(s);
    }
  }
  return runs;
}

void appendRuns(const std::vector<KeySegment>& runs, const char* record, std::string& out) {
  for (const KeySegment& s : runs) out.append(record + s.position - 1, s.length);
}

bool isFreeSlot(const char* record, size_t length) {
  // Comparing the slot with itself shifted by one byte proves all bytes equal to the first, which
  // is NUL. An empty slot counts as free before record[0] is read.
  return length == 0 || (record[0] == 0 && std::memcmp(record, record + 1, length - 1) == 0);
}

}  // namespace engine
}  // namespace koral::rt
