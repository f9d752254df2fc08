// CSV rows and raw lines of records: round trips, quoting and every refusal.
#include "records/csv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "records/billcat.h"
#include "records/pbmaster.h"
#include "records/prpost.h"

namespace koral::rec {
namespace {

// The name must be one that findFileLayout knows, as the result is dereferenced unchecked.
const FileLayout& file(const char* name) { return *findFileLayout(name); }

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> v;
  std::string error;
  EXPECT_TRUE(splitCsv(text, v, error)) << error;
  return v;
}

TEST(Csv, HeaderIsTheFieldNames) {
  std::vector<std::string> h = csvHeader(file("PBBILL"));
  EXPECT_EQ(h, (std::vector<std::string>{"clientNo", "jobNo", "reasonCode"}));
  // PRPOST's CR LF is no column.
  std::vector<std::string> p = csvHeader(file("PRPOST.DAT"));
  // The last data field closes the header, which shows that the line end behind it was left out.
  EXPECT_EQ(p.back(), "filler36");
}

TEST(Csv, MasterHeaderIsCommonFieldsThenBodyUnion) {
  std::vector<std::string> h = csvHeader(file("PBMASTER"));
  EXPECT_EQ(h.front(), "clientNo");
  // Columns 0 to 12 are the header fields, 13 to 20 the trailer and the body columns start at 21,
  // so the trailer's fields count as common ones.
  EXPECT_EQ(h[13], "earlyPeriodFlag");  // trailer follows the header
  EXPECT_EQ(h[21], "entryYear");        // then type 1 body
  // The body of otherVariant is added after those of all listed kinds, so its field comes last.
  EXPECT_EQ(h.back(), "body");
  EXPECT_EQ(std::count(h.begin(), h.end(), "amount"), 1);
  EXPECT_NE(std::find(h.begin(), h.end(), "estimateBalanceAmount"), h.end());
}

// A value of the field's kind in the field's own form, filling as much of it as it can;
// text gets printable bytes (quotes and commas among them) from `seed` on, with a blank in
// the middle.
std::string sampleText(const Field& f, int seed) {
  size_t w = static_cast<size_t>(f.width);
  std::string digits;
  // Digits run from 1 to 9 and never give 0; seeding with the field's offset makes neighbouring
  // fields differ, so a value put in the wrong place shows up.
  for (size_t i = 0; i < w; ++i) digits += static_cast<char>('1' + (seed + i) % 9);
  auto right = [w](std::string t) { return std::string(w - t.size(), ' ') + t; };
  switch (f.kind) {
    case FieldKind::kText: {
      std::string t;
      // The 90 characters run from ! to z and so hold both the quote and the comma, which drives
      // the text through csvJoin's quoting.
      for (size_t i = 0; i < w; ++i) t += static_cast<char>('!' + (seed + i) % 90);
      // The blank goes in only from width 3 up, where the middle is never an end; at an end it
      // could be trimmed.
      if (w >= 3) t[w / 2] = ' ';
      return t;
    }
    case FieldKind::kNumber:
    case FieldKind::kNumberOrMarker:
      // The leading zero shows that numbers go through as text and do not lose it.
      return "0" + digits.substr(1);
    case FieldKind::kLeftNumber:
      return digits;
    case FieldKind::kCount:
      return right("-" + digits.substr(1));
    case FieldKind::kYear:
      return "24";
    case FieldKind::kFullYear:
      return "2024";
    case FieldKind::kMonth:
      return "02";
    case FieldKind::kDay:
      // With year 24 or 2024 and month 02 this is 29 February of a leap year, the day most easily
      // refused by a wrong date check.
      return "29";
    case FieldKind::kHour:
      return "23";
    case FieldKind::kMinute:
      return "59";
    case FieldKind::kSecond:
      return "58";
    case FieldKind::kAmount:
      // The parts fill the field exactly: at width 11 a minus sign, 7 digits and .05 make 11
      // characters.
      return right("-" + digits.substr(0, w - 4) + ".05");
    case FieldKind::kEnteredAmount:
      return digits.substr(0, w - 3) + ".50";
    case FieldKind::kRate:
      return right(digits.substr(0, w - 4) + ".125");
  }
  return std::string(w, ' ');
}

TEST(Csv, MasterRoundTripForEveryKind) {
  const FileLayout& m = file("PBMASTN");
  std::vector<std::string> header = csvHeader(m);
  for (const char* type : {"1", "2", "3", "4", "5", "6", "7", "Z"}) {
    std::string r(185, ' ');
    // recordLayout reads the type from the record, so a stub of 11 blanks and the type character
    // is enough to choose the fields.
    for (const Field& f : recordLayout(m, std::string(11, ' ') + type).fields)
      set(r, f, sampleText(f, f.offset));
    // The loop also filled recordType with sample text; the real type must go back before the
    // record is dumped, or another layout could be chosen.
    r[static_cast<size_t>(pbmaster::recordType.offset)] = type[0];
    r[184] = ' ';  // a trailing blank is trimmed then padded back
    // The whole path is covered: record to values, values to one CSV line, the line split again
    // and a record rebuilt from it.
    std::vector<std::string> values = split(csvJoin(csvRow(m, r)));
    std::string back, error;
    ASSERT_TRUE(recordFromCsv(m, header, values, back, error)) << type << ": " << error;
    EXPECT_EQ(back, r) << type;
  }
}

TEST(Csv, ValuesAreTrimmedOnDumpAndQuotedWhenNeeded) {
  const FileLayout& c = file("PB2GL");
  std::string r(35, ' ');
  set(r, Field{"glAccount", 0, 7}, "4000");
  setRight(r, Field{"glDebit", 11, 12}, "12.50");
  // The debit is 5 characters in a field of 12, so 7 leading blanks remain and call for quotes.
  // The account loses its trailing blanks, and the blank columns are empty without quotes.
  EXPECT_EQ(csvJoin(csvRow(c, r)), "4000,,,\"       12.50\",");
}

TEST(Csv, QuotedCommasQuotesAndLineEnds) {
  const FileLayout& b = file("BILLCAT");
  std::vector<std::string> names = {"categoryCode", "categoryName"};
  // A line end only gets into a record through a raw load; the dump quotes it.
  std::string r(140, ' '), error;
  set(r, billcat::categoryCode, "100");
  set(r, billcat::categoryName, "Art, \"fine\"\r\nwork");
  std::string line = csvJoin(csvRow(b, r));
  // Only the start of the line is compared; the rest is the empty columns of the other fields.
  const std::string quoted = "100,\"Art, \"\"fine\"\"\r\nwork\",";
  EXPECT_EQ(line.substr(0, quoted.size()), quoted);
  // Mixes CR LF and LF line ends and puts an empty line between header and row.
  std::istringstream in(csvJoin(names) + "\r\n\r\n" + line + "\n");
  CsvReader reader(in);
  std::vector<std::string> got;
  ASSERT_TRUE(reader.next(got));
  EXPECT_EQ(got, names);
  ASSERT_TRUE(reader.next(got)) << reader.error();
  EXPECT_EQ(reader.line(), 3);
  EXPECT_EQ(got[1], "Art, \"fine\"\r\nwork");
  EXPECT_FALSE(reader.next(got));
  // False with no error means the end of the input, not a bad row.
  EXPECT_EQ(reader.error(), "");
  // Loaded as CSV, the line end is a control character; commas and quotes are kept.
  std::string back;
  // Just two of the values are passed, because the row holds every column of the file and the
  // counts must match the names.
  EXPECT_FALSE(recordFromCsv(b, names, {got[0], got[1]}, back, error));
  EXPECT_NE(error.find("field categoryName: \"Art, \"fine\"\\x0D\\x0Awork\" holds a control"),
            std::string::npos)
      << error;
  ASSERT_TRUE(recordFromCsv(b, names, {"100", "Art, \"fine\""}, back, error)) << error;
  // The text has 11 characters, padded with 14 blanks to the field's width of 25.
  EXPECT_EQ(get(back, billcat::categoryName), "Art, \"fine\"" + std::string(14, ' '));
}

TEST(Csv, UnquotedBlanksDropQuotedBlanksKept) {
  // The blanks inside the quotes stay, while the one between the closing quote and the comma goes.
  EXPECT_EQ(split(" 12 , \"  1.50\" ,,x"), (std::vector<std::string>{"12", "  1.50", "", "x"}));
  EXPECT_EQ(split(""), (std::vector<std::string>{""}));
}

TEST(Csv, MalformedRowsAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"\"abc", "quoted value not closed"},
      {"\"ab\"c,d", "text after a closing quote"},
      {"ab\"c\",d", "quote inside an unquoted value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> v;
    std::string error;
    EXPECT_FALSE(splitCsv(c.text, v, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::istringstream in("a,b\n\"open\nstill open\n");
  CsvReader reader(in);
  std::vector<std::string> v;
  ASSERT_TRUE(reader.next(v));
  EXPECT_FALSE(reader.next(v));
  EXPECT_EQ(reader.error(), "quoted value not closed");
  // The open quote takes in the third line too, but the line reported is the one where the row
  // began.
  EXPECT_EQ(reader.line(), 2);
}

TEST(Csv, BadRowsAreRefusedWithTheReason) {
  struct Case {
    const char* file;
    std::vector<std::string> names, values;
    const char* error;
  } cases[] = {
      {"PBBILL", {"clientNo", "jobNo"}, {"0001"}, "1 values for 2 fields"},
      {"PBBILL", {"clientNo"}, {"0001", "x"}, "2 values for 1 fields"},
      {"PBBILL", {"clientNo", "colour"}, {"1", "2"}, "unknown field \"colour\" for PBBILL"},
      {"PBBILL", {"jobNo", "jobNo"}, {"1", "2"}, "field \"jobNo\" named twice"},
      {"PBBILL",
       {"clientNo"},
       {"00001"},
       "value too long for field clientNo (4 characters): \"00001\""},
      {"PRPOST.DAT", {"lineEnd"}, {"x"}, "unknown field \"lineEnd\" for PRPOST"},
      {"PBMASTER",
       {"recordType", "hours"},
       {"2", "1.5"},
       "field hours is not a field of a record of type \"2\""},
      {"PBMASTER",
       {"recordType", "body"},
       {"1", "x"},
       "field body is not a field of a record of type \"1\""},
      {"PBMASTER", {"hours"}, {"1.5"}, "field hours is not a field of a record of type \"\""},
  };
  // Each refusal must give its exact message and leave the record's earlier content alone,
  // whichever check stops the row. In the last case no recordType column is named, so the message
  // shows an empty type.
  for (const Case& c : cases) {
    std::string r = "unchanged", error;
    EXPECT_FALSE(recordFromCsv(file(c.file), c.names, c.values, r, error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(r, "unchanged");
  }
}

TEST(Csv, UnnamedFieldsBlankAndBodyFieldsOfOtherKindsMayBeEmpty) {
  std::string r, error;
  // Type 1 has no amount2, which is accepted only because its value is empty.
  ASSERT_TRUE(recordFromCsv(file("PBMASTER"), {"clientNo", "recordType", "hours", "amount2"},
                            {"0123", "1", "1.5", ""}, r, error))
      << error;
  EXPECT_EQ(r.size(), 185u);
  EXPECT_EQ(get(r, pbmaster::clientNo), "0123");
  EXPECT_EQ(get(r, pbmaster::time::hours), "1.50  ");
  // The type stands at byte 11, so the search starts behind it; the first byte found is that of
  // hours at 89, and the unnamed fields before it are blank.
  EXPECT_EQ(r.find_first_not_of(' ', 12), 89u);
}

TEST(Csv, RelativeRecordsGetTheirLineEnd) {
  const FileLayout& p = file("PRPOSTN.DAT");
  std::string r, error;
  ASSERT_TRUE(recordFromCsv(p, {"clientNo", "postSource"}, {"0001", "P"}, r, error));
  EXPECT_EQ(r.size(), 48u);
  // The row names no line end, yet bytes 46 and 47 of the 48 hold it.
  EXPECT_EQ(r.substr(46), "\r\n");
  EXPECT_EQ(r.substr(35, 1), "P");
}

TEST(Raw, LinesPadAndKeepBytes) {
  const FileLayout& b = file("PBBILL");
  std::string r, error;
  ASSERT_TRUE(rawLineToRecord(b, "00010002", r, error));
  EXPECT_EQ(r, "00010002 ");
  EXPECT_EQ(rawLine(b, r), "00010002 ");
  // Ten characters do not fit the 9 of the record; a raw line is refused, never cut.
  EXPECT_FALSE(rawLineToRecord(b, "0001000200", r, error));
  EXPECT_EQ(error, "line of 10 characters is longer than the 9 of a PBBILL record");
  const FileLayout& p = file("PRPOST.DAT");
  ASSERT_TRUE(rawLineToRecord(p, "00010002", r, error));
  EXPECT_EQ(r, "00010002" + std::string(38, ' ') + "\r\n");
  // The dump gives all 46 data bytes with their padding, not the 8 characters that were loaded.
  EXPECT_EQ(rawLine(p, r), "00010002" + std::string(38, ' '));
  // One character more than the 46 data bytes is refused, although the record itself is 48 long.
  EXPECT_FALSE(rawLineToRecord(p, std::string(47, 'x'), r, error));
}

}  // namespace
}  // namespace koral::rec
