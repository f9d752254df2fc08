// A run of the product's programs from the tool: a scratch directory holding the
// common block's hand-over file and the chain log, the environment the programs
// read, and the child process that runs the chain.
#pragma once

#include <string>
#include <vector>

#include "common/commonblock.h"

namespace koral::tool {

class Handover {
 public:
  // Makes the scratch directory; ok() says whether that worked.
  Handover();
  ~Handover();
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  bool ok() const { return !dir_.empty(); }
  std::string blockPath() const { return dir_ + "/COMMON"; }
  std::string chainLogPath() const { return dir_ + "/CHAIN.LOG"; }

  struct Child {
    bool headless = true;
    std::string keys;       // the key script (headless runs)
    std::string screenLog;  // empty: none
  };
  // Writes the block, starts program from the program directory and waits for the
  // chain to end. Returns the exit status (128 + signal when killed), or -1 with a
  // message in error when it could not start.
  int run(const CommonBlock& block, const std::string& program, const Child& child,
          std::string& error);

  // The programs that ran, from the chain log.
  std::vector<std::string> chain() const;

 private:
  std::string dir_;
};

// The directory programs are started from: KORAL_BIN, else the tool's own directory.
std::string programDirectory();
// A plain program name: letters and digits, at most 8.
bool isProgramName(const std::string& name);

}  // namespace koral::tool
