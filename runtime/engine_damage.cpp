// The slot and free-slot tests of a pair's index against its data, and their texts.
#include "runtime/engine_damage.h"

#include <unistd.h>

#include <algorithm>

#include "runtime/engine_index.h"
#include "runtime/engine_pair.h"
#include "runtime/engine_spec.h"

namespace koral::rt::engine {
namespace {

// Only exactly 1 takes the singular, so 0 gives "0 records".
std::string counted(uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The free list from slot `from` on, as record numbers.
std::vector<uint64_t> freeSlotsFrom(const OpenPair& pair, MDB_txn* txn, uint64_t from) {
  // The result is in key order, and the callers rely on it rising, as they walk it alongside the
  // slot numbers. If the cursor does not open, the list is empty, just as when no slot is free.
  std::vector<uint64_t> out;
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn, pair.dbs().freeSlots, &cursor) != 0) return out;
  std::string start;
  appendRecordNumber(static_cast<uint32_t>(from), start);
  MDB_val key{start.size(), start.data()}, value;
  // MDB_SET_RANGE stops at the first key not below the start, so slot `from` need not be free
  // itself.
  for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_SET_RANGE); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT))
    out.push_back(recordNumberOf(key));
  mdb_cursor_close(cursor);
  return out;
}

// The index lists slots past the end of the data.
std::string slotsGone(const OpenPair& pair, MDB_txn* txn, uint64_t dataSlots, uint64_t listed) {
  // Splits the lost slots into free ones and records by walking the free list in step with the
  // slot numbers. With 10 slots in the data, 13 listed and slot 12 free, records 11 and 13 are
  // reported.
  std::vector<uint64_t> freed = freeSlotsFrom(pair, txn, dataSlots + 1);
  RecordList records, free;
  auto nextFree = freed.begin();
  for (uint64_t n = dataSlots + 1; n <= listed; ++n) {
    while (nextFree != freed.end() && *nextFree < n) ++nextFree;
    if (nextFree != freed.end() && *nextFree == n) {
      free.add(n);
    } else {
      records.add(n);
    }
  }
  // Losing only free slots costs no record, so it gets its own text; once a record is gone, the
  // free slots are not mentioned.
  if (records.count() == 0)
    return pair.datPath() +
           ": the data file is shorter than its index: " + counted(free.count(), "free slot") +
           " gone (" + free.text("slot") + ")";
  return pair.datPath() + ": the index lists " + counted(records.count(), "record") +
         " the data file no longer holds (" + records.text() + ")";
}

// The data holds slots past the last one the index lists.
std::string slotsUnlisted(const OpenPair& pair, uint64_t dataSlots, uint64_t listed) {
  // Slots that are all free get a milder text, since no record is missing from the index.
  const size_t length = pair.spec().recordLength;
  RecordList records;
  bool read =
      forEachSlot(pair.datFd(), length, listed + 1, dataSlots, [&](uint64_t n, const char* bytes) {
        if (!isFreeSlot(bytes, length)) records.add(n);
      });
  if (read && records.count() == 0)
    return pair.datPath() + ": the data file has " + counted(dataSlots - listed, "free slot") +
           " beyond the " + std::to_string(listed) + " its index lists";
  // When the scan fails, free slots cannot be told from records, so the partial list is replaced
  // by all slots past the listed ones.
  if (!read) {
    RecordList all;
    for (uint64_t n = listed + 1; n <= dataSlots; ++n) all.add(n);
    records = all;
  }
  return pair.datPath() + ": the data file holds " + counted(records.count(), "record") +
         " its index does not list (" + records.text() + ")";
}

}  // namespace

// Numbers must come in rising order for neighbours to join: 5, 6, 7, 9 become the ranges 5-7 and
// 9. Once kShownRanges ranges exist, a number can still lengthen the last one; others are only
// counted and set more_, which bounds the memory used on a badly damaged file.
void RecordList::add(uint64_t recno) {
  ++count_;
  if (!ranges_.empty() && ranges_.back().second + 1 == recno) {
    ranges_.back().second = recno;
  } else if (ranges_.size() < kShownRanges) {
    ranges_.emplace_back(recno, recno);
  } else {
    more_ = true;
  }
}

// The plural follows the count of numbers, not of ranges, so the single range 5-7 still reads
// "slots 5-7". The dots show that some numbers were left out, though the count includes them.
std::string RecordList::text(const char* noun) const {
  std::string out = noun;
  if (count_ != 1) out += "s";
  for (size_t i = 0; i < ranges_.size(); ++i) {
    out += i == 0 ? " " : ", ";
    out += std::to_string(ranges_[i].first);
    if (ranges_[i].second != ranges_[i].first) out += "-" + std::to_string(ranges_[i].second);
  }
  if (more_) out += ", ...";
  return out;
}

// Compares only the two slot counts, and returns an empty string when they agree; what the slots
// hold is left to freeSlotDamage.
std::string slotCountDamage(const OpenPair& pair, MDB_txn* txn, uint64_t dataSlots) {
  const uint64_t listed = pair.slotCount(txn);
  if (listed > dataSlots) return slotsGone(pair, txn, dataSlots, listed);
  if (listed < dataSlots) return slotsUnlisted(pair, dataSlots, listed);
  return "";
}

// The counts are settled first, because a slot-by-slot comparison needs both sides to cover the
// same slots. After that one pass over the data checks each slot against the free list, in both
// directions.
std::string freeSlotDamage(const OpenPair& pair, MDB_txn* txn, uint64_t dataSlots) {
  std::string damage = slotCountDamage(pair, txn, dataSlots);
  if (!damage.empty() || dataSlots == 0) return damage;
  const size_t length = pair.spec().recordLength;
  std::vector<uint64_t> freed = freeSlotsFrom(pair, txn, 1);
  auto nextFree = freed.begin();
  RecordList zeroed, unlisted;
  bool read = forEachSlot(pair.datFd(), length, 1, dataSlots, [&](uint64_t n, const char* bytes) {
    while (nextFree != freed.end() && *nextFree < n) ++nextFree;
    // The free list has just been moved up to n or beyond, so an equal number means that the index
    // lists this slot as free.
    const bool listedFree = nextFree != freed.end() && *nextFree == n;
    const bool free = isFreeSlot(bytes, length);
    if (free && !listedFree) zeroed.add(n);
    if (!free && listedFree) unlisted.add(n);
  });
  // A scan that broke off proves nothing about the rest, so its partial findings are dropped.
  if (!read) return pair.datPath() + ": the data file cannot be read";
  if (zeroed.count() > 0)
    damage = pair.datPath() + ": the index lists " + counted(zeroed.count(), "record") +
             " whose slots in the data file are all NUL (" + zeroed.text() + ")";
  // Both kinds of damage can occur together; the second text then follows after "; " without
  // repeating the path.
  if (unlisted.count() > 0)
    damage += (damage.empty() ? pair.datPath() + ": " : "; ") +
              std::string("the data file holds ") + counted(unlisted.count(), "record") +
              " in slots its index lists as free (" + unlisted.text() + ")";
  return damage;
}

}  // namespace koral::rt::engine
