// Invoice format files: decoding items (XOR with the item length, then runs of
// CHR$(252) c k), the check value, the values the billing build uses, and the writer.
#include "common/invoiceformat.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/fileservices.h"
#include "common/numbers.h"
#include "common/screen.h"
#include "runtime/console.h"

namespace koral {
namespace {

constexpr unsigned char kRun = 252;
constexpr int kItemsUsed = 228;
// Item numbers count from 1, so f.items is indexed with one less.
constexpr int kSecondColumnItem = 141;
constexpr int kSortOrderItem = 168;
constexpr int kFirstSectionItem = 169;
constexpr int kItemsPerSection = 10;

// Undoes the run-length encoding; false when a run is cut short.
bool expandRuns(std::string_view coded, std::string& text) {
  text.clear();
  for (size_t i = 0; i < coded.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(coded[i]);
    if (b != kRun) {
      text += coded[i];
      continue;
    }
    if (i + 1 >= coded.size()) return false;
    // A doubled 252 stands for one literal 252, so it is tested before the three-byte form.
    if (static_cast<unsigned char>(coded[i + 1]) == kRun) {
      text += coded[++i];
      continue;
    }
    if (i + 2 >= coded.size()) return false;
    // 252, "-", 5 appends five hyphens. The step of 2 passes over the character and the count, and
    // the loop's own step over the 252.
    text.append(static_cast<unsigned char>(coded[i + 2]), coded[i + 1]);
    i += 2;
  }
  return true;
}

// Takes at most one quote from each end, and either may be missing. The second empty test matters
// for a lone quote, which the first step has already removed.
std::string withoutQuotes(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

// Anything not above 0, or from a million up, counts as an empty slot, which also keeps the
// conversion to int in range. Fractions are cut off.
int slotValue(const std::string& text) {
  double v = val(text);
  return v > 0 && v < 1e6 ? static_cast<int>(v) : 0;
}

void readSections(InvoiceFormat& f) {
  for (int s = 0; s < 6; ++s) {
    // For s = 0 base is 169 and item(1) is number 170; for s = 5 base is 219 and item(9) is number
    // 228, the last that kItemsUsed guarantees. Items 1 to 6 are the range pairs, 7 to 9 the
    // singles.
    int base = kFirstSectionItem + s * kItemsPerSection;  // base: the unused item
    auto item = [&](int k) { return withoutQuotes(f.items[base + k - 1]); };
    for (int r = 0; r < 3; ++r) {
      int first = slotValue(item(1 + 2 * r));
      int last = slotValue(item(2 + 2 * r));
      // A range with one end missing is left as an empty slot.
      if (first > 0 && last > 0) f.sections[s].ranges[r] = {first, last};
    }
    for (int k = 0; k < 3; ++k) f.sections[s].singles[k] = slotValue(withoutQuotes(item(7 + k)));
  }
}

bool plainAscii(const std::string& name) {
  for (unsigned char c : name)
    if (c < 32 || c > 126) return false;
  return true;
}

}  // namespace

bool FormatReading::warn() const {
  return outcome == Outcome::kDamaged && (fileName.empty() || fileName[0] != '$');
}

std::string trimmedFormatName(std::string_view name) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = name.find_last_not_of(' ');
  return std::string(name.substr(first, last - first + 1));
}

std::string invoiceFormatPath(const std::string& dataPath, std::string_view name) {
  std::string trimmed = trimmedFormatName(name);
  if (trimmed.empty() || !plainAscii(trimmed) || !isPlainFileName(trimmed)) return {};
  return dataPath + "IFF/" + trimmed + ".IFF";
}

bool parseInvoiceFormat(std::string_view bytes, InvoiceFormat& format) {
  format = InvoiceFormat{};
  if (bytes.size() < 3) return false;
  size_t body = bytes.size() - 2;
  if (invoiceFormatCheck(bytes.substr(0, body)) != bytes.substr(body)) return false;
  // Filled apart and moved to the caller at the end, so a file found damaged halfway leaves plain
  // defaults.
  InvoiceFormat f;
  for (size_t at = 0; at < body;) {
    unsigned char n = static_cast<unsigned char>(bytes[at++]);
    // An item may not reach into the two check bytes. A length of 0 is allowed and gives an empty
    // item.
    if (at + n > body) return false;
    std::string coded(bytes.substr(at, n));
    at += n;
    // XOR with the same n undoes itself. n is the length of the coded text, so this comes before
    // the runs are expanded.
    for (char& c : coded) c = static_cast<char>(c ^ n);
    std::string text;
    if (!expandRuns(coded, text)) return false;
    f.items.push_back(std::move(text));
  }
  if (f.items.size() < kItemsUsed) return false;
  f.usable = true;
  f.secondColumn = withoutQuotes(f.items[kSecondColumnItem - 1]) == "-1";
  std::string order = withoutQuotes(f.items[kSortOrderItem - 1]);
  // The place in "AND" gives the order: A is 1, N is 2, D is 3, other text 0. An empty item also
  // gives 1.
  size_t at = std::string_view("AND").find(order);
  f.sortOrder = order.empty() ? 1 : at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  readSections(f);
  format = std::move(f);
  return true;
}

FormatReading readInvoiceFormat(const std::string& dataPath, std::string_view name) {
  FormatReading r;
  std::string trimmed = trimmedFormatName(name);
  if (trimmed.empty()) return r;
  r.fileName = trimmed + ".IFF";
  std::string path = invoiceFormatPath(dataPath, trimmed);
  // The name is not blank here, so an empty path can only mean a refused name.
  if (path.empty()) {
    r.outcome = FormatReading::Outcome::kRefused;
    return r;
  }
  std::ifstream in;
  // A directory of that name fails the test and so counts as missing, as does a file that cannot
  // be opened.
  if (fileExists(path) == 0) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    r.outcome = FormatReading::Outcome::kMissing;
    return r;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  r.outcome = parseInvoiceFormat(bytes, r.format) ? FormatReading::Outcome::kRead
                                                  : FormatReading::Outcome::kDamaged;
  return r;
}

void warnBadInvoiceFormat(const std::string& fileName) {
  rt::Console& con = rt::Console::get();
  for (int i = 0; i < 4; ++i) con.beep();
  con.locate(12, 1);
  con.print("Bad " + fileName + " file! CALL! Invoices still printed. Press a key.");
  waitKey();
}

InvoiceFormat loadInvoiceFormat(const std::string& dataPath, std::string_view name) {
  FormatReading r = readInvoiceFormat(dataPath, name);
  if (r.warn()) warnBadInvoiceFormat(r.fileName);
  // A damaged file still returns a format, with usable false and the default values, so the caller
  // can go on after the warning.
  return r.format;
}

char printCode(const InvoiceFormat& format, int lineNumber) {
  if (lineNumber == 0) return '0';
  char code = static_cast<char>(254);
  for (int s = 0; s < 6; ++s) {
    const InvoiceFormat::Section& sec = format.sections[s];
    bool in = false;
    for (const auto& [first, last] : sec.ranges)
      if (first > 0 && first <= lineNumber && lineNumber <= last) in = true;
    for (int single : sec.singles)
      if (single > 0 && single == lineNumber) in = true;
    if (in) code = static_cast<char>('1' + s);
  }
  return code;
}

std::string sortKey(const InvoiceFormat& format, std::string_view categoryName,
                    std::string_view categoryCode, std::string_view yymmdd) {
  std::string key;
  switch (format.sortOrder) {
    case 1:
      key = std::string(categoryName.substr(0, 7));
      break;
    case 2:
      key = "    " + std::string(categoryCode);
      break;
    case 3:
      key = " " + std::string(yymmdd);
      break;
    default:
      break;
  }
  // Pads and cuts alike: code "12" becomes four blanks, "12" and one more blank, and a code longer
  // than three characters loses its end.
  key.resize(7, ' ');
  return key;
}

std::string encodeInvoiceFormatItem(std::string_view text) {
  std::string coded;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i] && run < 255) ++run;
    // Each 252 is doubled singly, even in a row, because 252 252 is never read as the start of a
    // run.
    if (c == kRun) {
      coded += "\xFC\xFC";
      ++i;
    } else if (run >= 4) {
      // A coded run takes three bytes, so it pays only from four equal characters up. The count is
      // one byte, so 300 blanks become runs of 255 and 45.
      coded += static_cast<char>(kRun);
      coded += text[i];
      coded += static_cast<char>(run);
      i += run;
    } else {
      coded += text[i];
      ++i;
    }
  }
  // The limit is on the coded text, whose length must fit one byte: 1000 blanks pass, as four runs
  // of three bytes.
  if (coded.size() > 255) throw std::invalid_argument("invoice format item too long");
  auto n = static_cast<unsigned char>(coded.size());
  for (char& b : coded) b = static_cast<char>(b ^ n);
  return static_cast<char>(n) + coded;
}

std::string encodeInvoiceFormat(const std::vector<std::string>& items) {
  std::string bytes;
  for (const std::string& item : items) bytes += encodeInvoiceFormatItem(item);
  // The sum covers the stored bytes, length bytes included, just as parseInvoiceFormat checks
  // them.
  return bytes + invoiceFormatCheck(bytes);
}

std::string invoiceFormatCheck(std::string_view bytes) {
  unsigned sum = 0;
  // Kept to 16 bits, low byte first: bytes 200 and 100 sum to 300, stored as 44 and 1.
  for (unsigned char b : bytes) sum = (sum + b) & 0xFFFF;
  return {static_cast<char>(sum & 0xFF), static_cast<char>(sum >> 8)};
}

}  // namespace koral
