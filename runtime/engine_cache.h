// A small read cache of a .DAT for single-user mode: a few blocks of consecutive records,
// filled by one pread each and kept in step with every write the pair makes, so that a
// pass in key order (mostly record order too) costs one system call per block instead of
// one per record; a read far from the one before reads only its record. The owner drops
// the cache whenever another process may have written.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace koral::rt::engine
