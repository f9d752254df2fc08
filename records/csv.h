// Records as CSV rows and raw lines, for loading and dumping data files: a header row of the
// layout's field names, one row per record; or one record per line, exactly its bytes.
// CSV is comma separated; a field may be double-quoted, with "" for a quote inside, and then
// keeps every character (blanks, commas, line ends); blanks around an unquoted field are
// dropped. Lines end in LF or CR LF.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "records/registry.h"

namespace koral::rec {

// The column names of a file: its fields in order. For a file with record kinds: the common
// fields, then every body field name of the kinds in first-occurrence order (ending in body).
// A fixed line end (CR LF) is not a column.
std::vector<std::string> csvHeader(const FileLayout& file);
// The values of one record in the columns of csvHeader, trailing blanks trimmed; a column
// that this record's kind does not have is empty.
std::vector<std::string> csvRow(const FileLayout& file, const std::string& record);
// One CSV line (without its line end); values with commas, quotes, line ends or blanks at
// either end are quoted.
std::string csvJoin(const std::vector<std::string>& values);

// Checks a header row: every name a column of the file, none twice.
bool checkCsvHeader(const FileLayout& file, const std::vector<std::string>& names,
                    std::string& error);
// Builds a record from a row: starts all blank, puts each named value into its field in the
// form the field's kind asks (records/field_text.h: text left-justified, numbers with leading
// zeros, amounts with two decimals right-justified). Errors (false, record unchanged): wrong
// number of values, a name that is not a column, a value longer than its field or not of its
// kind, a control character, a date that is not one, a non-empty value for a field that the
// row's kind (chosen by its recordType value) does not have.
bool recordFromCsv(const FileLayout& file, const std::vector<std::string>& names,
                   const std::vector<std::string>& values, std::string& record, std::string& error);

// Reads CSV rows from a stream, quoted line ends included.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}
  // The next row into values; false at the end of the input or on a malformed row (then
  // error() says why).
  bool next(std::vector<std::string>& values);
  // The line number (from 1) where the row last read starts.
  int line() const { return rowLine_; }
  const std::string& error() const { return error_; }

 private:
  std::istream& in_;
  int nextLine_ = 1;
  int rowLine_ = 0;
  std::string error_;
};

// Parses one CSV text (a whole row) into values.
bool splitCsv(std::string_view text, std::vector<std::string>& values, std::string& error);

// The raw line of a record: its bytes without the fixed line end.
std::string rawLine(const FileLayout& file, const std::string& record);
// A record from a raw line (without its line end): a shorter line is padded with blanks, the
// fixed line end is added; a longer line is an error.
bool rawLineToRecord(const FileLayout& file, std::string_view line, std::string& record,
                     std::string& error);

}  // namespace koral::rec
