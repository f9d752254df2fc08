// Live files of a run: their dumps, mixes of before and after, and mixed directories.
#include "reliability/live_files.h"

#include <unistd.h>

namespace koral::reliability {

namespace {

// Relative files have no .IDX, so keyedFiles() cannot find them. The dot in a name is what later
// marks it as a single file, not a .DAT/.IDX pair.
const char* const kRelativeFiles[] = {"PRPOST.DAT", "PBTRCTL.DAT"};

// Replaces one live file in `to`. A name without a dot moves as a pair, so data and index come
// from the same state; with absent set the old files are only deleted.
void takeFile(const std::string& from, const std::string& to, const std::string& name,
              bool absent) {
  std::vector<std::string> parts = name.find('.') != std::string::npos
                                       ? std::vector<std::string>{name}
                                       : std::vector<std::string>{name + ".DAT", name + ".IDX"};
  for (const auto& p : parts) {
    ::unlink((to + "/" + p).c_str());
    ::unlink((to + "/" + p + "-lock").c_str());
    if (!absent) writeFile(to + "/" + p, readFile(from + "/" + p));
  }
}

}  // namespace

const std::set<std::string>& scratchFiles() {
  static const std::set<std::string> files = {"PBMASTN",  "ARCHNEW",  "PBGLJRLN",
                                              "PB2GLNEW", "APXREFN",  "PRPOSTN.DAT",
                                              "PBEOMMAS", "PBEOMJOB", "PBUNAPCR"};
  return files;
}

// Keeps a reference to w, which must outlive this object. The set drops duplicates and sorts the
// names, which fixes the order of letters in a mix.
LiveFiles::LiveFiles(const Workbench& w, const std::string& before, const std::string& after,
                     const std::set<std::string>& scratch)
    : w_(w), before_(before), after_(after) {
  std::set<std::string> names;
  for (const auto& n : keyedFiles(before)) names.insert(n);
  for (const auto& n : keyedFiles(after)) names.insert(n);
  for (const char* n : kRelativeFiles) names.insert(n);
  for (const auto& n : names)
    if (!scratchFiles().count(n) && !scratch.count(n)) names_.push_back(n);
  // names_ must be complete by now, since state() dumps just the files listed there.
  beforeState_ = state(before);
  afterState_ = state(after);
}

std::map<std::string, std::string> LiveFiles::state(const std::string& dir) const {
  std::map<std::string, std::string> state;
  for (const auto& f : names_) {
    bool there = f.find('.') != std::string::npos ? fileThere(dir + "/" + f)
                                                  : fileThere(dir + "/" + f + ".DAT");
    // The marker makes a file that the run creates or deletes compare as changed.
    state[f] = there ? w_.dump(dir, f) : kAbsent;
  }
  return state;
}

int LiveFiles::changed() const {
  int n = 0;
  for (const auto& f : names_) n += beforeState_.at(f) != afterState_.at(f);
  return n;
}

// If X and Z change, Y does not, and dir holds X as after and Z as before, the result is "AB". A
// changed file matching neither state also gets 'B', so read halfChanged too; it is appended to,
// not cleared.
std::string LiveFiles::mix(const std::string& dir, std::vector<std::string>& halfChanged) const {
  auto now = state(dir);
  std::string mix;
  for (const auto& f : names_) {
    bool asBefore = now[f] == beforeState_.at(f), asAfter = now[f] == afterState_.at(f);
    if (!asBefore && !asAfter) halfChanged.push_back(f);
    if (beforeState_.at(f) != afterState_.at(f)) mix += asAfter ? 'A' : 'B';
  }
  return mix;
}

std::string LiveFiles::asAfter(const std::string& mix) const {
  std::string names;
  size_t k = 0;
  for (const auto& f : names_) {
    if (beforeState_.at(f) == afterState_.at(f)) continue;
    // k moves on for changed files alone, so mix needs changed() letters from this same object.
    if (mix[k++] == 'A') names += (names.empty() ? "" : " ") + f;
  }
  return names.empty() ? "none" : names;
}

void LiveFiles::makeMixed(const std::string& mix, const std::string& to) const {
  copyDirectory(before_, to);
  size_t k = 0;
  for (const auto& f : names_) {
    if (beforeState_.at(f) == afterState_.at(f)) continue;
    // A file the run deleted is removed from the copy, not written with the marker as its content.
    if (mix[k++] == 'A') takeFile(after_, to, f, afterState_.at(f) == kAbsent);
  }
}

}  // namespace koral::reliability
