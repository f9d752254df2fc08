// Records to and from the text forms of the tool: raw lines (a record's exact bytes on
// one line, without a fixed CR LF end) and CSV with a header row of field names.
#pragma once

#include <string>
#include <vector>

#include "tools/koral/data_files.h"

namespace koral::tool {

struct ParsedRecords {
  std::vector<std::string> records;
  std::vector<int> lines;  // the input line each record starts on
};

// The records of a text; false with a message naming the bad line.
bool parseRecords(const DataFile& file, const std::string& text, bool raw, ParsedRecords& out,
                  std::string& error);

// The text form of records: raw lines, or a header row and one CSV row per record.
std::string formatRecords(const DataFile& file, const std::vector<std::string>& records, bool raw);

}  // namespace koral::tool
