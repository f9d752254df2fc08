// Values checked against field kinds: the form each kind writes, every refusal, the dates
// of a record, and the kinds of every layout fitting their fields.
#include "records/field_text.h"

#include <gtest/gtest.h>

#include "records/apxref.h"
#include "records/client.h"
#include "records/control.h"
#include "records/koidx.h"
#include "records/koparm.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "records/pbtax.h"
#include "records/registry.h"

namespace koral::rec {
namespace {

namespace pm = pbmaster;

// Runs one value per row through fieldText and compares the whole field, padding included. The
// rows for clientName add up to its 32 characters, for example 6 of text and 26 blanks. Where two
// kinds treat the same entry differently, both appear: "12" is zero-filled in invoiceNo and gains
// two decimals in an amount, and "1.5" is left-justified in hours while "12.5" is right-justified
// in amount.
TEST(FieldText, EachKindWritesItsForm) {
  // Five characters long because a marker must fill invoiceNo exactly; the refusal test below
  // shows that two of them are not enough.
  const std::string marker(5, '\xff');
  // The field is held by reference, so each row uses the layout's own constant with its real width
  // and kind.
  struct Case {
    const char* label;
    const Field& field;
    std::string value, text;
  } cases[] = {
      {"text left-justified", client::clientName, "Ab, cd", "Ab, cd" + std::string(26, ' ')},
      {"text keeps its blanks", client::clientName, " a ", " a " + std::string(29, ' ')},
      {"text keeps bytes above 127", client::clientName, "Caf\xe9",
       "Caf\xe9" + std::string(28, ' ')},
      {"number padded with zeros", client::clientNo, "15", "0015"},
      {"number at full width", client::clientNo, "0017", "0017"},
      {"number with blanks around", client::clientNo, " 7 ", "0007"},
      {"number blank", client::clientNo, "", "    "},
      {"blanks are blank", client::clientNo, "   ", "    "},
      {"marker field number", pbgljrl::invoiceNo, "12", "00012"},
      {"marker kept", pbgljrl::invoiceNo, marker, marker},
      {"left number as entered", koparm::nextInvoiceNo, "1000", "1000 "},
      {"left number with zeros", koparm::nextInvoiceNo, "01000", "01000"},
      {"count right-justified", koidx::definedRecordLength, "185", " 185"},
      {"negative count", koidx::keyNumber1, "-1", "  -1"},
      {"year padded", pm::changedYear, "5", "05"},
      {"month", pm::changedMonth, "12", "12"},
      {"day padded", pm::changedDay, "3", "03"},
      {"hour", pm::changedHour, "0", "00"},
      {"minute", pm::changedMinute, "59", "59"},
      {"full year", control::periodYear, "2024", "2024"},
      {"amount gets two decimals", pm::time::amount, "12.5", "   12.50"},
      {"amount without point", pm::time::amount, "12", "   12.00"},
      {"amount from a dump", pm::time::amount, "  487.50", "  487.50"},
      {"amount without leading zeros", pm::time::amount, "007.5", "    7.50"},
      {"amount below one", pm::time::amount, ".5", "    0.50"},
      {"negative amount", pm::time::amount, "-3", "   -3.00"},
      {"negative zero is zero", pm::time::amount, "-0.00", "    0.00"},
      {"amount at full width", pm::time::amount, "-1234.56", "-1234.56"},
      {"amount blank", pm::time::amount, "", "        "},
      {"hours as entered", pm::time::hours, "1.5", "1.50  "},
      {"hours from a right-justified dump", pm::time::hours, "  1.50", "1.50  "},
      {"rate keeps its decimals", pbtax::taxRate, "8.875", " 8.875"},
      {"rate gets two decimals", pbtax::taxRate, "6", "  6.00"},
  };
  for (const Case& c : cases) {
    // Fresh strings for each row keep the text or message of one case from showing up in the next.
    std::string text, error;
    EXPECT_TRUE(fieldText(c.field, c.value, text, error)) << c.label << ": " << error;
    EXPECT_EQ(text, c.text) << c.label;
  }
}

// Rows with a NUL give std::string an explicit length, because a plain literal would end at the
// NUL and the value would arrive without it. In the last row the literal is split after \0 so that
// the digit 1 is not read as part of the octal escape. The two rows with 0xff bytes cover a marker
// that is too short and one with a differing byte; both fall through to the digit check.
TEST(FieldText, ValuesNotOfTheKindAreRefused) {
  struct Case {
    const char* label;
    const Field& field;
    std::string value;
    // Holds a part of the message or the whole of it, as the loop searches for it inside the
    // error. A few rows spell out the full text to fix the wording and the field name.
    const char* error;
  } cases[] = {
      {"letters in a number", client::clientNo, "AB",
       "field clientNo: \"AB\" is not a number (digits only)"},
      {"sign in a number", client::clientNo, "-5", "field clientNo: \"-5\" is not a number"},
      {"point in a number", client::clientNo, "1.0", "field clientNo: \"1.0\" is not a number"},
      {"number too long", client::clientNo, "00015",
       "value too long for field clientNo (4 characters): \"00015\""},
      {"text too long", pm::recordType, "12", "value too long for field recordType (1 characters)"},
      {"part of a marker", pbgljrl::invoiceNo, "\xff\xff", "is not a number"},
      {"mixed marker", pbgljrl::invoiceNo, "\xff\xff\xfe\xff\xff", "is not a number"},
      {"letters in a left number", koparm::nextInvoiceNo, "10A", "is not a number"},
      {"letters in a count", koidx::definedRecordLength, "1x", "is not a whole number"},
      {"month 13", pm::changedMonth, "13", "field changedMonth: \"13\" is not a month (01 to 12)"},
      {"month 0", pm::changedMonth, "00", "is not a month"},
      {"month in letters", pm::changedMonth, "MA", "is not a month"},
      {"day 32", pm::changedDay, "32", "field changedDay: \"32\" is not a day (01 to 31)"},
      {"day 0", pm::changedDay, "0", "is not a day"},
      {"year of four digits in two", pm::changedYear, "2024", "is not a two-digit year"},
      {"hour 24", pm::changedHour, "24", "is not an hour (00 to 23)"},
      {"minute 60", pm::changedMinute, "60", "is not a minute (00 to 59)"},
      {"short full year", control::periodYear, "24", "is not a year of four digits"},
      {"amount with three decimals", pm::time::amount, "12.345",
       "field amount: \"12.345\" is not an amount (an optional \"-\", digits, a point and two "
       "decimals)"},
      {"amount with a comma", pm::time::amount, "1,234.50", "is not an amount"},
      {"amount in letters", pm::time::amount, "twelve", "is not an amount"},
      {"amount with a plus", pm::time::amount, "+5", "is not an amount"},
      {"amount of a point", pm::time::amount, ".", "is not an amount"},
      {"amount with two signs", pm::time::amount, "--5", "is not an amount"},
      {"amount too long once written", pm::time::amount, "123456.5",
       "value too long for field amount (8 characters): \"123456.50\""},
      {"rate in letters", pbtax::taxRate, "6%", "is not a number"},
      {"NUL in text", client::clientName, std::string("Ab\0cd", 5),
       "field clientName: \"Ab\\x00cd\" holds a control character (code 0); control characters "
       "load only as raw lines"},
      {"tab in text", client::clientName, "a\tb", "control character (code 9)"},
      {"line end in text", client::clientName, "a\r\nb", "control character (code 13)"},
      {"delete in text", client::clientName, "a\x7f", "control character (code 127)"},
      {"NUL in a number", client::clientNo,
       std::string("00\0"
                   "1",
                   4),
       "control character"},
  };
  for (const Case& c : cases) {
    // Preset to a value fieldText would not write here, so the last check of the loop shows that a
    // refusal leaves the caller's text alone.
    std::string text = "unchanged", error;
    EXPECT_FALSE(fieldText(c.field, c.value, text, error)) << c.label;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
    EXPECT_EQ(text, "unchanged") << c.label;
  }
}

// Year 00 counts as a leap year because 0 is divisible by 4, which gives February 29 days. The
// rows "day alone" and "no month" pass since a date with a blank part is not checked, whatever its
// day.
TEST(FieldText, DatesOfARecordMustBeDates) {
  struct Case {
    const char* label;
    const char *year, *month, *day;
    bool date;
  } cases[] = {
      {"ordinary", "24", "03", "31", true},      {"30 February", "24", "02", "30", false},
      {"leap year", "24", "02", "29", true},     {"no leap year", "23", "02", "29", false},
      {"year 00 leaps", "00", "02", "29", true}, {"31 April", "24", "04", "31", false},
      {"day alone", "  ", "  ", "31", true},     {"no month", "24", "  ", "31", true},
  };
  for (const Case& c : cases) {
    // The record starts blank, so any other date in the layout has blank parts and is skipped;
    // only the entry date can decide the result.
    std::string r(pm::length, ' '), error;
    set(r, pm::time::entryYear, c.year);
    set(r, pm::time::entryMonth, c.month);
    set(r, pm::time::entryDay, c.day);
    EXPECT_EQ(checkDates(pm::time::layout, r, error), c.date) << c.label;
    // The message names the fields and shows the parts as year, month, day, with the text as it
    // stands in the record.
    if (!c.date) {
      EXPECT_EQ(error, std::string("fields entryYear, entryMonth, entryDay: ") + c.year + "-" +
                           c.month + "-" + c.day + " is not a date")
          << c.label;
    }
  }
  // Parts in the order month, day, year.
  std::string x(apxref::length, ' '), error;
  set(x, apxref::xrefMonth, "02");
  set(x, apxref::xrefDay, "30");
  set(x, apxref::xrefYear, "24");
  // The message must still name the year first, because checkDates finds the parts by name and not
  // by their place in the record. 24-02-30 fails, as February 2024 ends on the 29th.
  EXPECT_FALSE(checkDates(apxref::layout, x, error));
  EXPECT_NE(error.find("xrefYear, xrefMonth, xrefDay"), std::string::npos) << error;
}

// Zero means that the kind sets no width of its own, and the layout test below then skips the
// comparison. A new kind of fixed width needs a case here, or its fields go unchecked.
int kindWidth(FieldKind kind) {
  switch (kind) {
    case FieldKind::kYear:
    case FieldKind::kMonth:
    case FieldKind::kDay:
    case FieldKind::kHour:
    case FieldKind::kMinute:
    case FieldKind::kSecond:
      return 2;
    case FieldKind::kFullYear:
      return 4;
    default:
      return 0;
  }
}

// Every layout's kinds fit their fields, and every day field has its month and year.
TEST(FieldText, KindsOfEveryLayoutFitTheirFields) {
  // Gathers the common layout, each variant and, where there is one, the other variant, so that
  // fields found in only one kind of record are covered too.
  for (const FileLayout* file : fileLayouts()) {
    std::vector<const Layout*> layouts{file->common};
    for (const Variant& v : file->variants) layouts.push_back(v.layout);
    if (file->otherVariant) layouts.push_back(file->otherVariant->layout);
    for (const Layout* layout : layouts) {
      for (const Field& f : layout->fields) {
        std::string where = std::string(file->name) + "." + f.name;
        int width = kindWidth(f.kind);
        if (width) {
          EXPECT_EQ(f.width, width) << where;
        }
        if (f.kind == FieldKind::kAmount || f.kind == FieldKind::kEnteredAmount) {
          // The shortest form decimal writes is "0.00", four characters; in a narrower field even
          // a zero amount would be refused as too long.
          EXPECT_GE(f.width, 4) << where << ": too narrow for 0.00";
        }
        // The rest concerns day fields only; the width checks above have already run for every
        // kind.
        if (f.kind != FieldKind::kDay) continue;
        DateParts parts = datePartsOf(*layout, f);
        // Without this check a misnamed partner would go unnoticed: datePartsOf would give
        // nullptr, checkDates would skip the field, and a date such as 30 February would load
        // without an error.
        EXPECT_TRUE(parts.year && parts.month) << where << " has no year or month";
      }
    }
  }
}

}  // namespace
}  // namespace koral::rec
