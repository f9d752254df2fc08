// The single-user memory of a .DAT: the read map and the held writes of a working copy.
#include "runtime/engine_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace koral::rt::engine {

DataMap::~DataMap() {
  for (Window& w : windows_)
    if (w.base != nullptr) munmap(w.base, size_t{1} << kWindowShift);
}

bool DataMap::readRecord(int fd, uint64_t offset, size_t length, std::string& record) {
  record.resize(length);
  return pread(fd, record.data(), length, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(length);
}

DataMap::Window* DataMap::find(uint64_t index) {
  if (last_ != nullptr && last_->index == index) return last_;
  for (Window& w : windows_)
    if (w.index == index) return &w;
  return nullptr;
}

// Maps window index in place of the one used least recently (an empty one first).
DataMap::Window* DataMap::map(int fd, uint64_t index) {
  Window* oldest = &windows_[0];
  for (Window& w : windows_)
    if (w.used < oldest->used) oldest = &w;
  const size_t size = size_t{1} << kWindowShift;
  if (oldest->base != nullptr) munmap(oldest->base, size);
  *oldest = Window{};
  const int protection = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
  void* at =
      mmap(nullptr, size, protection, MAP_SHARED, fd, static_cast<off_t>(index << kWindowShift));
  if (at == MAP_FAILED) return nullptr;
  madvise(at, size, MADV_RANDOM);  // only the pages read come in
  *oldest = Window{index, static_cast<char*>(at), 0};
  return oldest;
}

// True when the file holds end bytes (asking the file only when it may have grown).
bool DataMap::within(int fd, uint64_t end) {
  if (end <= valid_) return true;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  valid_ = static_cast<uint64_t>(st.st_size);
  return end <= valid_;
}

bool DataMap::write(int fd, uint32_t recno, size_t length, const char* data) {
  const uint64_t offset = uint64_t{recno - 1} * length, end = offset + length;
  const uint64_t index = offset >> kWindowShift;
  if (!writable_ || !within(fd, end) || ((end - 1) >> kWindowShift) != index) return false;
  Window* w = find(index);
  if (w == nullptr && windows_.back().index != UINT64_MAX) return false;
  if (w == nullptr && (w = map(fd, index)) == nullptr) return false;
  w->used = ++clock_;
  last_ = w;
  std::memcpy(w->base + (offset - (index << kWindowShift)), data, length);
  return true;
}

bool DataMap::read(int fd, uint32_t recno, size_t length, std::string& record) {
  const uint64_t offset = uint64_t{recno - 1} * length, end = offset + length;
  if (!within(fd, end)) return false;  // beyond the file
  const uint64_t index = offset >> kWindowShift;
  if (((end - 1) >> kWindowShift) != index) return readRecord(fd, offset, length, record);
  Window* w = find(index);
  if (w == nullptr) {
    // Reads of a new window count: in order when it is the next one.
    if (index != lastMiss_) {
      if (++misses_ > 16) misses_ /= 2, inOrder_ /= 2;  // the recent ones count
      if (lastMiss_ != UINT64_MAX && index == lastMiss_ + 1) ++inOrder_;
      lastMiss_ = index;
    }
    const bool full = windows_.back().index != UINT64_MAX;
    if (full && 2 * inOrder_ < misses_) return readRecord(fd, offset, length, record);
    w = map(fd, index);
    if (w == nullptr) return readRecord(fd, offset, length, record);
  }
  w->used = ++clock_;
  last_ = w;
  record.assign(w->base + (offset - (index << kWindowShift)), length);
  return true;
}

void DataMap::cut(uint64_t bytes) {
  if (bytes < valid_) valid_ = bytes;
}

}  // namespace koral::rt::engine

namespace koral::rt::engine {

void HeldWrites::start(size_t length, size_t budget) {
  length_ = length;
  budget_ = budget;
}

size_t HeldWrites::place(uint32_t recno) const {
  const size_t mask = keys_.size() - 1;
  // Eight neighbouring records share a run of places (found in one cache line); the runs
  // go where the high bits of a Fibonacci product say, so that records a power of two
  // apart spread over the table.
  const uint64_t run = (uint64_t{recno >> 3} * 0x9E3779B97F4A7C15u) >> shift_;
  size_t at = static_cast<size_t>((run << 3) | (recno & 7)) & mask;
  while (copies_[at] != kFree && keys_[at] != recno) at = (at + 1) & mask;
  return at;
}

// Doubles the table (at most half of it in use) and places every held record again.
void HeldWrites::grow() {
  const size_t size = std::max<size_t>(1024, keys_.size() * 2);
  keys_.assign(size, 0);
  copies_.assign(size, kFree);
  shift_ = 64 + 3;  // of the runs of eight places
  for (size_t n = size; n > 1; n >>= 1) --shift_;
  for (size_t i = 0; i < held_.size(); ++i) {
    const size_t at = place(held_[i]);
    keys_[at] = held_[i];
    copies_[at] = static_cast<uint32_t>(i);
  }
}

const char* HeldWrites::find(uint32_t recno) const {
  if (held_.empty()) return nullptr;
  const size_t at = place(recno);
  return copies_[at] == kFree ? nullptr : bytes_.data() + copies_[at] * length_;
}

void HeldWrites::write(uint32_t recno, const char* data) {
  if ((held_.size() + 1) * 2 > keys_.size()) grow();
  const size_t at = place(recno);
  if (copies_[at] == kFree) {
    keys_[at] = recno;
    copies_[at] = static_cast<uint32_t>(held_.size());
    held_.push_back(recno);
    bytes_.resize(bytes_.size() + length_);
  }
  std::memcpy(bytes_.data() + copies_[at] * length_, data, length_);
  if (recno > highest_) highest_ = recno;
}

uint64_t HeldWrites::endBytes(uint64_t fileBytes) const {
  if (held_.empty()) return fileBytes;
  return std::max<uint64_t>(fileBytes, uint64_t{highest_} * length_);
}

int HeldWrites::writeOut(int fd) {
  if (held_.empty()) return 0;
  std::vector<std::pair<uint32_t, size_t>> order(held_.size());
  for (size_t i = 0; i < held_.size(); ++i) order[i] = {held_[i], i * length_};
  std::sort(order.begin(), order.end());
  writtenFrom_ = static_cast<uint64_t>(order.front().first - 1) * length_;
  writtenEnd_ = static_cast<uint64_t>(order.back().first) * length_;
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
    off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(length_);
    // A short write goes on with the rest: the next call says why it stopped.
    for (size_t part = 0; total > 0;) {
      ssize_t done =
          pwritev(fd, parts.data() + part, static_cast<int>(parts.size() - part), offset);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return errno;
      if (done == 0) return ENOSPC;
      total -= static_cast<size_t>(done);
      offset += done;
      for (auto left = static_cast<size_t>(done); left > 0;) {
        const size_t step = std::min(left, parts[part].iov_len);
        parts[part].iov_base = static_cast<char*>(parts[part].iov_base) + step;
        parts[part].iov_len -= step;
        left -= step;
        if (parts[part].iov_len == 0) ++part;
      }
    }
  }
  held_.clear();
  std::fill(copies_.begin(), copies_.end(), kFree);
  bytes_.clear();
  highest_ = 0;
  return 0;
}

void startWriteBack(int fd, uint64_t from, uint64_t end) {
  const uint64_t bytes = end > from ? end - from : 0;
  // Only a hint: a failure here leaves the pages to the sync that follows.
  (void)sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(bytes),
                        SYNC_FILE_RANGE_WRITE);
}

}  // namespace koral::rt::engine
