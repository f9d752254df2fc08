// Reading the copy list and turning its lines into copy jobs.
#include "siblings/vorcopy2/copylist.h"

#include <cctype>
#include <set>
#include <sstream>

#include "common/fileservices.h"

namespace koral::vorcopy2 {

namespace {

// Reads a double-quoted item at `at`; advances past it.
bool quotedItem(const std::string& line, size_t& at, std::string& item) {
  // On failure both `at` and `item` keep their values. There is no escape for a quote inside a
  // name: the next quote ends the item.
  if (at >= line.size() || line[at] != '"') return false;
  size_t end = line.find('"', at + 1);
  if (end == std::string::npos) return false;
  item = line.substr(at + 1, end - at - 1);
  at = end + 1;
  return true;
}

bool parseLine(const std::string& line, CopyLine& out) {
  size_t at = 0;
  // The length test must come before line[at++], which looks for the comma and steps past it in
  // one go.
  if (!quotedItem(line, at, out.live) || at >= line.size() || line[at++] != ',') return false;
  if (!quotedItem(line, at, out.copy) || at >= line.size() || line[at++] != ',') return false;
  std::string number = line.substr(at);
  // At most five digits keep the value at 99999 or below, so std::stoi cannot go out of range. A
  // sign, a blank or a further field fails the digit test.
  if (number.empty() || number.size() > 5) return false;
  for (char c : number)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out.number = std::stoi(number);
  return true;
}

std::string upper(std::string text) {
  upperInPlace(text);
  return text;
}

bool hasExtension(const std::string& name, const char* ext) {
  // Only the name is folded, so ext must be given in upper case. The strict > turns down a name
  // that is nothing but the extension, which leaves base() at least one character.
  std::string u = upper(name);
  std::string e = ext;
  return u.size() > e.size() && u.compare(u.size() - e.size(), e.size(), e) == 0;
}

// Drops four characters unseen, so it may be called only for a name that hasExtension has matched:
// PBMASTER.DAT gives PBMASTER.
std::string base(const std::string& name) { return name.substr(0, name.size() - 4); }

}  // namespace

// On failure `lines` still holds the items before the bad line, so the caller must go by the
// result.
bool parseCopyList(const std::string& text, std::vector<CopyLine>& lines, std::string& error) {
  lines.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the \r of a CRLF ending, which would fail the digit test of the number. Blank
    // lines are skipped but counted.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    CopyLine item;
    if (!parseLine(line, item)) {
      error =
          "line " + std::to_string(number) + " of the copy list is not \"FILE\",\"COPY\",number";
      return false;
    }
    if (!isPlainFileName(item.live) || !isPlainFileName(item.copy)) {
      error = "line " + std::to_string(number) +
              " of the copy list names a file outside the data directory";
      return false;
    }
    lines.push_back(item);
  }
  return true;
}

bool planCopies(const std::vector<CopyLine>& lines, std::vector<CopyJob>& jobs,
                std::string& error) {
  jobs.clear();
  std::set<std::string> liveNames, copyNames;
  // All live names are gathered before a copy is checked, so a copy over a file named further down
  // is caught too. Upper case makes PRPOST.DAT and prpost.dat one name.
  for (const CopyLine& l : lines) liveNames.insert(upper(l.live));
  for (const CopyLine& l : lines) {
    if (liveNames.count(upper(l.copy)) || !copyNames.insert(upper(l.copy)).second) {
      error = "the copy list would write " + l.copy + " over a file it names";
      return false;
    }
  }
  std::set<size_t> used;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (used.count(i)) continue;
    const CopyLine& l = lines[i];
    bool dat = hasExtension(l.live, ".DAT") && hasExtension(l.copy, ".DAT");
    // lines.size() is no line's index and so stands for "no partner". A .DAT line without one is
    // copied alone.
    size_t partner = lines.size();
    if (dat) {
      for (size_t j = 0; j < lines.size(); ++j)
        if (j != i && upper(lines[j].live) == upper(base(l.live) + ".IDX") &&
            upper(lines[j].copy) == upper(base(l.copy) + ".IDX"))
          partner = j;
    }
    if (partner < lines.size()) {
      // Marks the index line as done, so the loop does not meet it again as an index without data.
      used.insert(partner);
      jobs.push_back({true, base(l.live), base(l.copy)});
    } else if (hasExtension(l.live, ".IDX") || hasExtension(l.copy, ".IDX")) {
      error = "the copy list names the index " + l.live + " without its data file";
      return false;
    } else {
      jobs.push_back({false, l.live, l.copy});
    }
  }
  return true;
}

std::vector<std::string> liveFilesOf(const CopyJob& job) {
  if (!job.keyedPair) return {job.from};
  return {job.from + ".DAT", job.from + ".IDX"};
}

}  // namespace koral::vorcopy2
