// Fenced blocks found line by line, their commands split as the shell would split the
// lines, and the placeholder words replaced.
#include "docs/doc_commands.h"

#include <cctype>
#include <sstream>

namespace koral::docs {

namespace {

// Markdown is cut into lines, fences are paired, and the bodies of the blocks to be run become
// commands with a line number and an expected exit status. Broken rules are gathered as error
// texts and scanning goes on where it can, so one pass reports several faults; only a block that
// is never closed ends it. Placeholder replacement is a separate step on a command's text, and
// usesData shares its whole-word matching so that both agree on what counts as DATA.
enum class BlockKind { kRun, kSetup, kText, kRefused };

// Splitting on blanks ignores extra spaces around the words, but any further word makes the fence
// refused.
BlockKind kindOf(const std::string& info) {
  std::istringstream words(info);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  if (w.size() == 1 && w[0] == "sh") return BlockKind::kRun;
  if (w.size() == 2 && w[0] == "sh" && w[1] == "setup") return BlockKind::kSetup;
  if (w.size() == 1 && w[0] == "text") return BlockKind::kText;
  return BlockKind::kRefused;
}

// Where the line's comment starts (a "#" at the start or after a blank, outside quotes);
// npos when it has none.
size_t commentStart(const std::string& line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Inside quotes only the same quote character ends them, so '# (exit 4)' is no comment.
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return i;
    }
  }
  return std::string::npos;
}

bool continues(const std::string& line) {
  // A backslash at the end of a comment does not continue the line, as in the shell.
  if (commentStart(line) != std::string::npos) return false;
  return !line.empty() && line.back() == '\\';
}

bool blankOrComment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// N of a comment that ends in "(exit N)", blanks after it allowed; fallback otherwise.
int statusFromComment(const std::string& lastLine, int fallback) {
  size_t hash = commentStart(lastLine);
  if (hash == std::string::npos) return fallback;
  std::string comment = lastLine.substr(hash);
  // The comment begins with "#", so something is left after trimming and back() below has a
  // character to read.
  comment.erase(comment.find_last_not_of(" \t") + 1);
  const std::string open = "(exit ";
  size_t at = comment.rfind(open);
  if (at == std::string::npos || comment.back() != ')') return fallback;
  // In "# refused (exit 12)" the match is at 10 of 19 characters, so 19 - 1 - 10 - 6 = 2
  // characters are taken: "12". The closing bracket comes after the matched text, so the length
  // cannot go below zero.
  std::string number = comment.substr(at + open.size(), comment.size() - 1 - at - open.size());
  // At most three digits, all checked below, keep stoi from throwing.
  if (number.empty() || number.size() > 3) return fallback;
  for (char c : number)
    if (!isDigit(c)) return fallback;
  return std::stoi(number);
}

// The words koral (or a path ending in /koral) and menu, one after the other.
bool isMenuCommand(const std::string& command) {
  std::istringstream in(command);
  std::string previous;
  for (std::string word; in >> word; previous = word) {
    // Only the word directly before counts: "build/bin/koral menu DATA" matches, "koral dump DATA
    // menu" does not.
    bool tool = previous == "koral" ||
                (previous.size() > 6 && previous.compare(previous.size() - 6, 6, "/koral") == 0);
    if (tool && word == "menu") return true;
  }
  return false;
}

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool pathChar(char c) { return wordChar(c) || c == '.' || c == '-'; }

// The text with every whole `word` replaced by `by`: an occurrence counts when the
// character after it does not `join` it, nor (with joinBefore) the one before.
std::string replaced(const std::string& text, const std::string& word, const std::string& by,
                     bool (*joins)(char), bool joinBefore) {
  std::string out;
  size_t from = 0;
  for (size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1)) {
    size_t end = i + word.size();
    bool before = !joinBefore || i == 0 || !joins(text[i - 1]);
    bool after = end == text.size() || !joins(text[end]);
    // Text before `from` is already copied or replaced, so a match overlapping it is passed over.
    if (!before || !after || i < from) continue;
    out += text.substr(from, i - from) + by;
    from = end;
  }
  return out + text.substr(from);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Lines ending in CR LF would otherwise keep the CR, and a closing fence would not equal
    // "```".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The commands of the block body lines[from, to).
std::vector<DocCommand> commandsOf(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::vector<DocCommand> commands;
  for (size_t i = from; i < to; ++i) {
    if (blankOrComment(lines[i])) continue;
    DocCommand c;
    c.line = static_cast<int>(i) + 1;
    c.text = lines[i];
    while (continues(lines[i]) && i + 1 < to) c.text += "\n" + lines[++i];
    // By now i is on the command's last line, the only one whose comment can give a status. An
    // "(exit N)" there wins over the 3 assumed for the menu.
    c.expectedStatus = statusFromComment(lines[i], isMenuCommand(c.text) ? 3 : 0);
    commands.push_back(c);
  }
  return commands;
}

std::string at(size_t index) { return "line " + std::to_string(index + 1) + ": "; }

}  // namespace

Extraction extractCommands(const std::string& markdown) {
  Extraction result;
  std::vector<std::string> lines = linesOf(markdown);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t fence = line.find("```");
    if (fence == std::string::npos) continue;
    // Opening and closing fences are each reported here, so one indented block gives two errors.
    if (line.find_first_not_of(" \t") == fence && fence > 0) {
      result.errors.push_back(at(i) + "indented fence; start code fences at the line's start");
      continue;
    }
    if (fence != 0) continue;  // ``` inside a sentence
    BlockKind kind = kindOf(line.substr(3));
    // No skip here: the search for the closing fence must still run, or that fence would be taken
    // for the opening of a new block.
    if (kind == BlockKind::kRefused)
      result.errors.push_back(at(i) + "fence \"" + line +
                              "\": give it the info string sh, sh setup or text");
    size_t close = i + 1;
    while (close < lines.size() && lines[close].rfind("```", 0) != 0) ++close;
    if (close == lines.size()) {
      result.errors.push_back(at(i) + "the block is never closed");
      break;
    }
    // Any line starting with ``` closes the block, even "```sh"; the error is added and scanning
    // goes on after it.
    if (lines[close] != "```")
      result.errors.push_back(at(close) + "a closing fence is ``` alone on its line");
    if (kind == BlockKind::kRun) {
      DocBlock block;
      block.line = static_cast<int>(i) + 1;
      block.commands = commandsOf(lines, i + 1, close);
      // The empty block is still stored, so the result holds both the block and its error.
      if (block.commands.empty()) result.errors.push_back(at(i) + "an sh block without commands");
      result.blocks.push_back(block);
    }
    // The loop's own step then moves past the closing fence.
    i = close;
  }
  return result;
}

std::string substitutePlaceholders(const std::string& command, const Placeholders& p) {
  // Each pass reads the result of the one before, so the new paths must not themselves contain
  // DATA as a whole word or /tmp/agency.
  std::string s = replaced(command, "NEWDATA", p.newData, wordChar, true);
  s = replaced(s, "DATA", p.data, wordChar, true);
  // With pathChar "/tmp/agency/P.TXT" is replaced but "/tmp/agency.old" and "/tmp/agency2" are
  // left alone.
  return replaced(s, "/tmp/agency", p.agency, pathChar, false);
}

bool usesData(const std::string& command) {
  // Removing the word changes the text only if it stands there whole, so NEWDATA does not count.
  return replaced(command, "DATA", "", wordChar, true) != command;
}

}  // namespace koral::docs
