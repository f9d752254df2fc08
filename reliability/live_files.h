// The live files of a run as the reliability tests judge them: which keyed pairs and
// relative files a run from one state to another may change (its scratch files left out),
// their dumps before and after, which of them a broken run left as before ('B') or as
// after ('A'), and the data directory of such a mix, for the reference run that must give
// what a re-run on the broken state gives.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "reliability/harness.h"

namespace koral::reliability {

inline constexpr char kAbsent[] = "<absent>";

// Files a program writes as its own scratch: working copies and the build's outputs.
const std::set<std::string>& scratchFiles();

class LiveFiles {
 public:
  // The live files of a run from the state in `before` to the one in `after`, without the
  // shared scratch files and `scratch`.
  LiveFiles(const Workbench& w, const std::string& before, const std::string& after,
            const std::set<std::string>& scratch = {});

  const std::vector<std::string>& names() const { return names_; }
  // How many live files the run changes.
  int changed() const;
  // For each file the run changes, in order: 'A' when dir holds it as after, 'B' as before;
  // the files that are neither go to halfChanged.
  std::string mix(const std::string& dir, std::vector<std::string>& halfChanged) const;
  // The files a mix has as after the run, by name ("none" for a mix wholly as before).
  std::string asAfter(const std::string& mix) const;
  // Makes `to` the state before the run with the files of `mix` as after it.
  void makeMixed(const std::string& mix, const std::string& to) const;

 private:
  std::map<std::string, std::string> state(const std::string& dir) const;

  const Workbench& w_;
  std::string before_, after_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> beforeState_, afterState_;
};

}  // namespace koral::reliability
