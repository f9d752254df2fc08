// Maps the numbered file operations onto the keyed-file engine. Handles are indexes
// into a table of open files; each open file also holds a channel.
#include "runtime/record_manager.h"

#include <map>
#include <memory>
#include <vector>

#include "runtime/channels.h"
#include "runtime/keyed_engine.h"
#include "runtime/runtime_error.h"

namespace koral::rt {

namespace {

// Carries out the operation named in a FileBlock and leaves the outcome in that block. Open and
// create put a KeyedFile into a table slot and hand its index back as the handle; later calls find
// the file by that handle and pass the record to the engine. A slot without a file is free. The
// table, data path, network mode and create area are one process-wide state, and the last three
// must be set before the open or create that uses them.
struct OpenFile {
  std::unique_ptr<KeyedFile> file;
  std::string name;
  int channel = 0;
};

struct State {
  std::string dataPath;
  int networkMode = 0;
  std::array<uint8_t, 256> createArea{};
  std::vector<OpenFile> files = std::vector<OpenFile>(1);  // handle 0 unused
  std::string got;  // the record a read returns, before it takes the buffer's place
};

State& state() {
  static State s;
  return s;
}

// Gives null for zero, negative or too large handles and for closed slots. The pointer goes into
// the vector, so it must not be kept across freeHandle, which can grow the table and move its
// entries.
OpenFile* lookup(int handle) {
  auto& f = state().files;
  if (handle <= 0 || static_cast<size_t>(handle) >= f.size() ||
      !f[static_cast<size_t>(handle)].file)
    return nullptr;
  return &f[static_cast<size_t>(handle)];
}

// Takes the lowest free slot: with 1 and 3 open and 2 closed it returns 2, and with all three open
// it adds slot 4. The slot counts as free until a file is put in it.
int freeHandle() {
  auto& f = state().files;
  for (size_t h = 1; h < f.size(); ++h)
    if (!f[h].file) return static_cast<int>(h);
  f.emplace_back();
  return static_cast<int>(f.size() - 1);
}

std::string basePath(const std::string& name) { return state().dataPath + name; }

// Statuses that mean the file itself cannot be used: reported as file errors.
bool isFileFault(int status) {
  return status == kIoError || status == kBadRecordLength || status == kNotAnIndex ||
         status == kBadCreateSpec || status == kDamaged || status == kNoSpace;
}

// A close whose writes cannot be made durable is a file error (held writes of a working
// copy reach the disk only here).
void closeHandle(FileBlock& b) {
  OpenFile* of = lookup(b.fileHandle);
  int status = kOk;
  // Closing a handle that is not open succeeds. For an open file, the channel and slot are given
  // up even when the flush fails.
  if (of) {
    status = of->file->flush();
    if (status != kOk) {
      // The message must be fetched before the file object is destroyed below.
      b.detail = of->file->lastError();
      if (b.detail.empty()) b.detail = basePath(of->name) + ": cannot write the file";
    }
    releaseChannel(of->channel);
    of->file.reset();
  }
  b.fileHandle = 0;
  b.fileChannel = 0;
  b.fileStatus = status;
  if (status != kOk) b.fileError = fileErrorNumber(status);
}

void openFile(FileBlock& b) {
  if (lookup(b.fileHandle)) closeHandle(b);
  std::string error;
  int status = 0;
  auto file = KeyedFile::open(basePath(b.fileName),
                              state().networkMode == 1 ? OpenMode::kShared : OpenMode::kSingleUser,
                              status, error);
  if (!file) {
    // A missing file object with status 0 must not look like success to the caller.
    b.fileStatus = status == 0 ? kFileNotFound : status;
    b.detail = error;
    if (isFileFault(b.fileStatus)) b.fileError = fileErrorNumber(b.fileStatus);
    return;
  }
  if (b.holdWrites)
    file->holdWrites(KeyedFile::kHeldWriteBudget,
                     b.scratch ? KeyedFile::Held::kScratch : KeyedFile::Held::kSyncedAtClose);
  int channel = 0, cs = 0;
  // The channel comes before the handle, so when none is available the table is untouched and the
  // local file object is destroyed on return.
  allocateChannel(channel, cs);
  if (cs != 0) {
    b.fileStatus = 1;
    b.fileError = 246;
    return;
  }
  int handle = freeHandle();
  OpenFile& of = state().files[static_cast<size_t>(handle)];
  of.file = std::move(file);
  of.name = b.fileName;
  of.channel = channel;
  b.fileHandle = handle;
  b.fileChannel = channel;
  b.fieldChannel = channel;
  b.recordLength = of.file->recordLength();
  b.recordNumber = static_cast<int32_t>(of.file->recordCount());
  b.fileStatus = 0;
}

void createFile(FileBlock& b) {
  if (lookup(b.fileHandle)) closeHandle(b);
  std::string error;
  int status = KeyedFile::create(basePath(b.fileName), state().createArea, error);
  if (status != 0) {
    b.fileStatus = status;
    b.detail = error;
    b.fileError = fileErrorNumber(status);
    return;
  }
  // A successful create goes on to open the file, so the block ends up with a handle just as after
  // opOpen.
  openFile(b);
}

}  // namespace

int fileErrorNumber(int status) { return status == kNoSpace ? kDiskFull : kFileErrorBase + status; }

void setDataPath(const std::string& dataPath) { state().dataPath = dataPath; }
const std::string& dataPath() { return state().dataPath; }
void setNetworkMode(int networkMode) { state().networkMode = networkMode; }
std::array<uint8_t, 256>& createArea() { return state().createArea; }

void recordManager(FileBlock& b, std::string& record) {
  b.fileError = 0;
  b.detail.clear();
  switch (b.fileOp) {
    case opOpen:
      openFile(b);
      return;
    case opCreate:
      createFile(b);
      return;
    case opClose:
      closeHandle(b);
      return;
    default:
      break;
  }
  OpenFile* of = lookup(b.fileHandle);
  if (!of) {
    b.fileStatus = kFileNotOpen;
    return;
  }
  KeyedFile& f = *of->file;
  // The engine gets a record of exactly the file's length: with length 80, a text of 30 gains 50
  // blanks and one of 100 loses its last 20 characters.
  if (record.size() != static_cast<size_t>(f.recordLength()))
    record.resize(static_cast<size_t>(f.recordLength()), ' ');
  int k = b.keyNumber;
  // Stays in force for an operation number that no case below handles.
  int s = kInvalidOperation;
  std::string& got = state().got;
  bool read = true;
  switch (b.fileOp) {
    case opInsert:
      s = f.insert(record);
      read = false;
      break;
    case opUpdate:
      s = f.update(record);
      read = false;
      break;
    case opDelete:
      s = f.remove();
      read = false;
      break;
    case opGetEqual:
      s = f.getEqual(k, record, got);
      break;
    case opGetNext:
      s = f.getNext(k, got);
      break;
    case opGetPrevious:
      s = f.getPrevious(k, got);
      break;
    case opGetGreaterOrEqual:
      s = f.getGreaterOrEqual(k, record, got);
      break;
    case opGetFirst:
      s = f.getFirst(k, got);
      break;
    case opGetLast:
      s = f.getLast(k, got);
      break;
    case opGetPosition:
      // The position goes into keyBuffer and got is not filled, so read must be false or the swap
      // below would put an older record into the caller's buffer.
      s = f.getPosition(b.keyBuffer);
      read = false;
      break;
    case opGetDirect:
      s = f.getDirect(b.keyBuffer, got);
      break;
    default:
      read = false;
      break;
  }
  // Reads fill got first, so a failed one leaves the caller's record as it was. The swap copies no
  // bytes, and the old buffer serves the next read.
  if (read && s == kOk) record.swap(got);
  b.fileStatus = s;
  // Other statuses, such as kInvalidOperation, reach the caller in fileStatus alone.
  if (isFileFault(s)) {
    b.fileError = fileErrorNumber(s);
    b.detail = f.lastError();
  }
}

// The table keeps its size and its slots become free. Handles still stored in FileBlocks are
// refused by lookup until a later open reuses their slot.
void closeAllFiles() {
  for (auto& of : state().files) {
    if (of.file) {
      of.file->flush();
      releaseChannel(of.channel);
      of.file.reset();
    }
  }
}

// Closes nothing: handles and channels stay valid.
void startWritingOut() {
  for (auto& of : state().files)
    if (of.file) of.file->startWriteBack();
}

}  // namespace koral::rt
