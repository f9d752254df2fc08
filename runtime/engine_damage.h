// Damage of a keyed-file pair: a clean index (no interrupted write left it behind) that
// disagrees with its data. The slot test compares the slots the index lists with the
// slots of the data file and reads no record unless they differ, so it is cheap enough
// for every open; the free-slot test also holds the free list against the all-NUL slots
// of the data and so reads the whole .DAT (for copies, where the data is read anyway).
// Each text names the data file and the records concerned.
#pragma once

#include <lmdb.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace koral::rt::engine {

class OpenPair;

// Empty when the index lists exactly dataSlots slots; else what is missing or extra.
std::string slotCountDamage(const OpenPair& pair, MDB_txn* txn, uint64_t dataSlots);

// The slot test, then every slot of the data: free exactly where the free list says.
// Empty when nothing disagrees.
std::string freeSlotDamage(const OpenPair& pair, MDB_txn* txn, uint64_t dataSlots);

// Ascending record numbers, kept as a few ranges for a message: "records 996-1000".
class RecordList {
 public:
  void add(uint64_t recno);
  uint64_t count() const { return count_; }
  // "record 7", "records 3, 9-12" (the first few ranges, then "...").
  std::string text(const char* noun = "record") const;

 private:
  static constexpr size_t kShownRanges = 6;
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
  uint64_t count_ = 0;
  bool more_ = false;
};

}  // namespace koral::rt::engine
