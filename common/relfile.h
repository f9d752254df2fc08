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
  // The file is a working copy that nothing reads before the program closes it: in
  // single-user mode the last record is searched for once, inserts are held in memory
  // and written out in one piece, and the close makes them durable (a scratch copy, which
  // no commit makes live, is never synced).
  void holdWrites(bool scratch = false) {
    holdWrites_ = true;
    scratch_ = scratch;
  }
  std::string rec;           // the record text (fieldLength bytes)
  int32_t recordNumber = 0;  // after open: record count; after insert: the record written
  bool isOpen() const { return fd_ >= 0; }

 private:
  void insert();
  off_t lastRecord() const;
  bool holding() const;
  void hold(off_t at, const std::string& record);
  void writeOutHeld();
  std::string name_;
  int fieldLength_;
  Guard guard_;
  int channel_ = 0;
  int fd_ = -1;
  bool holdWrites_ = false;
  bool scratch_ = false;
  bool written_ = false;  // held records were written out since the open
  off_t last_ = -1;       // holding: the last non-empty record, once searched for
  off_t heldFrom_ = 0;    // holding: the record number of the first held record
  std::string held_;      // holding: consecutive records not yet written
};

}  // namespace koral
