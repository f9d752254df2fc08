// The record manager: numbered operations on keyed files through the file-access
// parameter block, on top of the keyed-file engine. Files are named without path or
// extension; the data path set at start-up and ".DAT"/".IDX" are added here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace koral::rt {

enum FileOp : int {
  opOpen = 0,
  opClose = 1,
  opInsert = 2,
  opUpdate = 3,
  opDelete = 4,
  opGetEqual = 5,
  opGetNext = 6,
  opGetPrevious = 7,
  opGetGreaterOrEqual = 9,
  opGetFirst = 12,
  opGetLast = 13,
  opCreate = 14,
  opGetPosition = 22,
  opGetDirect = 23,
};

// Errors the record manager reports through fileError (beyond statuses): a file it
// cannot read or write. The number is kFileErrorBase plus the engine status, except
// that a full disk is the run time's disk-full error (61).
inline constexpr int kFileErrorBase = 1000;

// The error number the record manager raises for an engine status that makes a file
// unusable (a full disk: 61).
int fileErrorNumber(int status);

struct FileBlock {
  int fileOp = 0;
  std::string fileName;
  int fileHandle = 0;
  int fileChannel = 0;
  int keyNumber = 0;
  int fileStatus = 0;
  int fileError = 0;
  int fieldChannel = 0;
  int32_t recordNumber = 0;
  int recordLength = 0;
  std::string keyBuffer;
  bool holdWrites = false;  // in, opOpen and opCreate: a working copy (single-user mode)
  bool scratch = false;     // in, with holdWrites: a copy no commit makes live (never synced)
  std::string detail;       // the engine's message behind a non-zero status or fileError
};

void setDataPath(const std::string& dataPath);
const std::string& dataPath();
void setNetworkMode(int networkMode);

// The create area: receives a create block before opCreate.
std::array<uint8_t, 256>& createArea();

// Performs block.fileOp on block.fileName with `record` as the record buffer.
void recordManager(FileBlock& block, std::string& record);

// Closes every keyed file still open (before a chain or exit); makes writes durable.
void closeAllFiles();

// Starts writing every open working copy to the disk without waiting, so that closing
// them one after the other waits for the disk once rather than once per file.
void startWritingOut();

}  // namespace koral::rt
