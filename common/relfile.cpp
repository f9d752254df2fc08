// Relative-file operations. In network mode the search for the last record and the
// write that follows it are done under one lock of the whole file, so that two
// workstations appending at once cannot both take the same record number. A working
// copy in single-user mode holds its inserts and writes them out in one piece.
#include "common/relfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fileservices.h"
#include "common/program.h"
#include "runtime/channels.h"
#include "runtime/write_fault.h"

namespace koral {

namespace {

// The file-lock routine: TRUE locks the whole file, FALSE releases it; a lock that
// cannot be had is error 249. Single-user runs need no lock.
void fileLock(bool lock, int fd) {
  if (program().networkMode != 1) return;
  struct flock fl {};
  fl.l_type = static_cast<short>(lock ? F_WRLCK : F_UNLCK);
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLKW, &fl) != 0) raiseError(249);
}

bool isEmptyRecord(const std::string& r) {
  for (char c : r)
    if (c != '\0') return false;
  return true;
}

constexpr size_t kHeldBytes = size_t{1} << 20;

}  // namespace

RelativeFile::RelativeFile(std::string name, int fieldLength, Guard guard)
    : name_(std::move(name)), fieldLength_(fieldLength), guard_(guard) {
  rec.assign(static_cast<size_t>(fieldLength_), ' ');
}

RelativeFile::~RelativeFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RelativeFile::op(int fileOp) {
  Program& p = program();
  p.fb.fileName = name_;
  p.fb.fileOp = fileOp;
  if (!guardOpen(guard_)) return p.fb.fileStatus = 0;
  std::string path = p.path(name_);
  switch (fileOp) {
    case opOpen: {
      int channel = 0, status = 0;
      rt::allocateChannel(channel, status);
      if (status != 0) raiseError(246);
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
      if (fd < 0) {
        rt::releaseChannel(channel);
        raiseError(errno == EACCES ? 70 : 76, path);
      }
      fd_ = fd;
      channel_ = channel;
      last_ = -1;
      written_ = false;
      held_.clear();
      fileSetup(path, p.networkMode);
      rec.assign(static_cast<size_t>(fieldLength_), ' ');
      struct stat st {};
      ::fstat(fd_, &st);
      recordNumber = static_cast<int32_t>(st.st_size / fieldLength_);
      p.fb.recordLength = fieldLength_;
      return p.fb.fileStatus = 0;
    }
    case opClose:
      if (fd_ >= 0) {
        if (holding()) {
          writeOutHeld();
          if (written_ && !scratch_ && ::fdatasync(fd_) != 0)
            raiseError(errno == ENOSPC ? 61 : 57, name_);
        }
        ::close(fd_);
        fd_ = -1;
        rt::releaseChannel(channel_);
        channel_ = 0;
      }
      return p.fb.fileStatus = 0;
    case opInsert:
      if (fd_ < 0) return p.fb.fileStatus = 3;
      insert();
      return p.fb.fileStatus = 0;
    default:
      raiseError(252, name_);
  }
}

// The number of the last non-empty record of the file (0 when there is none).
off_t RelativeFile::lastRecord() const {
  struct stat st {};
  ::fstat(fd_, &st);
  off_t last = st.st_size / fieldLength_;
  std::string r(static_cast<size_t>(fieldLength_), '\0');
  while (last >= 1) {
    ssize_t n = ::pread(fd_, r.data(), r.size(), (last - 1) * fieldLength_);
    if (n == fieldLength_ && !isEmptyRecord(r)) break;
    --last;
  }
  return last;
}

bool RelativeFile::holding() const { return holdWrites_ && program().networkMode != 1; }

void RelativeFile::insert() {
  std::string kept = rec;
  kept.resize(static_cast<size_t>(fieldLength_), ' ');
  if (holding()) {
    if (last_ < 0) last_ = lastRecord();
    const off_t at = last_ + 1;
    if (rt::writeFaultHere(name_.c_str())) raiseError(61, name_);
    hold(at, kept);
    // An empty record is passed over by the next search, so the next insert takes its place.
    if (!isEmptyRecord(kept)) last_ = at;
    rec = kept;
    recordNumber = static_cast<int32_t>(at);
    return;
  }
  fileLock(true, fd_);
  const off_t last = lastRecord();
  off_t at = last * fieldLength_;
  ssize_t n = rt::writeFaultHere(name_.c_str()) ? -1 : ::pwrite(fd_, kept.data(), kept.size(), at);
  fileLock(false, fd_);
  if (n != fieldLength_) raiseError(errno == ENOSPC ? 61 : 57, name_);
  rec = kept;
  recordNumber = static_cast<int32_t>(last + 1);
}

// Puts record number at among the held records, which stay one run of consecutive records.
void RelativeFile::hold(off_t at, const std::string& record) {
  const auto length = static_cast<off_t>(fieldLength_);
  const off_t heldCount = static_cast<off_t>(held_.size()) / length;
  if (!held_.empty() && (at < heldFrom_ || at > heldFrom_ + heldCount)) writeOutHeld();
  if (held_.empty()) heldFrom_ = at;
  const size_t offset = static_cast<size_t>((at - heldFrom_) * length);
  if (offset == held_.size()) {
    held_ += record;
  } else {
    held_.replace(offset, record.size(), record);
  }
  if (held_.size() >= kHeldBytes) writeOutHeld();
}

void RelativeFile::writeOutHeld() {
  if (held_.empty()) return;
  const off_t at = (heldFrom_ - 1) * static_cast<off_t>(fieldLength_);
  // A short write goes on with the rest: the next call says why it stopped.
  for (size_t done = 0; done < held_.size();) {
    ssize_t n =
        ::pwrite(fd_, held_.data() + done, held_.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) raiseError(n == 0 || errno == ENOSPC ? 61 : 57, name_);
    done += static_cast<size_t>(n);
  }
  // The close syncs these pages: the disk takes them while the run goes on.
  if (!scratch_)
    (void)::sync_file_range(fd_, at, static_cast<off_t>(held_.size()), SYNC_FILE_RANGE_WRITE);
  held_.clear();
  written_ = true;
}

}  // namespace koral
