// The copy list: one line per file, "LIVE","COPY",number, and the copies it asks for.
// A keyed pair is named by its two lines (NAME.DAT and NAME.IDX) and copied as a pair;
// any other file is copied alone.
#pragma once

#include <string>
#include <vector>

namespace koral::vorcopy2 {

struct CopyLine {
  std::string live;
  std::string copy;
  int number = 0;
};

// False with a message naming the line when a line is not of the form above or names
// anything but a plain file name.
bool parseCopyList(const std::string& text, std::vector<CopyLine>& lines, std::string& error);

struct CopyJob {
  bool keyedPair = false;
  std::string from;  // keyed pair: the name without extension; else the file name
  std::string to;
};

// The copies, in the order of the list; false with a message for a list that does not
// make sense (an index without its data file, a copy over a live file).
bool planCopies(const std::vector<CopyLine>& lines, std::vector<CopyJob>& jobs, std::string& error);

// The files a copy job reads (both files of a pair).
std::vector<std::string> liveFilesOf(const CopyJob& job);

}  // namespace koral::vorcopy2
