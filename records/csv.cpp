// CSV rows and raw lines of records.
#include "records/csv.h"

#include <algorithm>

#include "records/field_text.h"

namespace koral::rec {

namespace {

// The line end is recognised by its offset and width, not by its name; a file without a fixed line
// end matches nothing here.
bool isLineEnd(const FileLayout& file, const Field& f) {
  return file.lineEnd && f.offset == file.lineEnd->offset && f.width == file.lineEnd->width;
}

// Appends without reordering, so the order in which csvHeader makes its calls is the column order.
void addColumns(const FileLayout& file, std::span<const Field> fields,
                std::vector<std::string>& names) {
  for (const Field& f : fields) {
    if (isLineEnd(file, f)) continue;
    if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
  }
}

std::string trimRight(std::string t) {
  // For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole text is erased.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

std::string trimBlanks(std::string_view t) {
  size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(t.substr(b, t.find_last_not_of(' ') - b + 1));
}

bool needsQuotes(const std::string& v) {
  // Must come first: front() and back() below need a non-empty string.
  if (v.empty()) return false;
  // Blanks at either end force quotes because splitCsv would otherwise trim them away on reading.
  return v.find_first_of(",\"\r\n") != std::string::npos || v.front() == ' ' || v.back() == ' ';
}

// Gives the first position of a name, or -1; checkCsvHeader relies on "first" to detect
// duplicates.
int columnOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<std::string> csvHeader(const FileLayout& file) {
  std::vector<std::string> names;
  addColumns(file, file.common->fields, names);
  for (const Variant& v : file.variants) addColumns(file, v.body, names);
  if (file.otherVariant) addColumns(file, file.otherVariant->body, names);
  return names;
}

std::vector<std::string> csvRow(const FileLayout& file, const std::string& record) {
  const Layout& layout = recordLayout(file, record);
  std::vector<std::string> values;
  for (const std::string& name : csvHeader(file)) {
    const Field* f = find(layout, name);
    // Only the right side is trimmed, so the leading blanks of a right-justified number stay in
    // the value and csvJoin then quotes it.
    values.push_back(f ? trimRight(get(record, *f)) : std::string());
  }
  return values;
}

std::string csvJoin(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    const std::string& v = values[i];
    if (!needsQuotes(v)) {
      out += v;
      continue;
    }
    out += '"';
    for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

bool checkCsvHeader(const FileLayout& file, const std::vector<std::string>& names,
                    std::string& error) {
  std::vector<std::string> columns = csvHeader(file);
  for (size_t i = 0; i < names.size(); ++i) {
    if (columnOf(columns, names[i]) < 0) {
      error = "unknown field " + shownValue(names[i]) + " for " + file.name;
      return false;
    }
    // A second occurrence finds the first one's position: for jobNo, jobNo the name at index 1 is
    // found at 0. The names may be a subset of the columns, in any order.
    if (columnOf(names, names[i]) != static_cast<int>(i)) {
      error = "field " + shownValue(names[i]) + " named twice";
      return false;
    }
  }
  return true;
}

bool recordFromCsv(const FileLayout& file, const std::vector<std::string>& names,
                   const std::vector<std::string>& values, std::string& record,
                   std::string& error) {
  if (values.size() != names.size()) {
    error =
        std::to_string(values.size()) + " values for " + std::to_string(names.size()) + " fields";
    return false;
  }
  if (!checkCsvHeader(file, names, error)) return false;
  // The record is built in a local and moved out after the last check, so a refused row leaves the
  // caller's record as it was.
  std::string r(static_cast<size_t>(file.length), ' ');
  const Layout* layout = file.common;
  std::string kind;
  if (file.selector) {
    // The kind is settled before any value is placed, since it decides which fields exist,
    // wherever its column stands in the row. Without that column the kind is the empty text.
    int at = columnOf(names, file.selector->name);
    kind = at < 0 ? std::string() : trimBlanks(values[static_cast<size_t>(at)]);
    layout = variantFor(file, kind)->layout;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const Field* f = find(*layout, names[i]);
    if (!f) {
      // csvRow writes an empty value in each column that the record's kind lacks, so these must
      // pass for a dump to load again.
      if (values[i].empty()) continue;
      error = "field " + names[i] + " is not a field of a record of type \"" + kind + "\"";
      return false;
    }
    std::string text;
    if (!fieldText(*f, values[i], text, error)) return false;
    set(r, *f, text);
  }
  // Runs on the assembled record, because year, month and day are separate fields and can only be
  // judged together.
  if (!checkDates(*layout, r, error)) return false;
  if (file.lineEnd) set(r, *file.lineEnd, file.lineEndText);
  record = std::move(r);
  return true;
}

bool splitCsv(std::string_view text, std::vector<std::string>& values, std::string& error) {
  values.clear();
  size_t i = 0;
  while (true) {
    std::string v;
    // Kept so that an unquoted value can be read again from its first character after the look
    // ahead for a quote.
    size_t start = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) {
          error = "quoted value not closed";
          return false;
        }
        if (text[i] != '"') {
          v += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          // A doubled quote stands for one: i is moved here to the second quote and past it by the
          // loop, so "" inside quotes adds a single character.
          v += '"';
          ++i;
        } else {
          break;
        }
      }
      // Steps over the closing quote and any blanks after it; then only a comma or the end of the
      // text may follow.
      for (++i; i < text.size() && text[i] == ' ';) ++i;
      if (i < text.size() && text[i] != ',') {
        error = "text after a closing quote";
        return false;
      }
    } else {
      i = start;
      while (i < text.size() && text[i] != ',') {
        if (text[i] == '"') {
          error = "quote inside an unquoted value";
          return false;
        }
        ++i;
      }
      v = trimBlanks(text.substr(start, i - start));
    }
    values.push_back(std::move(v));
    // Tested after the push, so a text with a trailing comma goes round once more and gives a last
    // empty value, and an empty text gives one empty value.
    if (i >= text.size()) return true;
    ++i;  // the comma
  }
}

bool CsvReader::next(std::vector<std::string>& values) {
  error_.clear();
  std::string row, line;
  bool started = false;
  rowLine_ = nextLine_;
  while (std::getline(in_, line)) {
    ++nextLine_;
    // Empty lines are skipped only between rows; inside an open quoted value they belong to the
    // value.
    if (!started && (line.empty() || line == "\r")) {
      rowLine_ = nextLine_;
      continue;
    }
    started = true;
    row += line;
    // An even number of quotes so far means that none is open, as a doubled quote adds two. An odd
    // number joins the next line to the row.
    if (std::count(row.begin(), row.end(), '"') % 2 == 0) {
      // Only the CR that ends the row goes; a CR before a line end inside quotes stays in the
      // value.
      if (!row.empty() && row.back() == '\r') row.pop_back();
      return splitCsv(row, values, error_);
    }
    row += '\n';  // a line end inside a quoted value
  }
  // The input ended inside a quoted value. At a normal end the error stays empty, which is how a
  // caller tells the two apart.
  if (started) error_ = "quoted value not closed";
  return false;
}

std::string rawLine(const FileLayout& file, const std::string& record) {
  std::string out = record;
  out.resize(static_cast<size_t>(file.length), ' ');
  // Cuts at the offset of the line end, which relies on it being the last field of the record.
  if (file.lineEnd) out.resize(static_cast<size_t>(file.lineEnd->offset));
  return out;
}

bool rawLineToRecord(const FileLayout& file, std::string_view line, std::string& record,
                     std::string& error) {
  // The limit is the data in front of the line end, not the full record length, so a line can
  // never reach into the line end's bytes.
  size_t data = static_cast<size_t>(file.lineEnd ? file.lineEnd->offset : file.length);
  if (line.size() > data) {
    error = "line of " + std::to_string(line.size()) + " characters is longer than the " +
            std::to_string(data) + " of a " + file.name + " record";
    return false;
  }
  std::string r(line);
  r.resize(static_cast<size_t>(file.length), ' ');
  if (file.lineEnd) set(r, *file.lineEnd, file.lineEndText);
  record = std::move(r);
  return true;
}

}  // namespace koral::rec
