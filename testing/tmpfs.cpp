// The tmpfs of the full-disk tests and its filler file.
#include "testing/tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/test_files.h"

namespace koral::testing {

// A non-empty path_ is the sign that the mount stands: a failed constructor clears it, and the
// destructor then does nothing. Check mounted() before used, leave or makeRoom, which work on that
// path without asking.
Tmpfs::Tmpfs(uint64_t bytes) {
  if (::geteuid() != 0) {
    why_ = "mounting a tmpfs needs root";
    return;
  }
  path_ = makeScratchDir("/tmp/koral-full-disk-XXXXXX");
  const std::string options = "size=" + std::to_string(bytes);
  if (path_.empty() || ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    // The message is built before rmdir, which could change errno.
    why_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
    if (!path_.empty()) ::rmdir(path_.c_str());
    path_.clear();
  }
}

Tmpfs::~Tmpfs() {
  if (path_.empty()) return;
  ::umount2(path_.c_str(), MNT_DETACH);
  ::rmdir(path_.c_str());
}

uint64_t Tmpfs::used() const {
  struct statvfs fs {};
  ::statvfs(path_.c_str(), &fs);
  return static_cast<uint64_t>(fs.f_blocks - fs.f_bfree) * fs.f_frsize;
}

void Tmpfs::leave(uint64_t room) const {
  struct statvfs fs {};
  ::statvfs(path_.c_str(), &fs);
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // posix_fallocate reserves real blocks, where a merely extended file would be sparse and take no
  // room. With 100000 bytes free and room 4096, the filler gets 95904.
  if (free > room) posix_fallocate(fd, 0, static_cast<off_t>(free - room));
  ::close(fd);
}

void Tmpfs::makeRoom() const { ::unlink(filler().c_str()); }

}  // namespace koral::testing
