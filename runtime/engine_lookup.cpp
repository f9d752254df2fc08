// The lookup memo: a small table of slots chosen by a hash of the database and key bytes.
#include "runtime/engine_lookup.h"

namespace koral::rt::engine {

size_t LookupMemo::slotOf(MDB_dbi dbi, std::string_view prefix) {
  uint64_t h = 1469598103934665603ull ^ dbi;
  for (unsigned char c : prefix) h = (h ^ c) * 1099511628211ull;
  return static_cast<size_t>(h ^ (h >> 29)) % kSlots;
}

bool LookupMemo::find(MDB_dbi dbi, std::string_view prefix, uint64_t epoch, uint32_t& recno) const {
  const Slot& s = slots_[slotOf(dbi, prefix)];
  if (s.epoch != epoch || s.dbi != dbi || s.version != version(dbi) || s.prefix != prefix)
    return false;
  recno = s.recno;
  return true;
}

void LookupMemo::keep(MDB_dbi dbi, std::string_view prefix, uint64_t epoch, uint32_t recno) {
  Slot& s = slots_[slotOf(dbi, prefix)];
  s.epoch = epoch;
  s.version = version(dbi);
  s.dbi = dbi;
  s.recno = recno;
  s.prefix.assign(prefix);
}

void LookupMemo::changed(MDB_dbi dbi) {
  if (dbi >= versions_.size()) versions_.resize(dbi + 1, 0);
  ++versions_[dbi];
}

}  // namespace koral::rt::engine
