// pdftotext and pdfinfo run through the shell; their output parsed just enough.
#include "testing/pdf_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "runtime/codepage437.h"
#include "testing/test_files.h"

namespace koral::testing {

namespace {

// The poppler tools run through runShell and their output is scanned as plain strings. pdfPages
// turns the word boxes of pdfWords into lines on a character grid, while streamPages decodes a
// print stream; both end in normalisedLines, which makes their pages comparable. pdfLayoutWords
// goes through singleBlanks instead, so columns no longer count there. Only requirePdfTools looks
// at an exit status; elsewhere a failed run shows as absent pages or lines.
std::string attribute(const std::string& tag, const std::string& name) {
  // The leading blank keeps a name from matching the tail of a longer one.
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  // Skips the blank, the equals sign and the quote too: 7 characters for xMin.
  at += name.size() + 3;
  return tag.substr(at, tag.find('"', at) - at);
}

std::string unescaped(std::string s) {
  // The ampersand comes last: &amp;lt; has to end as &lt;, and an earlier turn would let the <
  // pass decode it again.
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, strlen(from), to);
  return s;
}

// The display width of a UTF-8 text: its number of code points.
size_t codePoints(const std::string& s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string rtrimmed(std::string s) {
  // For a text of blanks only, npos + 1 wraps to 0 and everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

void requirePdfTools() {
  std::string out;
  ASSERT_EQ(runShell("pdftotext -v 2>&1 && pdfinfo -v 2>&1", &out), 0)
      << "pdftotext and pdfinfo (poppler-utils) are needed: scripts/setup.sh installs them";
}

PdfInfo pdfInfo(const std::string& path) {
  std::string out;
  runShell("pdfinfo " + shellQuoted(path) + " 2>&1", &out);
  PdfInfo info;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Pages:", 0) == 0) info.pages = std::atoi(line.substr(6).c_str());
    // A blank in the sscanf format matches the whole run of padding blanks.
    if (line.rfind("Page size:", 0) == 0)
      std::sscanf(line.c_str(), "Page size: %lf x %lf", &info.width, &info.height);
  }
  return info;
}

std::vector<std::vector<PdfWord>> pdfWords(const std::string& path) {
  std::string out;
  runShell("pdftotext -bbox " + shellQuoted(path) + " - 2>/dev/null", &out);
  std::vector<std::vector<PdfWord>> pages;
  size_t at = 0;
  while ((at = out.find('<', at)) != std::string::npos) {
    size_t end = out.find('>', at);
    std::string tag = out.substr(at, end - at + 1);
    if (tag.rfind("<page ", 0) == 0) pages.emplace_back();
    if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
      size_t close = out.find("</word>", end);
      pages.back().push_back({std::atof(attribute(tag, "xMin").c_str()),
                              std::atof(attribute(tag, "yMin").c_str()),
                              std::atof(attribute(tag, "xMax").c_str()),
                              unescaped(out.substr(end + 1, close - end - 1))});
    }
    // An unclosed tag leaves end at npos, and the next search from there ends the loop.
    at = end;
  }
  return pages;
}

std::vector<PageLines> pdfPages(const std::string& path, double pitch) {
  std::vector<PageLines> pages;
  for (const auto& words : pdfWords(path)) {
    // The leftmost word of the page defines column 0, so the margin drops out before columns are
    // worked out.
    double left = 1e9;
    for (const PdfWord& w : words) left = std::min(left, w.xMin);
    std::map<long, std::vector<const PdfWord*>> lines;  // by yMin in tenths of a point
    // Rounding puts words at 72.01 and 72.04 under the same key, 720, and the map keeps the lines
    // from top to bottom.
    for (const PdfWord& w : words) lines[std::lround(w.yMin * 10)].push_back(&w);
    PageLines page;
    for (auto& [y, line] : lines) {
      std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->xMin < b->xMin; });
      std::string text;
      size_t width = 0;
      for (const PdfWord* w : line) {
        // With left 72 and pitch 7.2, a word at 86.4 lands in column 2.
        size_t column = static_cast<size_t>(std::lround((w->xMin - left) / pitch));
        if (column > width) text += std::string(column - width, ' ');
        text += w->text;
        // width is the column after the text so far. A word starting at or before it is joined
        // without a blank.
        width = std::max(column, width) + codePoints(w->text);
      }
      page.push_back(text);
    }
    // A page without words stays in as an empty entry, so indexes still match page numbers;
    // streamPages drops such pages.
    pages.push_back(normalisedLines(page));
  }
  return pages;
}

PageLines pdfLayoutWords(const std::string& path, int page) {
  std::string out;
  std::string n = std::to_string(page);
  runShell("pdftotext -layout -f " + n + " -l " + n + " " + shellQuoted(path) + " - 2>/dev/null",
           &out);
  PageLines lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
    if (!singleBlanks(line).empty()) lines.push_back(singleBlanks(line));
  }
  return lines;
}

std::vector<PageLines> streamPages(const std::string& stream) {
  std::vector<PageLines> pages(1);
  std::string line;
  for (char c : stream) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test for printable
    // bytes.
    unsigned char b = static_cast<unsigned char>(c);
    if (c == '\f' || c == '\n') {
      pages.back().push_back(rt::cp437ToUtf8(line));
      line.clear();
      if (c == '\f') pages.emplace_back();
    } else if (b >= 0x20 && b != 0x7f) {
      // Byte 0xFF is the character set's no-break space; as a plain blank it can be trimmed like
      // the others.
      line += c == '\xff' ? ' ' : c;
    }
  }
  // The last line may have no line end or form feed after it.
  pages.back().push_back(rt::cp437ToUtf8(line));
  std::vector<PageLines> printed;
  for (const PageLines& p : pages)
    if (!normalisedLines(p).empty()) printed.push_back(normalisedLines(p));
  return printed;
}

PageLines normalisedLines(const PageLines& lines) {
  PageLines kept;
  size_t indent = std::string::npos;
  for (const std::string& l : lines) {
    std::string t = rtrimmed(l);
    if (t.empty()) continue;
    // t has a non-blank character here, so the search cannot give npos. Indents of 4 and 6 become
    // 0 and 2.
    indent = std::min(indent, t.find_first_not_of(' '));
    kept.push_back(t);
  }
  for (std::string& l : kept) l = l.substr(indent);
  return kept;
}

std::string singleBlanks(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return rtrimmed(out);
}

}  // namespace koral::testing
