// The single-user memory of a .DAT: the read cache (direct-mapped blocks of consecutive
// records) and the held writes of a working copy.
#include "runtime/engine_cache.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

namespace koral::rt::engine {

void HeldWrites::start(size_t length, size_t budget) {
  length_ = length;
  budget_ = budget;
}

const char* HeldWrites::find(uint32_t recno) const {
  auto it = slots_.find(recno);
  return it == slots_.end() ? nullptr : bytes_.data() + it->second;
}

void HeldWrites::write(uint32_t recno, const char* data) {
  auto [it, added] = slots_.try_emplace(recno, bytes_.size());
  if (added) bytes_.resize(bytes_.size() + length_);
  std::memcpy(bytes_.data() + it->second, data, length_);
  if (recno > highest_) highest_ = recno;
}

uint64_t HeldWrites::endBytes(uint64_t fileBytes) const {
  if (slots_.empty()) return fileBytes;
  return std::max<uint64_t>(fileBytes, uint64_t{highest_} * length_);
}

int HeldWrites::writeOut(int fd) {
  std::vector<std::pair<uint32_t, size_t>> order(slots_.begin(), slots_.end());
  std::sort(order.begin(), order.end());
  std::vector<iovec> parts;
  for (size_t i = 0; i < order.size();) {
    // One run of consecutive records, at most IOV_MAX pieces per call.
    parts.clear();
    const uint32_t first = order[i].first;
    size_t total = 0;
    do {
      parts.push_back(iovec{bytes_.data() + order[i].second, length_});
      total += length_;
      ++i;
    } while (i < order.size() && order[i].first == order[i - 1].first + 1 &&
             parts.size() < IOV_MAX);
    const off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(length_);
    ssize_t done = pwritev(fd, parts.data(), static_cast<int>(parts.size()), offset);
    if (done != static_cast<ssize_t>(total)) return done < 0 ? errno : EIO;
  }
  slots_.clear();
  bytes_.clear();
  highest_ = 0;
  return 0;
}

}  // namespace koral::rt::engine
