// The "RETAINERS NOT BILLED LIST": pages of 61 lines, 80 columns, appended to the
// month-end exception file and ended by its "$$END" line.
#pragma once

#include <fstream>
#include <string>

namespace koral::monclose {

struct RetainerLine {
  std::string clientNo, jobNo, categoryCode, entryNo, description;
};

class RetainerList {
 public:
  // company: the company heading text; moduleCode: its first two characters are used.
  RetainerList(std::string path, std::string periodText, std::string moduleCode,
               std::string company);
  // Opens the file for appending on the first line and starts pages as they fill.
  void add(const RetainerLine& line);
  // Writes the end line and closes the file (when anything was listed).
  void finish();
  int listed() const { return listed_; }

  static constexpr int kPageLength = 61;

 private:
  void open();
  void startPage();
  void write(const std::string& line);

  std::string path_, periodText_, moduleCode_, company_;
  std::string headLine1_, headLine2_, date_, time_;
  std::ofstream out_;
  int channel_ = 0;
  int pageNumber_ = 0;
  int linesUsed_ = 0;
  int listed_ = 0;
};

// The detail line of one retainer.
std::string retainerDetailLine(const RetainerLine& line);

}  // namespace koral::monclose
