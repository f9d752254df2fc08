// The single-user memory of a .DAT: the read map and the held writes of a working copy.
#include "runtime/engine_cache.h"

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
  if (base_ != nullptr) munmap(base_, mapped_);
}

// Maps at least end bytes of the file when it holds them; false when it does not.
bool DataMap::cover(int fd, uint64_t end) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  valid_ = static_cast<uint64_t>(st.st_size);
  if (end > valid_) return false;
  if (valid_ > mapped_) {
    if (base_ != nullptr) munmap(base_, mapped_);
    base_ = nullptr;
    size_t size = size_t{64} << 20;
    while (size < 2 * valid_) size *= 2;
    void* at = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) return false;
    // Only the pages read come in: no read-ahead and no neighbours mapped around a
    // fault, so that the pages counted are the pages resident.
    madvise(at, size, MADV_RANDOM);
    base_ = static_cast<char*>(at);
    mapped_ = size;
    lastPage_ = UINT64_MAX;
    read_.assign((size >> 12) / 64 + 1, 0);
    pagesRead_ = 0;
  }
  return true;
}

bool DataMap::read(int fd, uint32_t recno, size_t length, std::string& record) {
  const uint64_t offset = uint64_t{recno - 1} * length;
  if (offset + length > valid_ && !cover(fd, offset + length)) {
    if (base_ != nullptr) return false;  // beyond the file
    record.resize(length);               // no map to be had: read it
    return pread(fd, record.data(), length, static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(length);
  }
  const uint64_t page = offset >> 12;
  if (page != lastPage_) {
    lastPage_ = page;
    uint64_t& word = read_[page / 64];
    const uint64_t bit = uint64_t{1} << (page % 64);
    if ((word & bit) == 0) {
      word |= bit;
      if (++pagesRead_ >= kPageBudget) dropPages();
    }
  }
  record.assign(base_ + offset, length);
  return true;
}

void DataMap::cut(uint64_t bytes) {
  if (bytes < valid_) valid_ = bytes;
}

void DataMap::dropPages() {
  if (base_ != nullptr) madvise(base_, mapped_, MADV_DONTNEED);
  std::fill(read_.begin(), read_.end(), 0);
  lastPage_ = UINT64_MAX;
  pagesRead_ = 0;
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
  slots_.clear();
  bytes_.clear();
  highest_ = 0;
  return 0;
}

}  // namespace koral::rt::engine
