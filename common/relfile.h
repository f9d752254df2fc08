// Relative files: one plain file of numbered fixed-length records without an index
// (record n at byte (n-1) x length; an all-NUL record is empty). Only open, close and
// insert are asked of them; insert writes after the last non-empty record.
#pragma once

#include <string>

#include "common/keyedfile.h"

namespace koral {

class RelativeFile {
 public:
  // name includes its extension, for example "PRPOSTN.DAT".
  RelativeFile(std::string name, int fieldLength, Guard guard = Guard::kNone);
  ~RelativeFile();
  RelativeFile(const RelativeFile&) = delete;
  RelativeFile& operator=(const RelativeFile&) = delete;

  int op(int fileOp);
  std::string rec;              // the record text (fieldLength bytes)
  int32_t recordNumber = 0;     // after open: record count; after insert: the record written
  bool isOpen() const { return fd_ >= 0; }

 private:
  void insert();
  std::string name_;
  int fieldLength_;
  Guard guard_;
  int channel_ = 0;
  int fd_ = -1;
};

}  // namespace koral
