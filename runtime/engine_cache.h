// Memory in front of a .DAT in single-user mode. RecordCache: a few blocks of consecutive
// records, filled by one pread each and kept in step with every write the pair makes, so
// that a pass in key order (mostly record order too) costs one system call per block
// instead of one per record; a read far from the one before reads only its record. The
// owner drops it whenever another process may have written. HeldWrites: the record writes
// of a working copy, held in memory and written out in record order, consecutive records
// in one call, when they fill their budget or the pair is flushed.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace koral::rt::engine {

class RecordCache {
 public:
  // Reads record recno (from 1) of length bytes through the cache; false on a short read.
  bool read(int fd, uint32_t recno, size_t length, std::string& record);
  // Keeps the cache in step with a successful write of one record.
  void wrote(uint32_t recno, size_t length, const char* data);
  void clear();

 private:
  static constexpr size_t kBlocks = 8;
  static constexpr uint32_t kRecordsPerBlock = 128;
  struct Block {
    uint64_t number = UINT64_MAX;  // block number, or none
    size_t records = 0;            // whole records held
    std::string bytes;
  };
  std::array<Block, kBlocks> blocks_;
  uint32_t last_ = 0;  // the record read before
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
