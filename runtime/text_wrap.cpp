// Word wrapping of message texts.
#include "runtime/text_wrap.h"

namespace koral::rt {

std::vector<std::string> wrapWords(const std::string& text, int width) {
  const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    if (!line.empty() && line.size() + 1 + word.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    while (word.size() > w) {  // the line is empty here: the word did not fit beside it
      lines.push_back(word.substr(0, w));
      word.erase(0, w);
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace koral::rt
