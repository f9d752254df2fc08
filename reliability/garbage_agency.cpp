// The garbage agency generator.
#include "reliability/garbage_agency.h"

#include <set>

#include "records/definitions.h"
#include "records/registry.h"
#include "tools/koral/agency/sample.h"

namespace koral::reliability {

namespace {

// Damages the sample agency's records field by field, with every choice drawn from one generator.
// garbageAgency first appends odd PBMASTER entries, then passes each record through garbled, which
// finds the record's layout, leaves out the fields that kept names and has fill write a
// garbageValue into a share of the rest. The draws follow one another in sequence, so adding or
// dropping one changes the garbage after it for the same seed.
const char* const kJunk[] = {
    "",       " ",    "-",         ".",       "+",        "--5",      "-.",     "1e400",
    "-1e400", "1E99", "1D5",       "9e9e9",   "OVERFLOW", "ABC",      "12A.5",  "1.2.3",
    " 5 5",   "-0",   "13",        "00",      "99",       "AB",       "32",     "0A",
    "?",      "X",    "d",         "*",       "nan",      "inf",      "0x1F",   "%s%n",
    "\t",     "\r\n", "-99999999", ".000001", "$12",      "1,000.00", "(5.00)", "  -",
};

// Printable bytes run from 32 to 126, the others from 1 to 255; NUL bytes are left to cases 3 and
// 4 of garbageValue.
std::string randomBytes(std::mt19937& random, int width, bool printable) {
  std::string s(static_cast<size_t>(width), ' ');
  for (char& c : s) c = static_cast<char>(printable ? 32 + random() % 95 : 1 + random() % 255);
  return s;
}

// The fields of a record that keep their values: the keys of files whose keys are
// unique, and the billing master entry's client, job, type and number.
bool kept(const std::string& file, const rec::Field& f) {
  if (file == "PBMASTER") {
    static const std::set<std::string> names = {"clientNo", "jobNo", "recordType", "entryNo"};
    return names.count(f.name) > 0;
  }
  const rec::IndexDefinition* d = rec::findIndexDefinition(file);
  if (!d || d->duplicates) return false;
  // Key positions count from 1, field offsets from 0. A key at position 3 of length 4 covers
  // offsets 2 to 5: a field at offset 4 overlaps it and is kept, one at offset 6 is not.
  for (const auto& key : d->keys)
    for (const auto& [position, length] : key)
      if (f.offset < position - 1 + length && position - 1 < f.offset + f.width) return true;
  return false;
}

void fill(std::string& record, const rec::Field& f, const std::string& value, bool right) {
  std::string text = value.substr(0, static_cast<size_t>(f.width));
  text.resize(static_cast<size_t>(f.width), ' ');
  // Only a value shorter than the field can be right-justified; a longer one stays cut to its
  // first characters.
  if (right && value.size() < static_cast<size_t>(f.width))
    text = std::string(f.width - value.size(), ' ') + value;
  record.replace(static_cast<size_t>(f.offset), static_cast<size_t>(f.width), text);
}

std::string garbled(std::mt19937& random, const std::string& file, std::string record,
                    double share) {
  const rec::FileLayout* layout = rec::findFileLayout(file);
  if (!layout) return record;
  record.resize(static_cast<size_t>(layout->length), ' ');
  // The layout is chosen from the record's content, so this must come before any field is
  // overwritten.
  const rec::Layout& fields = rec::recordLayout(*layout, record);
  std::bernoulli_distribution hit(share);
  for (const rec::Field& f : fields.fields) {
    if (kept(file, f) || !hit(random)) continue;
    fill(record, f, garbageValue(random, f.width), random() % 2 == 0);
  }
  return record;
}

}  // namespace

std::string garbageValue(std::mt19937& random, int width) {
  switch (random() % 8) {
    case 0:
      return randomBytes(random, width, true);
    case 1:
      return randomBytes(random, width, false);
    case 2:
      return std::string(static_cast<size_t>(width) + random() % 3, '9');
    case 3:
      return std::string(static_cast<size_t>(width), random() % 2 ? '\0' : '\xff');
    case 4:
      return std::string(1, static_cast<char>(random() % 2 ? '\0' : '\xff')) + "12";
    // Draws 5, 6 and 7 land here, so three in eight values come from the list.
    default:
      return kJunk[random() % std::size(kJunk)];
  }
}

agency::Agency garbageAgency(uint32_t seed, double share) {
  std::mt19937 random(seed);
  agency::Agency a = agency::sampleAgency();
  // Entries of types the programs do not know, beside the known ones.
  std::vector<std::string>& master = a.files["PBMASTER"];
  for (size_t i = 0; i < 6 && i < master.size(); ++i) {
    std::string e = master[i * 3 % master.size()];
    // The six entries get '7', '9', 'X', 0xFF, NUL and a blank at offset 11, and the numbers 90000
    // to 90005 after it.
    e[11] = "79X\xff\0 "[i];
    e.replace(12, 5, std::to_string(90000 + i));
    master.push_back(e);
  }
  for (auto& [file, records] : a.files)
    for (std::string& r : records) r = garbled(random, file, r, share);
  a.control = garbled(random, "PBCONTRL", a.control, share / 3);
  return a;
}

}  // namespace koral::reliability
