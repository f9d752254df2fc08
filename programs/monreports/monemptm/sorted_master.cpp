// The sorted master reader: walks the sort-key file and reads the master records it names.
#include "programs/monreports/monemptm/sorted_master.h"

#include <sys/stat.h>

#include "common/keyedfile.h"
#include "common/program.h"
#include "runtime/channels.h"

namespace koral::monemptm {

namespace {

int64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int takeChannel() {
  int channel = 0, status = 0;
  rt::allocateChannel(channel, status);
  if (status != 0) raiseError(246, "no free file channel");
  return channel;
}

}  // namespace

SortedMasterReader::SortedMasterReader(std::string sortPath, std::string masterPath, int keyLength,
                                       int masterRecordLength)
    : sortPath_(std::move(sortPath)),
      masterPath_(std::move(masterPath)),
      keyLength_(keyLength),
      masterRecordLength_(masterRecordLength) {}

SortedMasterReader::~SortedMasterReader() {
  if (sortChannel_ || masterChannel_) op(opClose);
}

int SortedMasterReader::op(int fileOp) {
  switch (fileOp) {
    case opOpen: {
      if (keyLength_ < 0 || masterRecordLength_ <= 0)
        raiseError(5, "sort key length " + std::to_string(keyLength_) + ", record length " +
                          std::to_string(masterRecordLength_));
      sortChannel_ = takeChannel();
      masterChannel_ = takeChannel();
      sort_.open(sortPath_, std::ios::binary);
      sortMissing_ = !sort_.is_open();
      std::string first(static_cast<size_t>(keyLength_) + 4, '\0');
      if (!sortMissing_) {
        sort_.read(first.data(), static_cast<std::streamsize>(first.size()));
        first.resize(static_cast<size_t>(sort_.gcount()));
        sort_.clear();
      }
      format_ = sortfile::formatOf(sortMissing_ ? std::string() : first, keyLength_);
      master_.open(masterPath_, std::ios::binary);
      int64_t size = fileSize(masterPath_);
      masterRecords_ = size < 0 ? 0 : size / masterRecordLength_;
      position_ = 0;
      rec.assign(static_cast<size_t>(masterRecordLength_), ' ');
      return 0;
    }
    case opGetFirst:
      position_ = 0;
      return op(opGetNext);
    case opGetNext:
      return readAt(position_ + 1);
    case opGetPrevious:
      if (position_ <= 1) return 1;
      return readAt(position_ - 1);
    case opGetLast: {
      position_ = sortRecordCount();
      while (position_ >= 1 && recordNumberAt(position_) == 0) --position_;
      if (position_ < 1) {
        position_ = 0;
        return 1;
      }
      readMaster(recordNumberAt(position_));
      return 0;
    }
    case opClose:
      if (sort_.is_open()) sort_.close();
      if (master_.is_open()) master_.close();
      if (sortChannel_) rt::releaseChannel(sortChannel_);
      if (masterChannel_) rt::releaseChannel(masterChannel_);
      sortChannel_ = masterChannel_ = 0;
      return 99;
    default:
      return 99;
  }
}

// Reads list position `position`; a zero record number (or the end of the file) is the
// end of the list and leaves the position where it was.
int SortedMasterReader::readAt(int64_t position) {
  uint32_t number = recordNumberAt(position);
  if (number == 0) return 1;
  position_ = position;
  readMaster(number);
  return 0;
}

int64_t SortedMasterReader::sortRecordCount() {
  if (sortMissing_) return 0;
  int64_t records = fileSize(sortPath_) / format_.recordLength - (format_.firstEntry - 1);
  return records < 0 ? 0 : records;
}

uint32_t SortedMasterReader::recordNumberAt(int64_t position) {
  if (sortMissing_ || position < 1) return 0;
  int64_t at = (position - 1 + format_.firstEntry - 1) * format_.recordLength;
  std::string bytes(static_cast<size_t>(format_.numberWidth), '\0');
  sort_.clear();
  sort_.seekg(at);
  sort_.read(bytes.data(), format_.numberWidth);
  if (sort_.gcount() != format_.numberWidth) return 0;  // beyond the end: as a zero record
  return sortfile::decodeNumber(bytes, format_.numberWidth);
}

// A number beyond the master's end means the sort file does not belong to this master.
void SortedMasterReader::readMaster(uint32_t recordNumber) {
  if (!master_.is_open()) raiseError(53, masterPath_);
  if (recordNumber > masterRecords_)
    raiseError(63, "record " + std::to_string(recordNumber) + " of " + masterPath_ + " (" +
                       std::to_string(masterRecords_) + " records)");
  master_.clear();
  master_.seekg(static_cast<int64_t>(recordNumber - 1) * masterRecordLength_);
  rec.assign(static_cast<size_t>(masterRecordLength_), ' ');
  master_.read(rec.data(), masterRecordLength_);
  if (master_.gcount() != masterRecordLength_) raiseError(62, masterPath_);
}

}  // namespace koral::monemptm
