// The estimate work list: the billed estimate entries of the category being billed, in
// 190-byte slots, the first ten in memory and the rest in a random spill file of
// 190-byte records (record n is list entry 10 + n). Operations use the keyed-file codes.
#pragma once

#include <array>
#include <fstream>
#include <string>

namespace koral::invbuild {

class EstimateWorkList {
 public:
  static constexpr int kSlotLength = 190;
  static constexpr int kInMemory = 10;

  // spillPath: the spill file, opened (created, or reused as it is) at opOpen.
  explicit EstimateWorkList(std::string spillPath);
  ~EstimateWorkList();
  EstimateWorkList(const EstimateWorkList&) = delete;
  EstimateWorkList& operator=(const EstimateWorkList&) = delete;

  // opOpen, opInsert, opUpdate, opGetFirst, opGetNext, opDelete, opClose; 0 = done,
  // 1 = empty list or past the last entry. Any other code raises error 246.
  int op(int operation);

  // The record copy of the current entry (read by first/next, written by insert/update),
  // always kSlotLength bytes; a shorter text given is padded with blanks.
  std::string rec;
  int count() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  void put(int index, const std::string& slot);
  std::string take(int index);
  void openSpill();

  std::string spillPath_;
  std::fstream spill_;
  std::array<std::string, kInMemory> memory_;
  int count_ = 0;
  int current_ = -1;  // 0-based index of the current entry
};

}  // namespace koral::invbuild
