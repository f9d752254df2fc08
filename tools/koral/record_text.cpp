// Raw and CSV forms of records.
#include "tools/koral/record_text.h"

#include "records/csv.h"

namespace koral::tool {

namespace {

std::string lineError(size_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// A raw line is the record without its own CR LF end (when it has one), padded.
bool rawRecord(const DataFile& file, const std::string& line, std::string& record,
               std::string& what) {
  size_t body = static_cast<size_t>(file.lineEnd ? file.length - 2 : file.length);
  if (line.size() > body) {
    what = "line too long: " + std::to_string(line.size()) + " characters, the record holds " +
           std::to_string(body);
    return false;
  }
  record = line;
  record.resize(body, ' ');
  if (file.lineEnd) record += "\r\n";
  return true;
}

}  // namespace

bool parseRecords(const DataFile& file, const std::string& text, bool raw,
                  std::vector<std::string>& records, std::string& error) {
  std::vector<std::string> lines = splitLines(text);
  std::string what;
  if (raw) {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string r;
      if (!rawRecord(file, lines[i], r, what)) {
        error = lineError(i + 1, what);
        return false;
      }
      records.push_back(std::move(r));
    }
    return true;
  }
  if (lines.empty()) return true;
  rec::CsvHeader header;
  if (!rec::parseCsvHeader(*file.layout, lines[0], header, what)) {
    error = lineError(1, what);
    return false;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::string r;
    if (!rec::recordFromCsv(*file.layout, header, lines[i], r, what)) {
      error = lineError(i + 1, what);
      return false;
    }
    if (file.lineEnd) r.replace(r.size() - 2, 2, "\r\n");
    records.push_back(std::move(r));
  }
  return true;
}

std::string formatRecords(const DataFile& file, const std::vector<std::string>& records,
                          bool raw) {
  std::string out;
  if (raw) {
    for (const auto& r : records)
      out += file.lineEnd ? r.substr(0, r.size() - 2) + "\r\n" : r + '\n';
    return out;
  }
  out += rec::csvHeader(*file.layout) + "\n";
  for (const auto& r : records) out += rec::csvRow(*file.layout, r) + "\n";
  return out;
}

}  // namespace koral::tool
