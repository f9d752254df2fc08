// Field accessors and the layout headers: moving values in and out, and reaching fields by name.
#include "records/layout.h"

#include <gtest/gtest.h>

#include "records/control.h"
#include "records/koidx.h"
#include "records/pbmaster.h"
#include "records/pbtimadj.h"

namespace koral::rec {
namespace {

// Covers bytes 2 to 5, so an 8-byte record keeps two bytes on either side that show a write
// outside the field.
constexpr Field kCode{"code", 2, 4};

TEST(Layout, SetPadsAndTruncates) {
  std::string r(8, '.');
  set(r, kCode, "ab");
  EXPECT_EQ(r, "..ab  ..");
  set(r, kCode, "abcdefg");
  EXPECT_EQ(r, "..abcd..");
  set(r, kCode, "");
  // An empty value blanks the whole field, leaving nothing of "abcd".
  EXPECT_EQ(r, "..    ..");
}

TEST(Layout, SetRightJustifies) {
  std::string r(8, '.');
  setRight(r, kCode, "7");
  EXPECT_EQ(r, "..   7..");
  setRight(r, kCode, "123456");
  // Right justification does not change which end is cut: the first four characters stay, not the
  // last four.
  EXPECT_EQ(r, "..1234..");
}

TEST(Layout, ShortRecordsReadBlankAndGrowOnWrite) {
  EXPECT_EQ(get("..abcd..", kCode), "abcd");
  EXPECT_EQ(get("..abcd", kCode), "abcd");
  // Byte 5 is missing from this record and reads as a blank.
  EXPECT_EQ(get("..abc", kCode), "abc ");
  std::string r = "xyz";
  EXPECT_EQ(get(r, kCode), "z   ");
  set(r, kCode, "1");
  // The record grows from 3 to 6 bytes, blank-filled, before the field is written over the "z".
  EXPECT_EQ(r, "xy1   ");
  EXPECT_DOUBLE_EQ(number("    ", kCode), 0);
  EXPECT_DOUBLE_EQ(number("  -12.30", Field{"a", 2, 6}), -12.3);
}

// A value read from the same record (overlapping the field, or before a growth).
TEST(Layout, ValuesTakenFromTheRecordItself) {
  std::string r = "abcdefgh";
  set(r, kCode, std::string_view(r).substr(0, 4));
  EXPECT_EQ(r, "ababcdgh");
  r = "abcdefgh";
  setRight(r, kCode, std::string_view(r).substr(3, 2));
  // The value is "de", bytes 3 and 4, which lie inside the field being written.
  EXPECT_EQ(r, "ab  degh");
  r = "abcdefgh";
  setRight(r, kCode, std::string_view(r).substr(4, 4));
  EXPECT_EQ(r, "abefghgh");
  // Writing at 10 to 12 must grow the string the value points into, which can move its buffer, so
  // the value has to be copied first.
  std::string s = "xyz";
  set(s, Field{"far", 10, 3}, s);
  EXPECT_EQ(s, "xyz       xyz");
}

TEST(Layout, FindsFieldsByName) {
  struct Case {
    const Layout& layout;
    const char* name;
    int offset, width;
  } cases[] = {
      {control::layout, "periodYear", 223, 4},    {koidx::layout, "keyNumber80", 355, 4},
      {pbmaster::time::layout, "hours", 89, 6},   {pbmaster::cost::layout, "amount", 105, 9},
      {pbmaster::other::layout, "body", 30, 133}, {pbmaster::layout, "invoiceNo", 164, 5},
  };
  for (const Case& c : cases) {
    const Field* f = find(c.layout, c.name);
    // Stops the test here on a missing field, since the next checks dereference f.
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->offset, c.offset) << c.name;
    EXPECT_EQ(f->width, c.width) << c.name;
  }
  EXPECT_EQ(find(koidx::layout, "keyNumber81"), nullptr);
  // The hours field belongs to the time body; this layout has the header and trailer fields only.
  EXPECT_EQ(find(pbmaster::layout, "hours"), nullptr);
}

TEST(Layout, FieldsWhereTheTablesPutThem) {
  EXPECT_EQ(control::periodMonth.offset, 221);
  EXPECT_EQ(control::controlNames[4].offset, 447);
  // Index 79 is keyNumber80: 39 + 4 * 79 = 355.
  EXPECT_EQ(koidx::keyNumbers[79].offset, 355);
  EXPECT_EQ(koidx::keyAttributeCode4.offset, 376);
  EXPECT_EQ(pbmaster::purchase::discountDays.offset, 160);
  EXPECT_EQ(pbmaster::summary::estimateBalanceAmount.offset, 148);
  // A time adjustment is a time entry shifted by one byte.
  EXPECT_EQ(pbtimadj::amount.offset, pbmaster::time::amount.offset + 1);
  EXPECT_EQ(pbtimadj::incomeAccount.offset, pbmaster::time::incomeAccount.offset + 1);
}

}  // namespace
}  // namespace koral::rec
