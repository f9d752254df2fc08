// Test helpers of the month-end report scenarios: billing master records built field by
// field, the printed report split into lines, and expected lines joined from their parts.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "records/layout.h"
#include "records/pbmaster.h"

namespace koral::testing {

// A record of `length` blanks with the named fields set.
inline std::string record(const rec::Layout& layout,
                          std::initializer_list<std::pair<const rec::Field&, std::string>> fields) {
  std::string r(static_cast<size_t>(layout.length), ' ');
  for (const auto& [f, v] : fields) rec::set(r, f, v);
  return r;
}

// The printer file as lines, the CR of each CR LF taken off.
inline std::vector<std::string> printedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::string join(std::initializer_list<std::string> parts, const std::string& gap = " ") {
  std::string out;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += gap;
    out += p;
    first = false;
  }
  return out;
}

inline std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
inline std::string padded(const std::string& text, int width) {
  return text + blanks(width - static_cast<int>(text.size()));
}

}  // namespace koral::testing
