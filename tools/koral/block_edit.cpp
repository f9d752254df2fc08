// Command-line changes to the common block.
#include "tools/koral/block_edit.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace koral::tool {

namespace {

// The longest environment record the tool writes into.
constexpr int kMaxEnvPosition = 4096;

using TextField = std::string CommonBlock::*;
using IntField = int16_t CommonBlock::*;

// Pairs the name typed on the command line with a pointer to the member, so setBlockField() can
// assign without a branch for each field. A field is settable once it has a row here or in the
// integer table.
const std::pair<const char*, TextField> kTextFields[] = {
    {"chainStep", &CommonBlock::chainStep},
    {"runTitle", &CommonBlock::runTitle},
    {"runProgram", &CommonBlock::runProgram},
    {"nextProgram", &CommonBlock::nextProgram},
    {"runOptions", &CommonBlock::runOptions},
    {"reserved7", &CommonBlock::reserved7},
    {"printerErrorText", &CommonBlock::printerErrorText},
    {"dataPath", &CommonBlock::dataPath},
    {"workFileName", &CommonBlock::workFileName},
    {"sortFileName", &CommonBlock::sortFileName},
    {"environmentString", &CommonBlock::environmentString},
    {"menuProgram", &CommonBlock::menuProgram},
    {"printerFormFeed", &CommonBlock::printerFormFeed},
    {"printerCompressed", &CommonBlock::printerCompressed},
    {"printerNormal", &CommonBlock::printerNormal},
    {"runStatus", &CommonBlock::runStatus},
};

// Members here must be int16_t, which is the range setBlockField() checks against.
const std::pair<const char*, IntField> kIntFields[] = {
    {"reserved3", &CommonBlock::reserved3},
    {"pbInstalled", &CommonBlock::pbInstalled},
    {"profitPostInstalled", &CommonBlock::profitPostInstalled},
    {"glInstalled", &CommonBlock::glInstalled},
    {"arInstalled", &CommonBlock::arInstalled},
    {"reserved16", &CommonBlock::reserved16},
    {"apInstalled", &CommonBlock::apInstalled},
    {"timeInstalled", &CommonBlock::timeInstalled},
    {"reserved20", &CommonBlock::reserved20},
    {"reserved21", &CommonBlock::reserved21},
    {"workRecordLength", &CommonBlock::workRecordLength},
    {"reserved25", &CommonBlock::reserved25},
    {"sortKeyLength", &CommonBlock::sortKeyLength},
    {"colourTitleFg", &CommonBlock::colourTitleFg},
    {"colourTitleBg", &CommonBlock::colourTitleBg},
    {"colourTextFg", &CommonBlock::colourTextFg},
    {"colourTextBg", &CommonBlock::colourTextBg},
    {"colourBarFg", &CommonBlock::colourBarFg},
    {"colourBarBg", &CommonBlock::colourBarBg},
};

// Cuts at the first equals sign, so the value may contain more of them: "runTitle=A=B" gives
// "A=B". An empty name is refused, but an empty value is accepted and clears a text field.
bool split(const std::string& assignment, std::string& name, std::string& value,
           std::string& error) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "expected NAME=VALUE, got \"" + assignment + "\"";
    return false;
  }
  name = assignment.substr(0, eq);
  value = assignment.substr(eq + 1);
  return true;
}

// The whole text must be a number: "12x", " 5" and "+5" all fail, as does a value too large for
// long. On a range failure out already holds the parsed number, so callers use it only after true.
bool toInt(const std::string& text, long low, long high, long& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty() && out >= low && out <= high;
}

bool position(const std::string& text, int& pos, std::string& error) {
  long v = 0;
  if (!toInt(text, 1, kMaxEnvPosition, v)) {
    error = "environment position must be 1 to " + std::to_string(kMaxEnvPosition) + ": " + text;
    return false;
  }
  pos = static_cast<int>(v);
  return true;
}

}  // namespace

// Looks through the text table first, then the integers; names must match exactly, including case.
// The block is unchanged when false is returned.
bool setBlockField(CommonBlock& block, const std::string& assignment, std::string& error) {
  std::string name, value;
  if (!split(assignment, name, value, error)) return false;
  for (const auto& [n, field] : kTextFields) {
    if (name == n) {
      block.*field = value;
      return true;
    }
  }
  for (const auto& [n, field] : kIntFields) {
    if (name == n) {
      long v = 0;
      // Checked before the narrowing below, which would otherwise turn 40000 into -25536.
      if (!toInt(value, INT16_MIN, INT16_MAX, v)) {
        error = name + " takes a 16-bit integer, not \"" + value + "\"";
        return false;
      }
      block.*field = static_cast<int16_t>(v);
      return true;
    }
  }
  error = "no common block field named " + name;
  return false;
}

// Position and code are both checked before the block is touched. For example, "12=65" puts code
// 65 at position 12.
bool setEnvCode(CommonBlock& block, const std::string& assignment, std::string& error) {
  std::string pos, code;
  int p = 0;
  long c = 0;
  if (!split(assignment, pos, code, error) || !position(pos, p, error)) return false;
  if (!toInt(code, 0, 255, c)) {
    error = "character code must be 0 to 255: " + code;
    return false;
  }
  block.setEnvCode(p, static_cast<int>(c));
  return true;
}

bool setEnvText(CommonBlock& block, const std::string& assignment, std::string& error) {
  std::string pos, text;
  int p = 0;
  if (!split(assignment, pos, text, error) || !position(pos, p, error)) return false;
  // Tests the last position written: "4095=AB" ends at 4096 and passes, "4096=AB" does not.
  // Testing before the loop means a text is written whole or not at all. Empty text passes and
  // writes nothing.
  if (p + static_cast<int>(text.size()) - 1 > kMaxEnvPosition) {
    error = "environment text reaches beyond position " + std::to_string(kMaxEnvPosition);
    return false;
  }
  // The cast to unsigned char keeps bytes above 127 as codes 128 to 255 where plain char is
  // signed.
  for (size_t i = 0; i < text.size(); ++i)
    block.setEnvCode(p + static_cast<int>(i), static_cast<unsigned char>(text[i]));
  return true;
}

}  // namespace koral::tool
