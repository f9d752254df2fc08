// What recent exact lookups of a pair found, for single-user mode: the first index entry
// holding a key's bytes (or that none does), per database. An entry is good only within
// the transaction that found it and while no write has changed its database since, so a
// hit gives exactly what a search of the index would give.
#pragma once

#include <lmdb.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koral::rt::engine {

class LookupMemo {
 public:
  // The hash a lookup of prefix in dbi goes by.
  static uint64_t hashOf(MDB_dbi dbi, std::string_view prefix);
  // True when a lookup of prefix in dbi was kept in transaction epoch and dbi has not
  // changed since; recno is then the record it found (0: none holds the key).
  bool find(MDB_dbi dbi, std::string_view prefix, uint64_t hash, uint64_t epoch,
            uint32_t& recno) const;
  void keep(MDB_dbi dbi, std::string_view prefix, uint64_t hash, uint64_t epoch, uint32_t recno);
  // An entry of dbi was added or removed.
  void changed(MDB_dbi dbi);
  // Changes of dbi so far.
  uint64_t version(MDB_dbi dbi) const { return dbi < versions_.size() ? versions_[dbi] : 0; }

 private:
  struct Slot {
    uint64_t epoch = 0;  // 0: empty (transaction serials start at 1)
    uint64_t version = 0;
    MDB_dbi dbi = 0;
    uint32_t recno = 0;
    std::string prefix;
  };
  static constexpr size_t kSlots = 64;
  std::array<Slot, kSlots> slots_;
  std::vector<uint64_t> versions_;  // by database: changes so far
};

}  // namespace koral::rt::engine
