/*
 * Reads each record from the file once per round and serves later calls from held_ through two
 * indexes, one by the text asked for and one by file position. After a miss, keepInserted files
 * the new record under missed_, so no other find may come between. A pointer from find ends with
 * the next call, because held_ may grow or be emptied.
 */
#include "programs/invbuild/held_records.h"

#include "common/program.h"

namespace koral::invbuild {

HeldRecords::Held* HeldRecords::find(const std::string& fresh) {
  if (auto it = byFresh_.find(fresh); it != byFresh_.end()) return &held_[it->second];
  missed_ = fresh;  // fresh may be the routine's own record, which a write-back changes
  if (held_.size() >= limit_) writeBack();
  file_.rec = missed_;
  if (file_.op(opGetEqual) != 0) {
    file_.rec = missed_;
    return nullptr;
  }
  file_.op(opGetPosition);
  return hold(missed_, file_.keyBuffer, true);
}

void HeldRecords::keepInserted() {
  file_.op(opGetPosition);
  hold(missed_, file_.keyBuffer, false);
}

HeldRecords::Held* HeldRecords::hold(const std::string& fresh, std::string position, bool found) {
  // Two texts whose key bytes agree find one record: it is held once.
  if (found) {
    if (auto it = byPosition_.find(position); it != byPosition_.end()) {
      byFresh_.emplace(fresh, it->second);
      return &held_[it->second];
    }
  }
  const size_t i = held_.size();
  held_.push_back(Held{position, file_.rec});
  byFresh_.emplace(fresh, i);
  byPosition_.emplace(std::move(position), i);
  return &held_[i];
}

void HeldRecords::writeBack() {
  for (Held& h : held_) {
    if (!h.changed) continue;
    file_.keyBuffer = h.position;
    if (file_.op(opGetDirect) != 0) raiseError(90, file_.name() + " record not found again");
    // The held text goes in after the read by position, which loads the file's own copy into the
    // same record.
    file_.rec = h.record;
    file_.op(opUpdate);
  }
  held_.clear();
  byFresh_.clear();
  byPosition_.clear();
}

}  // namespace koral::invbuild
