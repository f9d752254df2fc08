// The key script of unattended runs: printable characters, {NAME} for named keys, a
// leading "!" for a key pressed while the program is busy and a leading "~" for a key
// typed ahead, which a discard of waiting keys throws away.
#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/console.h"

namespace koral::rt {

namespace {

// Translates between key script text and lists of ScriptKey, in both directions through one table
// of names. A key is a byte string: one character for ordinary keys, or NUL and a code for
// extended ones. The parser takes an optional timing mark, then a braced name or a bare character,
// and stops at the first error. The formatter puts braces around the characters that the parser
// would otherwise read as syntax.
struct NamedKey {
  const char* name;
  Key key;
};

Key extended(int code) { return Key{'\0', static_cast<char>(code)}; }

const std::vector<NamedKey>& namedKeys() {
  static const std::vector<NamedKey> table = [] {
    std::vector<NamedKey> keys = {
        {"ENTER", "\r"},        {"ESC", "\x1b"},        {"TAB", "\t"},
        {"BKSP", "\b"},         {"SPACE", " "},         {"UP", extended(72)},
        {"DOWN", extended(80)}, {"LEFT", extended(75)}, {"RIGHT", extended(77)},
        {"PGUP", extended(73)}, {"PGDN", extended(81)}, {"HOME", extended(71)},
        {"END", extended(79)},  {"INS", extended(82)},  {"DEL", extended(83)},
    };
    static const char* const fn[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    // Codes run on from 59 for F1 to 68 for F10.
    for (int n = 1; n <= 10; ++n) keys.push_back({fn[n - 1], extended(58 + n)});
    return keys;
  }();
  return table;
}

bool printable(char c) { return c >= 32 && c < 127; }

// The key a {NAME} stands for; empty when the name is unknown.
Key namedKey(std::string_view name) {
  // A single character names itself, with its case kept, so {!}, {~} and {{} give keys that have a
  // special meaning when bare.
  if (name.size() == 1 && printable(name[0])) return Key(name);
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (const auto& named : namedKeys()) {
    if (upper == named.name) return named.key;
  }
  return {};
}

std::string describe(char c) {
  if (printable(c)) return std::string("\"") + c + "\"";
  // The cast keeps bytes above 127 positive where char is signed: 0xe9 reads as 233, not -23.
  return "code " + std::to_string(static_cast<unsigned char>(c));
}

}  // namespace

// On failure keys still holds those parsed before the error; positions in messages count from 1.
bool parseKeyScript(std::string_view script, std::vector<ScriptKey>& keys, std::string& error) {
  keys.clear();
  size_t i = 0;
  while (i < script.size()) {
    size_t start = i;
    char c = script[i];
    // Line breaks only lay out the script; the Enter key has to be written {ENTER}.
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    ScriptKey key;
    if (c == '!' || c == '~') {
      key.timing = c == '!' ? KeyTiming::kWhileBusy : KeyTiming::kTypedAhead;
      ++i;
      // A mark needs its key directly after it, so "!!" and "!~x" fail, while "!{!}" is the
      // exclamation mark pressed while busy.
      if (i >= script.size() || script[i] == '\n' || script[i] == '\r' || script[i] == '!' ||
          script[i] == '~') {
        error = std::string("\"") + c + "\" at position " + std::to_string(start + 1) +
                " must be followed by a key (write {" + c + "} for the key \"" + c + "\")";
        return false;
      }
      c = script[i];
    }
    if (c == '{') {
      // The search skips the first character of the name so that {}} names the closing brace. It
      // also makes "{}" count as unclosed, since nothing follows its brace.
      size_t close = script.find('}', i + 2);
      if (close == std::string_view::npos) {
        error = "unclosed \"{\" at position " + std::to_string(i + 1);
        return false;
      }
      std::string_view name = script.substr(i + 1, close - i - 1);
      key.key = namedKey(name);
      if (key.key.empty()) {
        error = "unknown key {" + std::string(name) + "} at position " + std::to_string(i + 1);
        return false;
      }
      i = close + 1;
    } else if (printable(c)) {
      key.key = Key(1, c);
      ++i;
    } else {
      error = "character " + describe(c) + " at position " + std::to_string(i + 1) +
              " is not a key (write named keys as {ENTER}, {ESC}, ...)";
      return false;
    }
    keys.push_back(std::move(key));
  }
  return true;
}

std::string formatKeyScript(const std::vector<ScriptKey>& keys) {
  std::string script;
  for (const auto& key : keys) {
    if (key.timing == KeyTiming::kWhileBusy) script += '!';
    if (key.timing == KeyTiming::kTypedAhead) script += '~';
    if (key.key.size() == 1 && printable(key.key[0])) {
      // A closing brace needs no escape, as the parser accepts it bare.
      bool mark = key.key[0] == '{' || key.key[0] == '!' || key.key[0] == '~';
      script += mark ? "{" + key.key + "}" : key.key;
      continue;
    }
    // Reached by extended keys and control characters such as "\r". A space is printable and was
    // already written as itself, not as {SPACE}.
    auto named = std::find_if(namedKeys().begin(), namedKeys().end(),
                              [&](const NamedKey& n) { return n.key == key.key; });
    // Only keys that came from a script are ever formatted, so every key has a name.
    if (named != namedKeys().end()) script += std::string("{") + named->name + "}";
  }
  return script;
}

}  // namespace koral::rt
