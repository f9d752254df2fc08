// Chain identities (random, in the environment every program of the chain inherits)
// and clearance files: one line "subject<TAB>chain id".
#include "common/clearance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "common/fileservices.h"
#include "runtime/write_fault.h"

namespace koral {

namespace {

// Four 32-bit values of eight padded hex digits each give 32 characters, which fit the buffer with
// their null.
std::string freshId() {
  std::random_device random;
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

// The running chain's identity without making one: empty when it has none.
std::string runningChain() {
  const char* id = std::getenv(kChainIdVariable);
  return id != nullptr ? id : "";
}

// Looks at the first line only and splits it at the first tab, so a subject must hold no tab or
// line break to be read back as written. An empty file fails at getline and so holds no clearance.
bool readClearance(const std::string& path, std::string& subject, std::string& chain) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return false;
  subject = line.substr(0, tab);
  chain = line.substr(tab + 1);
  // Without this, a line with no chain would match a process that has no identity, since both
  // would be empty.
  return !chain.empty();
}

// The output stream exposes no descriptor, so the file is opened again; fsync covers the file's
// data whichever descriptor wrote it.
bool synced(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string chainId() {
  if (runningChain().empty()) startNewChain();
  return runningChain();
}

void startNewChain() { ::setenv(kChainIdVariable, freshId().c_str(), 1); }

bool writeClearance(const std::string& path, const std::string& subject, int networkMode,
                    std::string& error) {
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the file is synced and renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << subject << '\t' << chainId() << "\r\n";
    out.flush();
    if (!out || rt::writeFaultHere(tmp.c_str())) {
      error = "cannot write " + path;
      deleteFile(tmp);
      return false;
    }
  }
  // The sync comes before the rename, so that the final name does not come to stand for contents
  // still unwritten.
  if (!synced(tmp) || renameFile(tmp, path) != 0) {
    error = "cannot write " + path;
    deleteFile(tmp);
    return false;
  }
  fileSetup(path, networkMode);
  return true;
}

// Compares with runningChain and not chainId, so that asking does not give the process an
// identity.
bool holdsClearance(const std::string& path, const std::string& subject) {
  std::string cleared, chain;
  return readClearance(path, cleared, chain) && cleared == subject && chain == runningChain();
}

bool writeSpentClearance(const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Closing before the test lets a failed close show in the stream's state.
  out.close();
  if (!out || rt::writeFaultHere(path.c_str())) {
    error = "cannot write " + path;
    deleteFile(path);
    return false;
  }
  return true;
}

}  // namespace koral
