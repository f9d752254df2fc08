// Writing an agency into a data directory through the keyed-file engine.
#include "tools/koral/agency/agency.h"

#include <sys/stat.h>

#include <fstream>

#include "common/fileservices.h"
#include "runtime/keyed_engine.h"

namespace koral::agency {

namespace {

// An agency is written in a fixed order: records into the keyed files, then the control record,
// then the invoice formats. The first failure stops the work, and nothing is rolled back, so files
// already handled keep their new records.
std::string prefix(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

bool addRecords(const std::string& path, const std::string& name,
                const std::vector<std::string>& records, std::string& error) {
  int status = 0;
  auto f = rt::KeyedFile::open(path, rt::OpenMode::kSingleUser, status, error);
  if (!f) {
    error = "cannot open " + name + ": " + error;
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if ((status = f->insert(records[i])) != 0) {
      // Records are counted from 1 in the message, so index 0 is reported as record 1.
      error = name + " refused record " + std::to_string(i + 1) + " (status " +
              std::to_string(status) + ")";
      return false;
    }
  }
  return f->flush() == 0;
}

bool writeControl(const std::string& path, const std::string& record, std::string& error) {
  int status = 0;
  auto k = rt::KeyedFile::open(path, rt::OpenMode::kSingleUser, status, error);
  std::string old;
  // The first record is read to have a current one for update; its old content is not used. Each
  // step runs only if the one before it succeeded.
  if (k && k->getFirst(0, old) == 0 && k->update(record) == 0 && k->flush() == 0) return true;
  error = "cannot write the control record" + (error.empty() ? "" : ": " + error);
  return false;
}

bool writeFormats(const std::string& dir, const std::map<std::string, std::string>& formats,
                  std::string& error) {
  // Without formats no IFF directory is made.
  if (formats.empty()) return true;
  std::string iff = prefix(dir) + "IFF";
  ::mkdir(iff.c_str(), 0777);
  for (const auto& [name, bytes] : formats) {
    // The name becomes part of a path, so it is checked before the file is opened.
    if (!isPlainFileName(name)) {
      error = "invoice format name " + name + " is not a plain file name";
      return false;
    }
    std::ofstream out(iff + "/" + name + ".IFF", std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing brings out write errors such as a full disk while they can still be reported; a
    // failed open ends here too.
    if (!out.flush()) {
      error = "cannot write " + iff + "/" + name + ".IFF";
      return false;
    }
  }
  return true;
}

}  // namespace

bool writeAgency(const std::string& dir, const Agency& agency, std::string& error) {
  for (const auto& [name, records] : agency.files) {
    if (!isPlainFileName(name)) {
      error = "file name " + name + " is not a plain file name";
      return false;
    }
    if (!addRecords(prefix(dir) + name, name, records, error)) return false;
  }
  // An empty control record means that the existing one stays as it is.
  if (!agency.control.empty() && !writeControl(prefix(dir) + "PBCONTRL", agency.control, error))
    return false;
  return writeFormats(dir, agency.formats, error);
}

}  // namespace koral::agency
