// Encoding of the common block into its hand-over file, and the block the menu makes.
#include "common/commonblock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace koral {

namespace {

// Comparisons and skips use sizeof kMagic - 1, because the array also holds the terminating null.
constexpr char kMagic[] = "KORALCB1";
// The longest text the reader accepts, 1,048,576 bytes, so that a damaged length cannot ask for a
// huge string.
constexpr size_t kMaxText = 1 << 20;

// Numbers go out low byte first whatever the machine. A text is a 4-byte length and its bytes:
// MENU becomes 04 00 00 00 4D 45 4E 55. Fixed byte arrays carry no length, since the reader knows
// it from the type.
class Writer {
 public:
  void text(const std::string& s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out_ += s;
  }
  void integer(int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    out_.push_back(static_cast<char>(u & 0xFF));
    out_.push_back(static_cast<char>(u >> 8));
  }
  template <size_t N>
  void bytes(const std::array<uint8_t, N>& a) {
    out_.append(reinterpret_cast<const char*>(a.data()), N);
  }
  void array(const std::vector<int16_t>& v) {
    // The count is a signed 16-bit number, so an array may have at most 32,767 elements; the
    // reader refuses a negative count.
    integer(static_cast<int16_t>(v.size()));
    for (int16_t x : v) integer(x);
  }
  std::string out_ = kMagic;
};

// Keeps a reference to the input, which must outlive it. Each read checks that enough bytes remain
// before it takes them, and returns false when they do not.
class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  bool text(std::string& s) {
    if (!need(4)) return false;
    uint32_t n = 0;
    // The cast to uint8_t comes first because char may be signed, and a byte of 0x80 or more would
    // then spread ones into the higher bits. The bytes 01 02 00 00 give 513.
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(in_[pos_ + static_cast<size_t>(i)])) << (8 * i);
    pos_ += 4;
    if (n > kMaxText || !need(n)) return false;
    s.assign(in_, pos_, n);
    pos_ += n;
    return true;
  }
  bool integer(int16_t& v) {
    if (!need(2)) return false;
    uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(in_[pos_]) |
                                       (static_cast<uint8_t>(in_[pos_ + 1]) << 8));
    v = static_cast<int16_t>(u);
    pos_ += 2;
    return true;
  }
  template <size_t N>
  bool bytes(std::array<uint8_t, N>& a) {
    if (!need(N)) return false;
    for (size_t i = 0; i < N; ++i) a[i] = static_cast<uint8_t>(in_[pos_ + i]);
    pos_ += N;
    return true;
  }
  bool array(std::vector<int16_t>& v) {
    int16_t n = 0;
    if (!integer(n) || n < 0) return false;
    v.assign(static_cast<size_t>(n), 0);
    for (auto& x : v)
      if (!integer(x)) return false;
    return true;
  }
  bool atEnd() const { return pos_ == in_.size(); }
  // Does no range check of its own; decodeCommonBlock calls it only after the magic has matched.
  void skip(size_t n) { pos_ += n; }

 private:
  bool need(size_t n) const { return pos_ + n <= in_.size(); }
  const std::string& in_;
  size_t pos_ = 0;
};

// Visits every field in block order with a reader or a writer.
template <typename V, typename B>
bool visit(V& v, B& b) {
  // The file has no field tags, so this order is the format, and one list for both directions
  // keeps them in step. Adding, moving or retyping a field makes existing files unreadable or
  // misread. The && chain stops at the first read that fails.
  return v.text(b.chainStep) && v.text(b.runTitle) && v.integer(b.reserved3) &&
         v.text(b.runProgram) && v.text(b.nextProgram) && v.text(b.runOptions) &&
         v.text(b.reserved7) && v.bytes(b.reserved8) && v.text(b.printerErrorText) &&
         v.bytes(b.reserved10) && v.text(b.dataPath) && v.integer(b.pbInstalled) &&
         v.integer(b.profitPostInstalled) && v.integer(b.glInstalled) &&
         v.integer(b.arInstalled) && v.integer(b.reserved16) && v.integer(b.apInstalled) &&
         v.integer(b.timeInstalled) && v.bytes(b.reserved19) && v.integer(b.reserved20) &&
         v.integer(b.reserved21) && v.bytes(b.reserved22) && v.text(b.workFileName) &&
         v.integer(b.workRecordLength) && v.integer(b.reserved25) && v.text(b.sortFileName) &&
         v.bytes(b.reserved27) && v.integer(b.sortKeyLength) && v.bytes(b.reserved29) &&
         v.text(b.environmentString) && v.text(b.menuProgram) && v.bytes(b.reserved32) &&
         v.text(b.printerFormFeed) && v.text(b.printerCompressed) && v.text(b.printerNormal) &&
         v.text(b.runStatus) && v.integer(b.colourTitleFg) && v.integer(b.colourTitleBg) &&
         v.integer(b.colourTextFg) && v.integer(b.colourTextBg) && v.integer(b.colourBarFg) &&
         v.integer(b.colourBarBg) && v.array(b.channelOpen);
}

