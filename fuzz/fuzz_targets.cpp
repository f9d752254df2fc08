// The bodies of the fuzz targets. A reader may refuse any input; it must not crash, hang
// or leave a file it could not read changed.
#include "fuzz/fuzz_targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "common/commonblock.h"
#include "common/invoiceformat.h"
#include "common/keyedfile.h"
#include "records/csv.h"
#include "records/definitions.h"
#include "records/koidx.h"
#include "records/registry.h"
#include "runtime/console.h"
#include "runtime/keyed_engine.h"

namespace koral::fuzz {

namespace {

// The view borrows the caller's bytes without copying them, so it must not outlive the buffer
// handed to the target.
std::string_view bytesOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The abort ends the whole process, which is how both libFuzzer and the replay test notice a
// broken promise. A target that merely returns has accepted the reader's refusal as a valid
// answer.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// A missing file reads as an empty string, the same as an empty one.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller opens it.
void writeAll(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// A directory of this process with a small keyed file PBTAX (a few records) to damage.
const std::string& templateDir() {
  // Built once per process, on the first keyed_open input; later inputs only read the finished
  // template.
  static const std::string dir = [] {
    std::string d = "/tmp/koral-fuzz-" + std::to_string(::getpid()) + "/";
    ::mkdir(d.c_str(), 0700);
    // atexit takes a plain function pointer, so the lambda captures nothing and builds the path
    // again from the process id.
    std::atexit(
        [] { std::system(("rm -rf /tmp/koral-fuzz-" + std::to_string(::getpid())).c_str()); });
    for (const auto& def : rec::indexDefinitions()) {
      std::string koidx = rec::koidxRecord(def);
      rt::CreateSpec spec{};
      // rfind from position 0 is a prefix test, and the trailing space keeps longer names that
      // begin with CLIENT from matching.
      if (rec::get(koidx, rec::koidx::definedFileName).rfind("CLIENT ", 0) != 0 ||
          !createSpecFromKoidx(koidx, spec))
        continue;
      std::string error;
      require(rt::KeyedFile::create(d + "TEMPLATE", spec, error) == 0, "template create");
      int status = 0;
      auto f = rt::KeyedFile::open(d + "TEMPLATE", rt::OpenMode::kSingleUser, status, error);
      require(f != nullptr, "template open");
      // The keys run 1000, 1007 and so on to 1273, all four digits, so the replacement keeps the
      // record at its fixed length.
      for (int i = 0; i < 40; ++i) {
        std::string r(static_cast<size_t>(f->recordLength()), ' ');
        r.replace(0, 4, std::to_string(1000 + i * 7));
        f->insert(r);
      }
      f->flush();
    }
    // Also catches the case where no definition matched, since the .DAT then reads as empty.
    require(readAll(d + "TEMPLATE.DAT").size() > 0, "template has no records");
    return d;
  }();
  return dir;
}

}  // namespace

void invoiceFormat(const uint8_t* data, size_t size) {
  InvoiceFormat format;
  bool usable = parseInvoiceFormat(bytesOf(data, size), format);
  require(usable == format.usable, "invoice format: usable differs from the result");
  if (!usable) return;
  // The results are dropped: the calls only have to return, for line numbers 0, 7 and so on up to
  // 994.
  for (int line = 0; line < 1000; line += 7) printCode(format, line);
  sortKey(format, "CATEGORY NAME", "123", "250307");
}

void csvLoad(const uint8_t* data, size_t size) {
  auto layouts = rec::fileLayouts();
  if (size == 0 || layouts.empty()) return;
  // The first byte picks the layout, wrapped to the number of layouts; the rest is text that is
  // read twice, as CSV and as raw lines.
  const rec::FileLayout& file = *layouts[data[0] % layouts.size()];
  std::string text(bytesOf(data + 1, size - 1));
  std::istringstream in(text);
  rec::CsvReader reader(in);
  std::vector<std::string> names, values;
  std::string error, record;
  if (reader.next(names) && rec::checkCsvHeader(file, names, error)) {
    // A refused row does not end the loop, and the cap bounds the time spent on one input.
    for (int rows = 0; rows < 10000 && reader.next(values); ++rows)
      if (rec::recordFromCsv(file, names, values, record, error))
        require(record.size() == static_cast<size_t>(file.length), "csv: record length");
  }
  std::istringstream lines(text);
  // Runs even when the CSV header was refused. getline removes the line feed only, so a carriage
  // return still reaches the raw reader.
  for (std::string line; std::getline(lines, line);)
    if (rec::rawLineToRecord(file, line, record, error))
      require(record.size() == static_cast<size_t>(file.length), "raw: record length");
}

void commonBlock(const uint8_t* data, size_t size) {
  CommonBlock block;
  std::string error;
  if (!decodeCommonBlock(std::string(bytesOf(data, size)), block, error)) return;
  CommonBlock again;
  require(decodeCommonBlock(encodeCommonBlock(block), again, error), "common block: re-read");
  // Compares two encodings, not the encoding with the input, so a block may be accepted in a form
  // the encoder would not write.
  require(encodeCommonBlock(again) == encodeCommonBlock(block), "common block: round trip");
}

void keyScript(const uint8_t* data, size_t size) {
  std::vector<rt::ScriptKey> keys, again;
  std::string error;
  if (!rt::parseKeyScript(bytesOf(data, size), keys, error)) return;
  require(rt::parseKeyScript(rt::formatKeyScript(keys), again, error), "key script: re-read");
  require(again.size() == keys.size(), "key script: round trip");
}

void keyedOpen(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const std::string& dir = templateDir();
  std::string base = dir + "DAMAGED";
  std::string dat = readAll(dir + "TEMPLATE.DAT"), idx = readAll(dir + "TEMPLATE.IDX");
  // High byte first: the seed bytes 1 and 0 give 256. Each case wraps the value to the range it
  // can use.
  size_t at = (size_t{data[1]} << 8 | data[2]);
  std::string_view rest = bytesOf(data + 3, size - 3);
  switch (data[0] % 4) {
    case 0:
      // The modulus is size plus one, so that every length from empty to complete can occur.
      dat.resize(at % (dat.size() + 1));
      break;
    case 1:
      idx.resize(at % (idx.size() + 1));
      break;
    case 2:
      // The offset stays within the first 8192 bytes. The third seed gives offset 16 and
      // overwrites four bytes with "xyzw", leaving the length as it was.
      idx.replace(at % 8192, std::min(rest.size(), idx.size() - at % 8192), rest);
      break;
    default:
      idx = std::string(rest);
      break;
  }
  // Both files are written afresh for each input, so damage does not build up; dat and idx stay in
  // memory for the comparison after a refusal.
  writeAll(base + ".DAT", dat);
  writeAll(base + ".IDX", idx);
  ::unlink((base + ".IDX-lock").c_str());
  int status = 0;
  std::string error, record;
  {
    auto f = rt::KeyedFile::open(base, rt::OpenMode::kSingleUser, status, error);
    if (f) {
      // The count stops a walk that damaged links would otherwise keep going in a circle.
      for (int s = f->getFirst(0, record), n = 0; s == 0 && n < 100000; ++n)
        s = f->getNext(0, record);
      // An accepted file may be changed by opening it, so the byte comparison below applies to
      // refusals only.
      return;
    }
  }
  require(!error.empty(), "keyed open: a refusal without a reason");
  require(readAll(base + ".DAT") == dat && readAll(base + ".IDX") == idx,
          "keyed open: a file it could not read was changed");
}

const std::vector<NamedTarget>& targets() {
  static const std::vector<NamedTarget> all = [] {
    std::vector<std::string> items(228, "\"1\"");
    std::string block = encodeCommonBlock(menuCommonBlock("/tmp/data/"));
    // The order matters, because the fuzz build picks its target by index. The names become test
    // names, so they may hold only letters, digits and underscores, and the replay test looks for
    // "keyed_open" to run fewer rounds. Seeds containing zero bytes need their explicit lengths.
    std::vector<NamedTarget> t = {
        {"invoice_format", invoiceFormat, {encodeInvoiceFormat(items), "abc"}},
        {"csv_load",
         csvLoad,
         {std::string(1, '\0') + "clientNo,clientName\n0001,\"ACME, LTD\"\n0002,B\n",
          std::string(1, '\3') + "0001 raw line\r\n0002\n"}},
        {"common_block", commonBlock, {block}},
        {"key_script", keyScript, {"abc{ENTER}!{ESC}{F10}{{}{!}\n{BKSP}"}},
        {"keyed_open",
         keyedOpen,
         {std::string("\0\1\0", 3), std::string("\1\0\x80", 3), std::string("\2\0\x10xyzw", 7),
          std::string("\3\0\0", 3) + std::string(64, 'I')}},
    };
    return t;
  }();
  return all;
}

}  // namespace koral::fuzz
