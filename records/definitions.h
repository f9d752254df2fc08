// The index definitions that a new data directory's KOIDX holds: for every keyed file the
// programs and the stand-ins use, its record length, whether keys may repeat, and its keys
// as (position from 1, length) segments; and the KOIDX record text of one definition.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace koral::rec {

struct IndexDefinition {
  std::string fileName;
  int recordLength;
  bool duplicates;  // definedFlag "Y": every key allows duplicates
  std::vector<std::vector<std::pair<int, int>>> keys;
};

const std::vector<IndexDefinition>& indexDefinitions();
// The definition of a file by name, or nullptr.
const IndexDefinition* findIndexDefinition(const std::string& fileName);
// The 379-byte KOIDX record: name, length, flag, then per key its segment count and
// (position, length) pairs as 4-character numbers, a 0 after the last key, the rest blank.
std::string koidxRecord(const IndexDefinition& d);

}  // namespace koral::rec
