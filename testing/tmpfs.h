// A small tmpfs for the full-disk tests: mounted on a scratch directory for the object's
// lifetime (lazily detached at the end, even when a test fails), and a filler file that
// leaves only so much room on it. Mounting needs root; mounted() says whether it worked
// and why() why not, for the skip note.
#pragma once

#include <cstdint>
#include <string>

namespace koral::testing {

class Tmpfs {
 public:
  explicit Tmpfs(uint64_t bytes);
  ~Tmpfs();
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return !path_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }

  // Bytes in use on the file system.
  uint64_t used() const;
  // Takes all but `room` bytes of what is free with the filler file.
  void leave(uint64_t room) const;
  // Removes the filler.
  void makeRoom() const;

 private:
  std::string filler() const { return path_ + "/FILLER"; }
  std::string path_, why_;
};

}  // namespace koral::testing
