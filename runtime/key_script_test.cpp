// The key script parser: named keys, typed-ahead marks, errors, and formatting back.
#include <gtest/gtest.h>

#include "runtime/console.h"

namespace koral::rt {
namespace {

// Checks the key script parser and formatter through tables of scripts and a round trip. Accepted
// scripts are compared key by key, in both bytes and timing; rejected ones by a fragment of their
// message. The round trip parses a script, formats the keys, and parses the result again. ext
// builds the two-byte form of extended keys independently of the parser's own table.
Key ext(int code) { return Key{'\0', static_cast<char>(code)}; }

constexpr KeyTiming kBusy = KeyTiming::kWhileBusy, kAhead = KeyTiming::kTypedAhead;

// An expected key given without a timing keeps the default of ScriptKey, which is how the cases
// show that a mark applies to one key only.
struct ParseCase {
  const char* label;
  const char* script;
  std::vector<ScriptKey> keys;
};

TEST(KeyScript, ParsesKeys) {
  const ParseCase cases[] = {
      {"empty", "", {}},
      {"letters", "Yn1", {{"Y"}, {"n"}, {"1"}}},
      {"space is a key", "a b", {{"a"}, {" "}, {"b"}}},
      {"named", "{ENTER}{ESC}{TAB}{BKSP}{SPACE}", {{"\r"}, {"\x1b"}, {"\t"}, {"\b"}, {" "}}},
      {"function keys", "{F1}{F10}", {{ext(59)}, {ext(68)}}},
      {"movement",
       "{PGUP}{PGDN}{HOME}{END}{UP}{DOWN}{LEFT}{RIGHT}",
       {{ext(73)}, {ext(81)}, {ext(71)}, {ext(79)}, {ext(72)}, {ext(80)}, {ext(75)}, {ext(77)}}},
      {"names ignore case", "{enter}{f10}", {{"\r"}, {ext(68)}}},
      {"pressed while busy", "!{ESC}x!y", {{"\x1b", kBusy}, {"x"}, {"y", kBusy}}},
      {"typed ahead", "~{ESC}x~y!z", {{"\x1b", kAhead}, {"x"}, {"y", kAhead}, {"z", kBusy}}},
      {"single characters name themselves", "{{}{!}{}}{~}", {{"{"}, {"!"}, {"}"}, {"~"}}},
      {"closing brace alone", "}", {{"}"}}},
      {"newlines ignored", "Y\n{ENTER}\r\n", {{"Y"}, {"\r"}}},
  };
  for (const auto& c : cases) {
    std::vector<ScriptKey> keys;
    std::string error;
    ASSERT_TRUE(parseKeyScript(c.script, keys, error)) << c.label << ": " << error;
    // The sizes must agree before the loop, which indexes both lists by the parsed count.
    ASSERT_EQ(keys.size(), c.keys.size()) << c.label;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].key, c.keys[i].key) << c.label << " key " << i;
      EXPECT_EQ(keys[i].timing, c.keys[i].timing) << c.label << " key " << i;
    }
  }
}

TEST(KeyScript, RejectsMalformedScripts) {
  struct {
    const char* label;
    std::string script;
    // Matched anywhere in the message, so a case can pin just the position or wording it is about.
    // In "a{F11}" the brace is the second character, hence position 2.
    const char* errorPart;
  } cases[] = {
      {"unknown name", "a{F11}", "unknown key {F11} at position 2"},
      {"unclosed brace", "ab{ENTER", "unclosed \"{\" at position 3"},
      {"lone brace", "{", "unclosed"},
      {"bang at end", "x!", "must be followed by a key"},
      {"double bang", "!!", "must be followed by a key"},
      {"tilde at end", "x~", "\"~\" at position 2 must be followed by a key (write {~}"},
      {"marks combined", "!~x", "must be followed by a key"},
      {"marks combined the other way", "~!x", "must be followed by a key"},
      {"control character", "a\tb", "code 9 at position 2"},
      {"byte above 126", "\xe9", "code 233"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_FALSE(parseKeyScript(c.script, keys, error)) << c.label;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.label << ": " << error;
  }
}

TEST(KeyScript, FormatsBackToTheSameKeys) {
  // Already in the formatter's own spelling: upper-case names, a bare space, no line breaks, and
  // braces only where needed. Text such as {enter} or {SPACE} would parse but come back spelled
  // differently, failing the exact comparison.
  const std::string script = "Y !{ESC}{F10}{{}{!}}{ENTER}{PGDN}!{BKSP}{TAB}~{ESC}{~}~{~}";
  std::vector<ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(parseKeyScript(script, keys, error)) << error;
  std::string formatted = formatKeyScript(keys);
  EXPECT_EQ(formatted, "Y !{ESC}{F10}{{}{!}}{ENTER}{PGDN}!{BKSP}{TAB}~{ESC}{~}~{~}");
  // Parsing the formatted text again shows that it still carries the same keys and timings,
  // including the difference between ~{ESC}, a typed-ahead key, and {~}, the tilde itself.
  std::vector<ScriptKey> again;
  ASSERT_TRUE(parseKeyScript(formatted, again, error)) << error;
  ASSERT_EQ(again.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(again[i].key, keys[i].key) << i;
    EXPECT_EQ(again[i].timing, keys[i].timing) << i;
  }
}

}  // namespace
}  // namespace koral::rt
