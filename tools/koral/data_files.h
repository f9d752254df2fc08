// What the tool knows about a data file: its layout, whether it is a keyed pair or a
// relative file, and where it lives in a data directory; plus the small file helpers
// the commands share.
#pragma once

#include <string>
#include <vector>

#include "records/registry.h"

namespace koral::tool {

struct DataFile {
  std::string name;  // as named in the directory: "CLIENT", "PRPOST.DAT"
  const rec::FileLayout* layout = nullptr;
  bool keyed = true;
  int length = 0;
};

// Looks a file name up (case-insensitive; a relative file also without its ".DAT", so
// PRPOST is PRPOST.DAT); false with a message for an unknown or unsafe name.
bool findDataFile(const std::string& name, DataFile& out, std::string& error);

// The KOIDX record that defines the keyed file `name` in the data directory at prefix;
// false with a message when the directory has no KOIDX or KOIDX no definition of name.
bool koidxDefinition(const std::string& prefix, const std::string& name, std::string& record,
                     std::string& error);

// The data directory with exactly one trailing '/'.
std::string dirPrefix(const std::string& dir);

// The records of a keyed file (base: its path without .DAT/.IDX) in the order of key;
// false with a message when it cannot be opened or read, or has no such key.
bool keyedRecords(const std::string& base, const DataFile& file, int key,
                  std::vector<std::string>& records, std::string& error);

// Whole-file helpers; false with a message on failure.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);
bool readSource(const std::string& source, std::string& bytes, std::string& error);
// Writes to a temporary name beside path and renames it into place.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error);
bool pathExists(const std::string& path);
// A command's whole output: to path through writeWholeFile, or to standard output when
// path is empty.
bool writeOutput(const std::string& path, const std::string& bytes, std::string& error);

// The lines of a text: LF or CR LF ends; a last line without an end counts.
std::vector<std::string> splitLines(const std::string& text);

// Records of a relative file in order, empty (all-NUL) slots left out.
std::vector<std::string> relativeRecords(const std::string& bytes, int length);

// A scratch name inside the data directory, unique to this process.
std::string scratchName(const char* prefix);

// Prints "koral: message" on standard error.
void complain(const std::string& message);

// A command that writes a data directory's files holds the directory's run lock while
// it lives (and completes an interrupted replacement of live files first). When another
// run holds the lock, ok() is false, the reason has been printed and status() is the
// command's exit status. A directory that is not there, or is no data directory (no
// KOIDX) unless the command is making one, is left to the command to report.
class DirectoryLock {
 public:
  DirectoryLock(const std::string& dir, const std::string& what, bool making = false);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  bool ok() const { return status_ == 0; }
  int status() const { return status_; }

 private:
  int status_ = 0;
  bool held_ = false;
};

}  // namespace koral::tool
