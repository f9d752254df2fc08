// The sorted master reader: walks the sort-key file and reads the master records it names.
#include "programs/monreports/monemptm/sorted_master.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/keyedfile.h"
#include "common/program.h"
#include "runtime/channels.h"

namespace koral::monemptm {

namespace {

int64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

constexpr size_t kSortBlock = 64 * 1024;
constexpr size_t kMasterBlock = 16 * 1024;

// pread until `size` bytes or the end of the file; the bytes read.
size_t readFully(int fd, char* data, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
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
  closeDescriptors();
}

int SortedMasterReader::op(int fileOp) {
  switch (fileOp) {
    case opOpen: {
      if (keyLength_ < 0 || masterRecordLength_ <= 0)
        raiseError(5, "sort key length " + std::to_string(keyLength_) + ", record length " +
                          std::to_string(masterRecordLength_));
      sortChannel_ = takeChannel();
      masterChannel_ = takeChannel();
      closeDescriptors();
      sortFd_ = ::open(sortPath_.c_str(), O_RDONLY | O_CLOEXEC);
      sortMissing_ = sortFd_ < 0;
      sortBlock_.clear();
      sortBlockAt_ = 0;
      std::string first(static_cast<size_t>(keyLength_) + 4, '\0');
      if (!sortMissing_) first.resize(readFully(sortFd_, first.data(), first.size(), 0));
      format_ = sortfile::formatOf(sortMissing_ ? std::string() : first, keyLength_);
      masterFd_ = ::open(masterPath_.c_str(), O_RDONLY | O_CLOEXEC);
      masterBlock_.clear();
      masterBlockAt_ = 0;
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
      closeDescriptors();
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
  const int64_t width = format_.numberWidth;
  if (at < sortBlockAt_ || at + width > sortBlockAt_ + static_cast<int64_t>(sortBlock_.size())) {
    // Reading forward the block starts at the entry, reading backward it ends with it.
    const int64_t block = static_cast<int64_t>(kSortBlock);
    int64_t from = at < sortBlockAt_ ? std::max<int64_t>(0, at + width - block) : at;
    sortBlock_.resize(kSortBlock);
    sortBlock_.resize(readFully(sortFd_, sortBlock_.data(), kSortBlock, from));
    sortBlockAt_ = from;
    if (static_cast<int64_t>(sortBlock_.size()) < at - from + width)
      return 0;  // beyond the end: as a zero record
  }
  return sortfile::decodeNumber(sortBlock_.substr(static_cast<size_t>(at - sortBlockAt_), width),
                                format_.numberWidth);
}

void SortedMasterReader::closeDescriptors() {
  if (sortFd_ >= 0) ::close(sortFd_);
  if (masterFd_ >= 0) ::close(masterFd_);
  sortFd_ = masterFd_ = -1;
  sortBlock_.clear();
  sortBlockAt_ = 0;
}

// A number beyond the master's end means the sort file does not belong to this master.
void SortedMasterReader::readMaster(uint32_t recordNumber) {
  if (masterFd_ < 0) raiseError(53, masterPath_);
  if (recordNumber > masterRecords_)
    raiseError(63, "record " + std::to_string(recordNumber) + " of " + masterPath_ + " (" +
                       std::to_string(masterRecords_) + " records)");
  const size_t length = static_cast<size_t>(masterRecordLength_);
  const int64_t at = static_cast<int64_t>(recordNumber - 1) * masterRecordLength_;
  // The list mostly moves forward through nearby records (one employee's entries of a
  // job): the piece of the master from the record on serves those that follow it.
  if (at < masterBlockAt_ ||
      at + masterRecordLength_ > masterBlockAt_ + static_cast<int64_t>(masterBlock_.size())) {
    masterBlock_.resize(kMasterBlock);
    masterBlock_.resize(readFully(masterFd_, masterBlock_.data(), kMasterBlock, at));
    masterBlockAt_ = at;
    if (masterBlock_.size() < length) raiseError(62, masterPath_);
  }
  rec.assign(masterBlock_, static_cast<size_t>(at - masterBlockAt_), length);
}

}  // namespace koral::monemptm
