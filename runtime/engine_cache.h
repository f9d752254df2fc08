// Memory in front of a .DAT in single-user mode. DataMap: windows of the file mapped for
// reading, so that a record read is a copy from the page cache instead of a system call;
// they see every write to the file at once (the page cache is one). The kernel may map a
// whole large folio of the page cache at a fault, so what the process holds is bounded by
// mapping at most a few windows of the file at once: reads that move on through the file
// map the next window in place of the one used least recently; reads that jump about,
// once every window is in use, read their record with pread instead.
// HeldWrites: the record writes of a working copy, held in memory and written out in
// record order, consecutive records in one call, when they fill their budget or the pair
// is flushed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace koral::rt::engine {

class DataMap {
 public:
  static constexpr unsigned kWindowShift = 21;  // 2 MiB, aligned in the file
  static constexpr size_t kWindows = 16;        // 32 MiB at most

  explicit DataMap(size_t windows = kWindows) : windows_(windows) {}
  ~DataMap();
  DataMap(const DataMap&) = delete;
  DataMap& operator=(const DataMap&) = delete;
  // Reads record recno (from 1) of length bytes; false when it lies beyond the file.
  bool read(int fd, uint32_t recno, size_t length, std::string& record);
  // The file's blocks are all allocated on a file system that overwrites in place (so a
  // store through a map can never meet a full disk): windows are mapped for writing too.
  void allowWrites() { writable_ = true; }
  // Writes record recno in place through a window, as a pwrite would (into the page
  // cache); false, and nothing written, when the map cannot take it (no window at hand,
  // or the record lies beyond the file).
  bool write(int fd, uint32_t recno, size_t length, const char* data);
  // The file was cut to bytes (so the map must not be read beyond them).
  void cut(uint64_t bytes);

 private:
  struct Window {
    uint64_t index = UINT64_MAX;  // offset >> kWindowShift, or none
    char* base = nullptr;
    uint64_t used = 0;
  };
  Window* find(uint64_t index);
  Window* map(int fd, uint64_t index);
  bool within(int fd, uint64_t end);
  static bool readRecord(int fd, uint64_t offset, size_t length, std::string& record);
  std::vector<Window> windows_;
  Window* last_ = nullptr;  // the window of the last read
  bool writable_ = false;
  uint64_t valid_ = 0;  // bytes of the file known to exist
  uint64_t clock_ = 0;
  uint64_t lastMiss_ = UINT64_MAX;     // the window of the last read that had none mapped
  uint32_t misses_ = 0, inOrder_ = 0;  // recent reads of new windows, those of the next one
};

class HeldWrites {
 public:
  // Records of length bytes; write() asks for write-out once budget bytes are held.
  void start(size_t length, size_t budget);
  bool active() const { return length_ != 0; }
  bool empty() const { return held_.empty(); }
  bool full() const { return bytes_.size() >= budget_; }
  // The held bytes of record recno, or nullptr.
  const char* find(uint32_t recno) const;
  void write(uint32_t recno, const char* data);
  // Byte length the file has once everything held is written (at least fileBytes).
  uint64_t endBytes(uint64_t fileBytes) const;
  // Writes everything held to fd in record order; 0, or errno with nothing dropped.
  int writeOut(int fd);
  // The bytes of the file the last writeOut wrote to, from the first held record to the
  // end of the last (both 0 before any).
  uint64_t writtenFrom() const { return writtenFrom_; }
  uint64_t writtenEnd() const { return writtenEnd_; }

 private:
  // The place in the table of recno, or the free place where it goes.
  size_t place(uint32_t recno) const;
  void grow();
  static constexpr uint32_t kFree = UINT32_MAX;
  size_t length_ = 0, budget_ = 0;
  uint32_t highest_ = 0;
  std::vector<uint32_t> held_;  // record numbers held: copy i is at i x length_ in bytes_
  // Open addressing from record number to its copy (kFree: an empty place).
  std::vector<uint32_t> keys_, copies_;
  int shift_ = 64;  // 64 - log2 of the number of runs of eight places
  std::string bytes_;
  uint64_t writtenFrom_ = 0, writtenEnd_ = 0;
};

// Starts writing the file's dirty pages in [from, end) to the disk without waiting for
// them (a sync later finds less to do); end 0: to the end of the file.
void startWriteBack(int fd, uint64_t from, uint64_t end);

}  // namespace koral::rt::engine
