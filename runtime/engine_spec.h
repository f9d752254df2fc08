// Create blocks of keyed files: the 256-byte block drawn once, its encoding,
// and the key bytes a key definition takes from a record.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/keyed_engine.h"

namespace koral::rt {

// Builds the create block of a decoded one (the inverse of FileSpec::decode).
CreateSpec encodeSpec(const FileSpec& spec);

namespace engine {

// Layout of the create block (offsets from 0).
constexpr size_t kSpecLongestKey = 5;     // LE16: longest key length + 1
constexpr size_t kSpecMarker1 = 49;       // bytes 176, 1
constexpr size_t kSpecRecordLength = 51;  // LE16
constexpr size_t kSpecUnique = 53;        // 1: key 0 unique, 0: duplicates everywhere
constexpr size_t kSpecKeys = 54;          // per key: count, then (LE16 position, length)
constexpr size_t kSpecKeysEnd = 250;      // the key area ends at offset 249
constexpr size_t kSpecMarker2 = 253;      // bytes 2, 253

// Index keys hold the key bytes and a 4-byte record number within LMDB's 511 bytes.
constexpr int kMaxKeyLength = 500;

// Appends the key bytes of key (its segments concatenated) taken from record.
void appendKeyBytes(const KeyDefinition& key, const char* record, std::string& out);
// The segments of key with adjacent ones joined (the same key bytes in fewer pieces).
std::vector<KeySegment> joinedSegments(const KeyDefinition& key);
// Appends the key bytes of the joined segments runs taken from record.
void appendRuns(const std::vector<KeySegment>& runs, const char* record, std::string& out);

// True when every byte of the slot is NUL (the slot is free).
bool isFreeSlot(const char* record, size_t length);

}  // namespace engine
}  // namespace koral::rt
