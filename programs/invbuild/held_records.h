// Records of a keyed file that the build adds amounts to again and again (the G/L
// summary, the journal): each is read once, then changed in memory, and the file gets
// its last text when the records are written back. A record the file lacks is inserted
// at once, so that every record takes the slot it always took.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/keyedfile.h"

namespace koral::invbuild {

class HeldRecords {
 public:
  struct Held {
    std::string position;  // for opGetDirect
    std::string record;
    bool changed = false;  // set by whoever changes the record
  };

  // Writes back and lets go of every record once `limit` are held.
  explicit HeldRecords(KeyedFileRoutine& file, size_t limit = 4096) : file_(file), limit_(limit) {}

  // The record that `fresh` (a blank record with its key fields set) finds by key 0, held
  // for changing until the next call; nullptr when the file has none, with the routine's
  // record set to `fresh` (the caller inserts it, then keeps it). A file whose guard keeps
  // it shut finds every record and writes none, as its routine does.
  Held* find(const std::string& fresh);
  // The routine's record was just inserted for the text find last missed: it is held from
  // now on.
  void keepInserted();
  // Writes every changed record back.
  void writeBack();

 private:
  Held* hold(const std::string& fresh, std::string position, bool found);
  KeyedFileRoutine& file_;
  size_t limit_;
  std::vector<Held> held_;
  std::unordered_map<std::string, size_t> byFresh_, byPosition_;
  std::string missed_;
};

}  // namespace koral::invbuild
