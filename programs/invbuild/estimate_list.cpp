// The estimate work list: ten slots in memory, the rest in the spill file.
#include "programs/invbuild/estimate_list.h"

#include <cstdio>

#include "common/program.h"
#include "runtime/record_manager.h"

namespace koral::invbuild {

namespace {

// Every slot must be exactly kSlotLength bytes, since spill offsets are computed from it: longer
// text is cut and shorter text padded.
std::string slotOf(const std::string& text) {
  std::string slot = text.substr(0, EstimateWorkList::kSlotLength);
  slot.resize(EstimateWorkList::kSlotLength, ' ');
  return slot;
}

}  // namespace

EstimateWorkList::EstimateWorkList(std::string spillPath)
    : rec(kSlotLength, ' '), spillPath_(std::move(spillPath)) {}

EstimateWorkList::~EstimateWorkList() {
  // Only the stream is closed here; the spill file itself is removed by opClose.
  if (spill_.is_open()) spill_.close();
}

void EstimateWorkList::openSpill() {
  if (spill_.is_open()) return;
  // An old spill file is reused: its records are rewritten as the list grows.
  spill_.open(spillPath_, std::ios::in | std::ios::out | std::ios::binary);
  // Opening for both reading and writing does not create a missing file, so an empty one is made
  // first and opened again. Append mode keeps the contents should the file exist after all.
  if (!spill_.is_open()) {
    std::ofstream create(spillPath_, std::ios::binary | std::ios::app);
    create.close();
    spill_.open(spillPath_, std::ios::in | std::ios::out | std::ios::binary);
  }
  if (!spill_.is_open()) raiseError(246, "estimate work list " + spillPath_ + " cannot be opened");
}

void EstimateWorkList::put(int index, const std::string& slot) {
  if (index < kInMemory) {
    memory_[static_cast<size_t>(index)] = slot;
    return;
  }
  openSpill();
  // An earlier failed read leaves error bits set, and the seek and write would then do nothing.
  spill_.clear();
  // Entry 11 is written at (11 - 10) * 190 = 190, the second record. The cast comes before the
  // multiplication so that the offset is not computed as an int.
  spill_.seekp(static_cast<std::streamoff>(index - kInMemory) * kSlotLength);
  spill_.write(slot.data(), kSlotLength);
  // Flushing brings a write error out now, where the next line can report it.
  spill_.flush();
  if (!spill_) raiseError(246, "estimate work list " + spillPath_ + " cannot be written");
}

std::string EstimateWorkList::take(int index) {
  if (index < kInMemory) return memory_[static_cast<size_t>(index)];
  openSpill();
  std::string slot(kSlotLength, ' ');
  spill_.clear();
  spill_.seekg(static_cast<std::streamoff>(index - kInMemory) * kSlotLength);
  spill_.read(slot.data(), kSlotLength);
  // A record cut short by the end of the file also sets the error state, so a partial slot is
  // never returned.
  if (!spill_) raiseError(246, "estimate work list " + spillPath_ + " cannot be read");
  return slot;
}

int EstimateWorkList::op(int operation) {
  switch (operation) {
    case rt::opOpen:
      openSpill();
      // Opening empties the list but not the file. Old records cannot be reached, because reads
      // stop at count_ and inserts overwrite from the start.
      return op(rt::opDelete);
    case rt::opInsert:
      rec = slotOf(rec);
      put(count_, rec);
      // The new entry becomes the current one, so an update straight after an insert rewrites it.
      current_ = count_++;
      return 0;
    case rt::opUpdate:
      // There is no current entry until an insert or a successful get-first, nor after a delete.
      if (current_ < 0 || current_ >= count_) return 1;
      rec = slotOf(rec);
      put(current_, rec);
      return 0;
    case rt::opGetFirst:
      if (count_ == 0) return 1;
      current_ = 0;
      rec = take(0);
      return 0;
    case rt::opGetNext:
      // At the last entry the position and rec stay as they are, so that entry can still be
      // updated.
      if (current_ < 0 || current_ + 1 >= count_) return 1;
      rec = take(++current_);
      return 0;
    case rt::opDelete:
      for (std::string& slot : memory_) slot.assign(kSlotLength, ' ');
      count_ = 0;
      current_ = -1;
      return 0;
    case rt::opClose:
      if (spill_.is_open()) spill_.close();
      // The stream is closed before its file is removed, and the list is then emptied as by
      // opDelete.
      std::remove(spillPath_.c_str());
      return op(rt::opDelete);
    default:
      raiseError(246, "estimate work list operation " + std::to_string(operation));
  }
  return 0;
}

}  // namespace koral::invbuild
