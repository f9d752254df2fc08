// Memory in front of a .DAT in single-user mode. DataMap: the file mapped for reading, so
// that a record read is a copy from the page cache instead of a system call; it sees
// every write to the file at once (the page cache is one), and lets go of the pages it
// has read a budget of pages, so that a pass over a large file does not grow the
// process by the file's size. HeldWrites: the record writes of a working copy, held in
// memory and written out in record order, consecutive records in one call, when they
// fill their budget or the pair is flushed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace koral::rt::engine {

class DataMap {
 public:
  DataMap() = default;
  ~DataMap();
  DataMap(const DataMap&) = delete;
  DataMap& operator=(const DataMap&) = delete;
  // Reads record recno (from 1) of length bytes; false when it lies beyond the file.
  bool read(int fd, uint32_t recno, size_t length, std::string& record);
  // The file was cut to bytes (so the map must not be read beyond them).
  void cut(uint64_t bytes);
  // The process lets go of the pages it read (they stay in the page cache); the map does
  // so itself once it has read its budget of pages.
  void dropPages();

 private:
  bool cover(int fd, uint64_t end);
  static constexpr size_t kPageBudget = 12288;  // pages read (48 MiB) before they are let go
  char* base_ = nullptr;
  size_t mapped_ = 0;   // bytes of address space mapped
  uint64_t valid_ = 0;  // bytes of the file known to exist
  uint64_t lastPage_ = UINT64_MAX;
  std::vector<uint64_t> read_;  // a bit per page of the map: read since the last drop
  size_t pagesRead_ = 0;
};

class HeldWrites {
 public:
  // Records of length bytes; write() asks for write-out once budget bytes are held.
  void start(size_t length, size_t budget);
  bool active() const { return length_ != 0; }
  bool empty() const { return slots_.empty(); }
  bool full() const { return bytes_.size() >= budget_; }
  // The held bytes of record recno, or nullptr.
  const char* find(uint32_t recno) const;
  void write(uint32_t recno, const char* data);
  // Byte length the file has once everything held is written (at least fileBytes).
  uint64_t endBytes(uint64_t fileBytes) const;
  // Writes everything held to fd in record order; 0, or errno with nothing dropped.
  int writeOut(int fd);

 private:
  size_t length_ = 0, budget_ = 0;
  uint32_t highest_ = 0;
  std::unordered_map<uint32_t, size_t> slots_;  // record number -> offset in bytes_
  std::string bytes_;
};

}  // namespace koral::rt::engine
