// The single-user read cache of a .DAT: direct-mapped blocks of consecutive records.
#include "runtime/engine_cache.h"

#include <unistd.h>

#include <cstring>

namespace koral::rt::engine {

bool RecordCache::read(int fd, uint32_t recno, size_t length, std::string& record) {
  const uint64_t index = recno - 1;
  const uint64_t number = index / kRecordsPerBlock;
  const size_t slot = index % kRecordsPerBlock;
  Block& b = blocks_[number % kBlocks];
  const bool near =
      last_ != 0 && recno + kRecordsPerBlock > last_ && recno < last_ + kRecordsPerBlock;
  last_ = recno;
  if ((b.number != number || slot >= b.records) && !near) {  // random access: this record only
    record.resize(length);
    off_t offset = static_cast<off_t>(index * length);
    return pread(fd, record.data(), length, offset) == static_cast<ssize_t>(length);
  }
  if (b.number != number || slot >= b.records) {
    b.bytes.resize(length * kRecordsPerBlock);
    off_t offset = static_cast<off_t>(number * kRecordsPerBlock * length);
    ssize_t got = pread(fd, b.bytes.data(), b.bytes.size(), offset);
    b.number = number;
    b.records = got > 0 ? static_cast<size_t>(got) / length : 0;
    if (slot >= b.records) return false;
  }
  record.assign(b.bytes, slot * length, length);
  return true;
}

void RecordCache::wrote(uint32_t recno, size_t length, const char* data) {
  const uint64_t index = recno - 1;
  const uint64_t number = index / kRecordsPerBlock;
  const size_t slot = index % kRecordsPerBlock;
  Block& b = blocks_[number % kBlocks];
  if (b.number != number) return;
  if (slot < b.records) {
    std::memcpy(b.bytes.data() + slot * length, data, length);
  } else if (slot == b.records) {  // appended just after the records held
    std::memcpy(b.bytes.data() + slot * length, data, length);
    ++b.records;
  }
}

void RecordCache::clear() {
  for (Block& b : blocks_) b.number = UINT64_MAX;
}

}  // namespace koral::rt::engine