// Writer methods take const-free references through this adapter.
struct ConstWriter {
  // The methods return true because visit joins its calls with &&, while those of Writer return
  // nothing.
  Writer& w;
  bool text(const std::string& s) { return w.text(s), true; }
  bool integer(int16_t v) { return w.integer(v), true; }
  template <size_t N>
  bool bytes(const std::array<uint8_t, N>& a) { return w.bytes(a), true; }
  bool array(const std::vector<int16_t>& v) { return w.array(v), true; }
};

}  // namespace

// Positions count from 1. A position outside the string gives 0, the same as a stored code of 0.
// The cast keeps codes above 127 positive.
int CommonBlock::envCode(int position) const {
  if (position < 1 || static_cast<size_t>(position) > environmentString.size()) return 0;
  return static_cast<uint8_t>(environmentString[static_cast<size_t>(position - 1)]);
}

// Pads with blanks when the position lies past the end: position 3 with code 65 turns an empty
// string into two blanks and an A. Only the low byte of the code is kept.
void CommonBlock::setEnvCode(int position, int code) {
  if (position < 1) return;
  if (environmentString.size() < static_cast<size_t>(position))
    environmentString.resize(static_cast<size_t>(position), ' ');
  environmentString[static_cast<size_t>(position - 1)] = static_cast<char>(code);
}

// Both ends are included and counted from 1, so 2 to 4 takes three characters from index 1. An end
// past the string is cut back to its length.
std::string CommonBlock::envText(int from, int to) const {
  if (from < 1 || to < from || static_cast<size_t>(from) > environmentString.size()) return "";
  size_t end = std::min(environmentString.size(), static_cast<size_t>(to));
  return environmentString.substr(static_cast<size_t>(from - 1), end - static_cast<size_t>(from - 1));
}

std::string encodeCommonBlock(const CommonBlock& block) {
  Writer w;
  ConstWriter cw{w};
  visit(cw, block);
  return w.out_;
}

bool decodeCommonBlock(const std::string& bytes, CommonBlock& block, std::string& error) {
  if (bytes.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    error = "not a common block hand-over file";
    return false;
  }
  Reader r(bytes);
  r.skip(sizeof kMagic - 1);
  CommonBlock b;
  // Decoding goes into a local block, so the caller's block stays untouched on failure. Bytes left
  // over after the last field count as damage too.
  if (!visit(r, b) || !r.atEnd()) {
    error = "the common block hand-over file is truncated or damaged";
    return false;
  }
  block = std::move(b);
  return true;
}

bool readCommonBlockFile(const std::string& path, CommonBlock& block, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the common block file " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!decodeCommonBlock(ss.str(), block, error)) {
    error += " (" + path + ")";
    return false;
  }
  return true;
}

bool writeCommonBlockFile(const std::string& path, const CommonBlock& block, std::string& error) {
  std::string bytes = encodeCommonBlock(block);
  std::string tmp = path + ".tmp";
  // Mode 0600 on creation lets only the owner read or write the file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from the count done so far.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The descriptor is closed even after a failed write, and a failed close also prevents the
  // rename, so an earlier file under the final name stays as it was.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "cannot write the common block file " + path;
  }
  return ok;
}

CommonBlock menuCommonBlock(const std::string& dataDirectory) {
  CommonBlock b;
  b.chainStep = "MENU";
  b.menuProgram = "KORMENU";
  b.dataPath = dataDirectory;
  // Ends the path with one slash, so /data becomes /data/, but leaves an empty path empty.
  if (!b.dataPath.empty() && b.dataPath.back() != '/') b.dataPath += '/';
  b.pbInstalled = b.profitPostInstalled = b.glInstalled = b.arInstalled = 1;
  b.apInstalled = b.timeInstalled = 1;
  b.printerFormFeed = std::string(1, '\x0c');
  b.printerCompressed = std::string(1, '\x0f');
  b.printerNormal = std::string(1, '\x12');
  b.printerErrorText = "Printer not ready or out of paper.  Press Enter to retry, Esc for the menu.";
  // The blanks come first because the replace calls below work at fixed offsets and would throw if
  // the string ended before them.
  b.environmentString.assign(320, ' ');
  b.setEnvCode(1, 0);  // single user
  // replace counts from 0 and setEnvCode from 1, so index 1 is position 2 and envText(2, 4)
  // returns 001.
  b.environmentString.replace(1, 3, "001");
  const int colours[] = {7, 1, 15, 1, 1, 7, 0, 15, 4, 0, 7};  // positions 62 to 72
  for (int i = 0; i < 11; ++i) b.setEnvCode(62 + i, colours[i]);
  b.setEnvCode(106, 1);  // dates month first
  std::string heading = "KORAL DEMONSTRATION AGENCY";
  // The heading has 26 characters and gets four blanks. Replacing exactly 30 characters keeps the
  // string at 320 and fills positions 130 to 159, just before the code at 160.
  heading.resize(30, ' ');
  b.environmentString.replace(129, 30, heading);
  b.setEnvCode(160, 0);
  b.setEnvCode(300, 1);
  b.setEnvCode(301, 1);
  b.colourTitleFg = 15;
  b.colourTitleBg = 1;
  b.colourTextFg = 7;
  b.colourTextBg = 0;
  b.colourBarFg = 15;
  b.colourBarBg = 4;
  // Encoded, these 256 zeros take 514 bytes: a 2-byte count and 2 bytes for each.
  b.channelOpen.assign(256, 0);
  return b;
}

}  // namespace koral
