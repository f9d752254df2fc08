// koral load: adds records to a keyed or relative file from raw lines or CSV. The load
// works on a scratch copy that replaces the live file only when every record went in,
// so a bad line leaves the file as it was. A keyed file that KOIDX defines but the
// directory does not hold yet is made from its definition, and only when the load succeeds.
#include <iostream>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "common/replace.h"
#include "runtime/keyed_engine.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"
#include "tools/koral/record_text.h"

namespace koral::tool {

namespace {

void deleteScratchPair(const std::string& base) {
  for (const char* ext : {".DAT", ".IDX", ".IDX-lock"}) deleteFile(base + ext);
}

bool liveSpec(const std::string& base, const DataFile& file, rt::CreateSpec& spec,
              std::string& error) {
  int status = 0;
  auto f = rt::KeyedFile::open(base, rt::OpenMode::kSingleUser, status, error);
  if (!f) {
    error = "cannot open " + file.name + " (status " + std::to_string(status) + "): " + error;
    return false;
  }
  if (f->recordLength() != file.length) {
    error = file.name + " has records of " + std::to_string(f->recordLength()) +
            " bytes, its layout " + std::to_string(file.length);
    return false;
  }
  spec = f->createSpec();
  return true;
}

// The create block of a keyed file the directory does not hold yet, from its KOIDX
// definition.
bool definedSpec(const std::string& prefix, const DataFile& file, rt::CreateSpec& spec,
                 std::string& error) {
  std::string definition, why;
  if (!koidxDefinition(prefix, file.name, definition, why)) {
    error = file.name + " is not in the data directory and cannot be made: " + why;
    return false;
  }
  rt::FileSpec decoded;
  if (!createSpecFromKoidx(definition, spec) || !rt::FileSpec::decode(spec, decoded, why)) {
    error = "the KOIDX definition of " + file.name + " has no usable keys";
    return false;
  }
  if (decoded.recordLength != file.length) {
    error = "the KOIDX definition of " + file.name + " has records of " +
            std::to_string(decoded.recordLength) + " bytes, its layout " +
            std::to_string(file.length);
    return false;
  }
  return true;
}

// Inserts the records into the scratch pair; the line of a refused record in error.
bool fillScratch(const std::string& scratch, const std::vector<std::string>& records,
                 const std::vector<int>& lineOf, std::string& error) {
  int status = 0;
  auto f = rt::KeyedFile::open(scratch, rt::OpenMode::kSingleUser, status, error);
  if (!f) return false;
  for (size_t i = 0; i < records.size(); ++i) {
    status = f->insert(records[i]);
    if (status == rt::kDuplicateKey) {
      error = "line " + std::to_string(lineOf[i]) + ": duplicate key";
      return false;
    }
    if (status != 0) {
      error = "line " + std::to_string(lineOf[i]) + ": insert failed with status " +
              std::to_string(status);
      return false;
    }
  }
  if (f->flush() != 0) {
    error = "cannot write the records";
    return false;
  }
  return true;
}

bool swapIn(const std::string& prefix, const std::string& scratch, const DataFile& file,
            bool keyedPair, std::string& error) {
  ReplacementResult result;
  if (!replaceLiveFiles(prefix, {{scratch, file.name, keyedPair}}, result, error)) return false;
  if (result.replaced.empty()) {
    error = "the loaded copy of " + file.name + " went missing";
    return false;
  }
  return true;
}

bool loadKeyed(const std::string& prefix, const DataFile& file,
               const std::vector<std::string>& records, const std::vector<int>& lineOf,
               bool replace, std::string& error) {
  std::string live = prefix + file.name;
  rt::CreateSpec spec;
  // A keyed file the directory does not hold yet (a working file) is made from KOIDX.
  bool held = pathExists(live + ".DAT") || pathExists(live + ".IDX");
  if (held ? !liveSpec(live, file, spec, error) : !definedSpec(prefix, file, spec, error))
    return false;
  std::string scratch = scratchName("KLD");
  std::string base = prefix + scratch;
  deleteScratchPair(base);
  int status = replace || !held ? rt::KeyedFile::create(base, spec, error)
                                : rt::KeyedFile::copyPair(live, base, error);
  bool ok = status == 0 && fillScratch(base, records, lineOf, error) &&
            swapIn(prefix, scratch, file, true, error);
  deleteScratchPair(base);
  return ok;
}

bool loadRelative(const std::string& prefix, const DataFile& file,
                  const std::vector<std::string>& records, bool replace, std::string& error) {
  std::string live = prefix + file.name, bytes;
  if (!pathExists(live)) {
    error = "no file " + file.name + " in the data directory";
    return false;
  }
  if (!replace && !readWholeFile(live, bytes, error)) return false;
  // Keep the records up to the last one in use; a new record follows it.
  size_t n = static_cast<size_t>(file.length), lastUsed = 0;
  const std::string empty(n, '\0');
  for (size_t at = 0; at + n <= bytes.size(); at += n)
    if (bytes.compare(at, n, empty) != 0) lastUsed = at + n;
  std::string out = bytes.substr(0, lastUsed);
  for (const auto& r : records) out += r;
  std::string scratch = scratchName("KLD") + ".TMP";
  if (!writeWholeFile(prefix + scratch, out, error)) return false;
  bool ok = swapIn(prefix, scratch, file, false, error);
  deleteFile(prefix + scratch);
  return ok;
}

}  // namespace

int loadCommand(const LoadOptions& o) {
  DirectoryLock lock(o.dir, "koral load " + o.file);
  if (!lock.ok()) return lock.status();
  DataFile file;
  std::string error, text;
  if (!findDataFile(o.file, file, error) || !readSource(o.source, text, error)) {
    complain("load: " + error);
    return 1;
  }
  ParsedRecords parsed;
  if (!parseRecords(file, text, o.raw, parsed, error)) {
    complain("load " + file.name + ": " + error + "; nothing was loaded");
    return 1;
  }
  const std::vector<std::string>& records = parsed.records;
  std::string prefix = dirPrefix(o.dir);
  bool ok = file.keyed ? loadKeyed(prefix, file, records, parsed.lines, o.replace, error)
                       : loadRelative(prefix, file, records, o.replace, error);
  if (!ok) {
    complain("load " + file.name + ": " + error + "; nothing was loaded");
    return 1;
  }
  std::cout << records.size() << " records loaded into " << file.name << '\n';
  return 0;
}

}  // namespace koral::tool
