// Test helper: a temporary data directory with KOIDX definitions and empty keyed files
// made straight through the engine, and headless runs of a program chain with a common
// block as the menu makes it. Programs not built here are stood in for by scripts.
#pragma once

#include <string>
#include <vector>

#include "common/commonblock.h"

namespace koral::testing {

struct KeyedFileDef {
  std::string name;
  int recordLength;
  std::vector<std::pair<int, int>> segments;  // key 0: (position from 1, length)
  bool duplicates = true;
};

class DataDir {
 public:
  DataDir();
  ~DataDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }

  // Writes the KOIDX definitions and creates every file of the list empty.
  void define(const std::vector<KeyedFileDef>& defs, bool createFiles = true);
  void insert(const std::string& name, const std::string& record);
  // Empties a defined file (created anew from its definition).
  void recreate(const std::string& name);
  std::vector<std::string> records(const std::string& name) const;  // key 0 order
  std::string readText(const std::string& name) const;
  void writeText(const std::string& name, const std::string& text) const;
  bool exists(const std::string& name) const;

  // A program directory: links to the built programs named, scripts for the others
  // (a stand-in script records its name in the chain log and ends).
  void programs(const std::vector<std::string>& built, const std::vector<std::string>& scripted);

  struct RunResult {
    int status = 0;
    std::vector<std::string> chain;
    CommonBlock block;
    std::string screenLog;
    std::string stderrText;
  };
  RunResult run(const std::string& program, const CommonBlock& block, const std::string& keys);
  // Starts the program like run() and kills it (SIGKILL) after the given time; false
  // when it had ended by itself before.
  bool runKilledAfter(const std::string& program, const CommonBlock& block, const std::string& keys,
                      int microseconds);
  // Copies the data files of another directory over this one's (not the programs).
  void copyDataFrom(const DataDir& other) const;
  // The names in the data directory, the program directory and run logs left out.
  std::vector<std::string> dataFileNames() const;
  // `koral check` of the directory (or of one file): 0 when every index matches its data.
  int koralCheck(std::string& output, const std::string& file = "") const;
  CommonBlock menuBlock() const { return menuCommonBlock(path_); }

  // Every run of the directory belongs to one chain (as if one menu choice had started
  // them all) until newChain() starts another.
  void newChain();
  // Runs MONCLOSE from the menu through the checklist (answered "Y") and the
  // restriction checks, which gives the chain the clearance to close the period;
  // VORROPTS must be a stand-in. False when the checks did not pass.
  bool passMonthEndChecks();

 private:
  int start(const std::string& program, const CommonBlock& block, const std::string& keys);
  std::string path_;
  std::string binPath_;
  std::vector<KeyedFileDef> defs_;
  std::string chain_ = "datadir-chain";
};

// The definitions of the files the month-end uses.
std::vector<KeyedFileDef> monthEndFiles();

}  // namespace koral::testing
