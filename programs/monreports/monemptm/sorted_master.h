// The billing master in the order of the sort-key file: positions in the sort file give
// record numbers of PBMASTER.DAT, whose 185-byte records are read directly by number.
// Served through the file-operation codes, as a file routine would be.
#pragma once

#include <cstdint>
#include <string>

#include "programs/monreports/sortfile.h"

namespace koral::monemptm {

class SortedMasterReader {
 public:
  // sortPath: dataPath + sortFileName; masterPath: dataPath + workFileName.
  SortedMasterReader(std::string sortPath, std::string masterPath, int keyLength,
                     int masterRecordLength);
  ~SortedMasterReader();

  // opOpen, opGetFirst, opGetNext, opGetPrevious, opGetLast, opClose; 99 for any other
  // code and after opClose. A missing sort file reads as an empty list.
  int op(int fileOp);

  std::string rec;  // the master record read last
  int64_t position() const { return position_; }

 private:
  int readAt(int64_t position);
  uint32_t recordNumberAt(int64_t position);
  void readMaster(uint32_t recordNumber);
  int64_t sortRecordCount();
  void closeDescriptors();

  std::string sortPath_, masterPath_;
  int keyLength_, masterRecordLength_;
  sortfile::Format format_;
  int sortFd_ = -1, masterFd_ = -1;
  // The piece of the sort file read last (the list is read front to back).
  std::string sortBlock_;
  int64_t sortBlockAt_ = 0;
  // The piece of the master read last.
  std::string masterBlock_;
  int64_t masterBlockAt_ = 0;
  bool sortMissing_ = false;
  int sortChannel_ = 0, masterChannel_ = 0;
  int64_t position_ = 0;
  int64_t masterRecords_ = 0;
};

}  // namespace koral::monemptm
