// Replacing live files by their working copies without ever losing one. The renames
// to make are written to a journal in the data directory before the first of them;
// each rename replaces its target atomically; the journal goes when all are done. A
// run cut off at any point is completed by the next program that starts there, under
// the data directory's run lock. Both hold the replacement lock while they rename, so
// that a keyed-file pair is never opened half replaced.
#pragma once

#include <string>
#include <vector>

namespace koral {

struct Replacement {
  std::string source;       // working copy, a name without extension
  std::string destination;  // live file
  bool keyedPair = true;    // .DAT and .IDX; false: a single file named with its extension
};

struct ReplacementResult {
  std::vector<std::string> replaced;  // destinations now holding their working copy
  std::vector<std::string> skipped;   // rows whose working copy (or half of it) was missing
};

// Replaces every row whose working files all exist; rows with a missing working file
// leave their live files untouched. False with a message when the journal cannot be
// written (nothing renamed then) or a rename fails (the journal stays for the next start).
bool replaceLiveFiles(const std::string& dataPath, const std::vector<Replacement>& rows,
                      ReplacementResult& result, std::string& error, int networkMode = 0);

// Completes a replacement that a crash interrupted; true when there was none or it is
// now complete.
bool completeInterruptedReplacement(const std::string& dataPath, std::string& error);

// The journal's file name inside the data directory.
inline constexpr const char* kReplaceJournal = "REPLACE.JNL";

}  // namespace koral
