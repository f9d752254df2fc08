// The lookup memo: a small table of slots chosen by a hash of the database and key bytes.
#include "runtime/engine_lookup.h"

#include <cstring>

namespace koral::rt::engine {

uint64_t LookupMemo::hashOf(MDB_dbi dbi, std::string_view prefix) {
  uint64_t h = 0x9E3779B97F4A7C15ull * (dbi + 1);
  size_t i = 0;
  // Whole words first, then the tail byte by byte: 20 bytes take two words and four single steps.
  for (; i + 8 <= prefix.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, prefix.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  }
  for (; i < prefix.size(); ++i) h = (h ^ static_cast<unsigned char>(prefix[i])) * 0x100000001B3ull;
  // Multiplication carries bits only upward, so high bits are folded down into the low six that
  // choose among 64 slots.
  return h ^ (h >> 31);
}

bool LookupMemo::find(MDB_dbi dbi, std::string_view prefix, uint64_t hash, uint64_t epoch,
                      uint32_t& recno) const {
  const Slot& s = slots_[hash % kSlots];
  // Different keys can share a slot, so the hash alone proves nothing.
  if (s.epoch != epoch || s.dbi != dbi || s.version != version(dbi) || s.prefix != prefix)
    return false;
  recno = s.recno;
  return true;
}

void LookupMemo::keep(MDB_dbi dbi, std::string_view prefix, uint64_t hash, uint64_t epoch,
                      uint32_t recno) {
  // Replaces whatever the slot held; a displaced lookup simply misses next time.
  Slot& s = slots_[hash % kSlots];
  s.epoch = epoch;
  s.version = version(dbi);
  s.dbi = dbi;
  s.recno = recno;
  s.prefix.assign(prefix);
}

void LookupMemo::changed(MDB_dbi dbi) {
  // An unlisted database counts as version 0, so its first change makes 1 and outdates entries
  // kept before.
  if (dbi >= versions_.size()) versions_.resize(dbi + 1, 0);
  ++versions_[dbi];
}

}  // namespace koral::rt::engine
