// Invoice format files (IFF/NAME.IFF in the data directory): reading the values that
// decide a job's invoice detail (sort order, second-amount column, the six print
// sections), the print code and sort key of a line, and writing a format file.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koral {

struct InvoiceFormat {
  struct Section {
    std::array<std::pair<int, int>, 3> ranges{};  // first and last category; 0 = empty slot
    std::array<int, 3> singles{};                 // a single category each; 0 = empty slot
  };
  bool usable = false;  // false: defaults (no format, missing, refused or damaged)
  int sortOrder = 2;    // 1 name, 2 code, 3 date, 0 none (empty sort keys)
  bool secondColumn = false;
  std::array<Section, 6> sections{};
  std::vector<std::string> items;  // every decoded item of the file, quotes kept
};

struct FormatReading {
  enum class Outcome { kNoFormat, kRefused, kMissing, kDamaged, kRead };
  InvoiceFormat format;
  Outcome outcome = Outcome::kNoFormat;
  std::string fileName;  // the trimmed name + ".IFF"
  // A damaged file is reported unless its name starts with "$".
  bool warn() const;
};

// The format name of a job with leading and trailing blanks removed.
std::string trimmedFormatName(std::string_view name);
// dataPath + "IFF/" + name + ".IFF"; empty when the name cannot be a plain file name
// (path separator, "..", a character outside printable ASCII) or is blank.
std::string invoiceFormatPath(const std::string& dataPath, std::string_view name);

// The values of a whole file's bytes; false (and defaults) when it is damaged: shorter
// than three bytes, a wrong check value, an item cut short or fewer than 228 items.
bool parseInvoiceFormat(std::string_view bytes, InvoiceFormat& format);
// Reads the named format; never raises for a missing, refused or damaged file.
FormatReading readInvoiceFormat(const std::string& dataPath, std::string_view name);
// Four beeps, "Bad NAME.IFF file! CALL! ..." on row 12, then waits for a key.
void warnBadInvoiceFormat(const std::string& fileName);
// readInvoiceFormat, with the warning when it is due.
InvoiceFormat loadInvoiceFormat(const std::string& dataPath, std::string_view name);

// Print code of a line of a job with a usable format: '0' for line number 0, else the
// number of the last section containing it, else CHR$(254).
char printCode(const InvoiceFormat& format, int lineNumber);
// The seven-character sort key: order 1 the category name's first seven characters,
// 2 four blanks + the category code, 3 a blank + yymmdd, 0 empty (seven blanks).
std::string sortKey(const InvoiceFormat& format, std::string_view categoryName,
                    std::string_view categoryCode, std::string_view yymmdd);

// One item as stored: length byte n, then the run-length encoded text XOR n. Throws
// std::invalid_argument when the encoded text is longer than 255 bytes.
std::string encodeInvoiceFormatItem(std::string_view text);
// A whole file: the encoded items, then the two-byte check value.
std::string encodeInvoiceFormat(const std::vector<std::string>& items);
// The check value of a file's leading bytes, as two little-endian bytes.
std::string invoiceFormatCheck(std::string_view bytes);

}  // namespace koral
