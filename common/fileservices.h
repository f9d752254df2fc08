// Operating-system file services of the programs: upper-casing in place, deleting,
// existence tests, renames, keyed-file pairs, and hand-over of shared files.
#pragma once

#include <string>

namespace koral {

// Every "a" to "z" becomes upper case; other characters are left alone.
void upperInPlace(std::string& text);
// Deletes a file; returns 0 or the operating system's code (2 not found, 3 path not
// found, 5 access denied).
int deleteFile(const std::string& path);
// 0 when the file exists, else the code as deleteFile. Tests by status, never by
// opening (an index another routine holds open must not be opened and closed).
int fileExists(const std::string& path);
// Renames a file over another atomically; 0 or the code as deleteFile.
int renameFile(const std::string& from, const std::string& to);
// Deletes dataPath + name + ".DAT" and ".IDX"; a missing file is no error.
void deleteKeyedPair(const std::string& dataPath, const std::string& name);
// Makes a new or renamed data file shareable by the group (network mode only).
void fileSetup(const std::string& path, int networkMode);
// True when a name from data can be a plain file name inside the data directory:
// no path separator, no "..", no control character, not empty.
bool isPlainFileName(const std::string& name);

}  // namespace koral
