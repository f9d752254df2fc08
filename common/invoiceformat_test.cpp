// Invoice format files: hand-made bytes, the values the build takes from them, the
// print-code and sort-key rules, names that must never be opened, and truncation.
#include "common/invoiceformat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "common/screen.h"
#include "runtime/console_buffer.h"

namespace koral {
namespace {

// Counts bells and hands out Enter to every wait.
class CountingConsole final : public rt::BufferedConsole {
 public:
  void beep() override { ++bells; }
  // Sounds are not counted, so the bell checks below see calls of beep() alone.
  void sound(int, double) override {}
  // Returning at once with Enter lets a message that stops for a key run through, and the count
  // shows afterwards whether it stopped at all.
  rt::Key waitKey() override {
    ++waits;
    return rt::Key{'\r', 0};
  }
  rt::Key inkey() override { return {}; }
  void flushKeys() override {}
  std::string readLine(int) override { return {}; }
  std::string remainingKeys() const override { return {}; }
  void shutdown() override {}
  bool headless() const override { return true; }
  int bells = 0;
  int waits = 0;
};

// An empty item is coded as a single zero length byte, so this list gives a valid file in which a
// test sets just the items it is about.
std::vector<std::string> blankItems() { return std::vector<std::string>(228); }

// Gives each test its own directory tree and its own counting console, so files and counts do not
// carry over from one test to the next.
class FormatFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters in place, so this has to be a writable
    // array and not a pointer to a literal.
    char templ[] = "/tmp/koral-iff-XXXXXX";
    root_ = ::mkdtemp(templ);
    // The closing slash is part of the path, because the code below appends "IFF" and file names
    // to it directly.
    data_ = root_ + "/data/";
    ::mkdir(data_.c_str(), 0755);
    ::mkdir((data_ + "IFF").c_str(), 0755);
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. It is
    // for reading the counters and does not own the console.
    auto console = std::make_unique<CountingConsole>();
    con = console.get();
    rt::Console::install(std::move(console));
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test reads it. Binary mode keeps them unchanged.
  void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string root_, data_;
  CountingConsole* con = nullptr;
};

TEST(InvoiceFormatItems, DecodesXorAndRunsByHand) {
  // "A" then 5 x "-" then CHR$(252): coded 41 FC 2D 05 FC FC, length 6, each byte XOR 6.
  std::string item = "\x06\x47\xFA\x2B\x03\xFA\xFA";
  // FC introduces a run as FC, character, count. A real FC in the text is therefore doubled, which
  // is why the last character takes two bytes.
  EXPECT_EQ(encodeInvoiceFormatItem("A-----\xFC"), item);
  std::vector<std::string> items = blankItems();
  items[0] = "A-----\xFC";
  std::string body = item + std::string(227, '\0');  // 227 empty items
  EXPECT_EQ(encodeInvoiceFormat(items), body + invoiceFormatCheck(body));
  // Check value: 06+47+FA+2B+03+FA+FA = 0x369, little-endian.
  EXPECT_EQ(invoiceFormatCheck(item), std::string("\x69\x03", 2));
  InvoiceFormat f;
  ASSERT_TRUE(parseInvoiceFormat(body + invoiceFormatCheck(body), f));
  EXPECT_EQ(f.items[0], "A-----\xFC");
  EXPECT_EQ(f.sortOrder, 1);  // empty item 168
  EXPECT_FALSE(f.secondColumn);
  std::string tooLong;
  // 256 characters without a repeat cannot be shortened, and a coded length of 256 does not fit
  // the single length byte.
  for (int i = 0; i < 128; ++i) tooLong += "ab";
  EXPECT_THROW(encodeInvoiceFormatItem(tooLong), std::invalid_argument);
  // The limit applies to the coded form: 255 equal characters become FC, x, 255, which with the
  // length byte makes 4 bytes.
  EXPECT_EQ(encodeInvoiceFormatItem(std::string(255, 'x')).size(), 4u);  // one run
}

// Each case changes one item of an otherwise empty file. The item 141 cases expect sort order 1
// because their item 168 stays empty, while an unknown letter there gives 0.
TEST(InvoiceFormatItems, ValuesTheBuildUses) {
  struct Case {
    const char* label;
    int item;
    std::string text;
    int sortOrder;
    bool secondColumn;
  };
  const Case cases[] = {
      {"date order", 168, "D", 3, false},
      {"quoted date order", 168, "\"D\"", 3, false},
      {"name order", 168, "A", 1, false},
      {"code order", 168, "N", 2, false},
      {"unknown order", 168, "Z", 0, false},
      {"second column", 141, "-1", 1, true},
      {"quoted second column", 141, "\"-1\"", 1, true},
      {"not a second column", 141, "1", 1, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> items = blankItems();
    // Items are numbered from 1 and the vector from 0, so item 168 is items[167].
    items[c.item - 1] = c.text;
    InvoiceFormat f;
    ASSERT_TRUE(parseInvoiceFormat(encodeInvoiceFormat(items), f)) << c.label;
    EXPECT_TRUE(f.usable) << c.label;
    EXPECT_EQ(f.sortOrder, c.sortOrder) << c.label;
    EXPECT_EQ(f.secondColumn, c.secondColumn) << c.label;
  }
}

TEST(InvoiceFormatItems, SectionsAndTheLaterSectionWins) {
  std::vector<std::string> items = blankItems();
  auto set = [&](int section, int k, const std::string& v) {
    // Each section takes ten items from index 168 on. Section 2 with k 3 is 168 + 10 + 3 = 181,
    // and section 6 with k 9 is 227, the last item. In the calls below k 1-2, 3-4 and 5-6 are
    // from-to pairs, and k 7 to 9 are single numbers.
    items[168 + (section - 1) * 10 + k] = v;  // k 0 = the unused item
  };
  set(1, 0, "HEADING 100");            // not read as a category
  set(1, 1, "100"), set(1, 2, "199");  // section 1: 100-199
  set(1, 7, "\"\"500\"\"");            // single 500, quotes stripped twice
  set(2, 3, "150"), set(2, 4, "160");  // section 2: 150-160 inside section 1's range
  set(3, 8, "155");                    // section 3: single 155
  set(4, 5, "300"), set(4, 6, "-1");   // half-empty range: no slot
  set(5, 9, "0");                      // not > 0: empty
  set(6, 1, "\"700\""), set(6, 2, "\"710\"");
  InvoiceFormat f;
  ASSERT_TRUE(parseInvoiceFormat(encodeInvoiceFormat(items), f));
  EXPECT_EQ(f.sections[0].ranges[0], std::make_pair(100, 199));
  EXPECT_EQ(f.sections[3].ranges[2], std::make_pair(0, 0));
  const std::pair<int, char> codes[] = {
      {0, '0'},   {99, '\xFE'}, {100, '1'},    {149, '1'}, {150, '2'}, {155, '3'},    {160, '2'},
      {199, '1'}, {500, '1'},   {300, '\xFE'}, {700, '6'}, {710, '6'}, {711, '\xFE'},
  };
  for (auto [line, code] : codes) EXPECT_EQ(printCode(f, line), code) << line;
}

// Keys are seven characters wide in each order: the name is cut on the right, the code and the
// date are filled with blanks on the left, and order 0 gives a blank key.
TEST(InvoiceFormatItems, SortKeys) {
  InvoiceFormat f;
  const std::pair<int, const char*> cases[] = {
      {1, "COPYWRI"}, {2, "    410"}, {3, " 240315"}, {0, "       "}};
  for (auto [order, key] : cases) {
    f.sortOrder = order;
    EXPECT_EQ(sortKey(f, "COPYWRITING", "410", "240315"), key) << order;
  }
  f.sortOrder = 1;
  // A name shorter than seven characters is filled on the right, so names stay left-aligned.
  EXPECT_EQ(sortKey(f, "ART", "410", "240315"), "ART    ");
}

TEST(InvoiceFormatItems, TruncatedFilesNeverCrash) {
  std::vector<std::string> items = blankItems();
  // "D" would give sort order 3, so a value kept from a partly read file would differ from the
  // default 2 expected below.
  items[167] = "D";
  items[169] = "100";
  // Forty stars make a run and FC is doubled, so some of the cuts fall inside a run and between
  // the two bytes of a pair.
  items[10] = std::string(40, '*') + "\xFC";
  std::string file = encodeInvoiceFormat(items);
  // Stops one short of the full size, so the whole file is not among the prefixes.
  for (size_t n = 0; n < file.size(); ++n) {
    InvoiceFormat f;
    bool ok = parseInvoiceFormat(std::string_view(file).substr(0, n), f);
    // A prefix that happens to parse is accepted here. What must hold is that a failed parse
    // leaves the format unusable and with the default sort order.
    EXPECT_FALSE(f.usable && !ok) << n;
    if (!ok) {
      EXPECT_EQ(f.sortOrder, 2) << n;
    }
  }
  // A flipped byte breaks the check value.
  for (size_t n = 0; n < file.size(); ++n) {
    std::string bad = file;
    // Flipping this bit moves the byte up or down by 16, so a change in the body alters its sum
    // and a change in the last two bytes alters the stored value.
    bad[n] = static_cast<char>(bad[n] ^ 0x10);
    InvoiceFormat f;
    EXPECT_FALSE(parseInvoiceFormat(bad, f)) << n;
  }
}

TEST_F(FormatFiles, ReadsFromTheDataDirectory) {
  std::vector<std::string> items = blankItems();
  items[167] = "D";
  write(data_ + "IFF/STD.IFF", encodeInvoiceFormat(items));
  // The blanks around the name are dropped before ".IFF" is added, and the file is looked for in
  // the IFF directory below the data path.
  FormatReading r = readInvoiceFormat(data_, "  STD   ");
  EXPECT_EQ(r.outcome, FormatReading::Outcome::kRead);
  EXPECT_EQ(r.fileName, "STD.IFF");
  EXPECT_EQ(r.format.sortOrder, 3);
  InvoiceFormat f = loadInvoiceFormat(data_, "STD");
  EXPECT_TRUE(f.usable);
  EXPECT_EQ(con->waits, 0);
}

// Whatever the reason for not reading a file, the caller gets the same default: not usable, sort
// order 2. That differs from a valid file with an empty item 168, which gives 1.
TEST_F(FormatFiles, DefaultsWithoutAMessage) {
  struct Case {
    const char* label;
    const char* name;
    FormatReading::Outcome outcome;
  };
  const Case cases[] = {
      {"blank name", "        ", FormatReading::Outcome::kNoFormat},
      {"missing file", "NOSUCH", FormatReading::Outcome::kMissing},
      {"parent directory", "../OUT", FormatReading::Outcome::kRefused},
      {"separator", "X/OUT", FormatReading::Outcome::kRefused},
      {"backslash", "..\\OUT", FormatReading::Outcome::kRefused},
      {"control character", "OU\tT", FormatReading::Outcome::kRefused},
      {"outside ASCII", "OU\xC9T", FormatReading::Outcome::kRefused},
      {"damaged, $ name", "$ONLY", FormatReading::Outcome::kDamaged},
  };
  std::vector<std::string> items = blankItems();
  // The planted files would give sort order 3, so opening one of them shows up as a wrong order as
  // well as a wrong outcome.
  items[167] = "D";
  // Valid files planted where a hostile name would lead.
  write(root_ + "/data/OUT.IFF", encodeInvoiceFormat(items));
  ::mkdir((data_ + "IFF/X").c_str(), 0755);
  write(data_ + "IFF/X/OUT.IFF", encodeInvoiceFormat(items));
  // The content is as damaged as that of ONLY.IFF in the next test. The leading $ of the name is
  // what keeps the warning away.
  write(data_ + "IFF/$ONLY.IFF", invoiceFormatCheck(""));
  for (const Case& c : cases) {
    FormatReading r = readInvoiceFormat(data_, c.name);
    EXPECT_EQ(r.outcome, c.outcome) << c.label;
    EXPECT_FALSE(r.format.usable) << c.label;
    EXPECT_EQ(r.format.sortOrder, 2) << c.label;
    EXPECT_FALSE(r.warn()) << c.label;
    // Called for its effect on the console. The counts after the loop cover all the cases
    // together.
    loadInvoiceFormat(data_, c.name);
  }
  EXPECT_EQ(con->waits, 0);
  EXPECT_EQ(con->bells, 0);
}

TEST_F(FormatFiles, DamagedFileIsReported) {
  write(data_ + "IFF/ONLY.IFF", invoiceFormatCheck(""));  // the check value alone
  FormatReading r = readInvoiceFormat(data_, "ONLY");
  EXPECT_EQ(r.outcome, FormatReading::Outcome::kDamaged);
  EXPECT_TRUE(r.warn());
  InvoiceFormat f = loadInvoiceFormat(data_, "ONLY");
  EXPECT_FALSE(f.usable);
  EXPECT_EQ(f.sortOrder, 2);
  // The message rings four times and then waits for one key, which the console answers with Enter.
  EXPECT_EQ(con->bells, 4);
  EXPECT_EQ(con->waits, 1);
  std::string shown = "Bad ONLY.IFF file! CALL! Invoices still printed. Press a key.";
  // The message starts in the first column and the rest of the row is blank: 61 characters of text
  // and 19 blanks.
  EXPECT_EQ(con->rowText(12), shown + std::string(80 - shown.size(), ' '));
}

}  // namespace
}  // namespace koral
