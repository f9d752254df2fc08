// Raw and CSV forms of records.
#include "tools/koral/record_text.h"

#include <sstream>

#include "records/csv.h"

namespace koral::tool {

namespace {

// Converts records to and from raw lines or CSV, with the field rules left to the record layout.
// Parsing stops at the first bad line and reports its number through lineError. Each accepted
// record is stored together with its input line, so the two vectors stay parallel and a later
// insert error can still name the line.
std::string lineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

bool parseRaw(const DataFile& file, const std::string& text, ParsedRecords& out,
              std::string& error) {
  std::vector<std::string> lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string r, what;
    if (!rec::rawLineToRecord(*file.layout, lines[i], r, what)) {
      error = lineError(static_cast<int>(i + 1), what);
      return false;
    }
    out.records.push_back(std::move(r));
    out.lines.push_back(static_cast<int>(i + 1));
  }
  return true;
}

// A blank line may arrive as no values or as one empty value. A row of just a comma has two
// values, so it is not skipped.
bool emptyRow(const std::vector<std::string>& values) {
  return values.empty() || (values.size() == 1 && values[0].empty());
}

bool parseCsv(const DataFile& file, const std::string& text, ParsedRecords& out,
              std::string& error) {
  std::istringstream in(text);
  rec::CsvReader reader(in);
  std::vector<std::string> names, values;
  std::string what;
  // Input without even a header is accepted as zero records, unless the reader stopped on an
  // error.
  if (!reader.next(names)) {
    if (!reader.error().empty()) error = lineError(reader.line(), reader.error());
    return reader.error().empty();
  }
  if (!rec::checkCsvHeader(*file.layout, names, what)) {
    error = lineError(reader.line(), what);
    return false;
  }
  while (reader.next(values)) {
    if (emptyRow(values)) continue;
    std::string r;
    if (!rec::recordFromCsv(*file.layout, names, values, r, what)) {
      error = lineError(reader.line(), what);
      return false;
    }
    out.records.push_back(std::move(r));
    out.lines.push_back(reader.line());
  }
  // The loop ends the same way at the end of the input and on malformed CSV; only this test tells
  // them apart.
  if (!reader.error().empty()) {
    error = lineError(reader.line(), reader.error());
    return false;
  }
  return true;
}

}  // namespace

// Appends to out without clearing it, and on failure the records before the bad line remain there,
// so pass a fresh object and use it only after true.
bool parseRecords(const DataFile& file, const std::string& text, bool raw, ParsedRecords& out,
                  std::string& error) {
  return raw ? parseRaw(file, text, out, error) : parseCsv(file, text, out, error);
}

std::string formatRecords(const DataFile& file, const std::vector<std::string>& records, bool raw) {
  std::string out;
  if (raw) {
    for (const auto& r : records) out += rec::rawLine(*file.layout, r) + '\n';
    return out;
  }
  // The header is written even when there are no records, whereas the raw form is then empty.
  out += rec::csvJoin(rec::csvHeader(*file.layout)) + "\n";
  for (const auto& r : records) out += rec::csvJoin(rec::csvRow(*file.layout, r)) + "\n";
  return out;
}

}  // namespace koral::tool
