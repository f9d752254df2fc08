// The index-definition record (KOIDX, keyed by definedFileName): record length, duplicates
// flag and key segments of every keyed file, read to create a keyed file anew.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::koidx {

// clang-format off
#define KORAL_REC_KOIDX_HEAD(F) \
  F(definedFileName, 0, 8) \
  F(definedRecordLength, 8, 4, Count) \
  F(definedFlag, 12, 1) \
  F(definedDescription, 13, 25) \
  F(definedFlag38, 38, 1)
// Entry n starts at 39 + 4 * (n - 1), so keyNumber1 is at 39 and keyNumber80 at 355, ending with
// byte 358. The numbers are a list of their own because it is expanded a second time, into
// keyNumbers; there the order of the entries becomes the array index.
#define KORAL_REC_KOIDX_KEY_NUMBERS(F) \
  F(keyNumber1, 39, 4, Count) \
  F(keyNumber2, 43, 4, Count) \
  F(keyNumber3, 47, 4, Count) \
  F(keyNumber4, 51, 4, Count) \
  F(keyNumber5, 55, 4, Count) \
  F(keyNumber6, 59, 4, Count) \
  F(keyNumber7, 63, 4, Count) \
  F(keyNumber8, 67, 4, Count) \
  F(keyNumber9, 71, 4, Count) \
  F(keyNumber10, 75, 4, Count) \
  F(keyNumber11, 79, 4, Count) \
  F(keyNumber12, 83, 4, Count) \
  F(keyNumber13, 87, 4, Count) \
  F(keyNumber14, 91, 4, Count) \
  F(keyNumber15, 95, 4, Count) \
  F(keyNumber16, 99, 4, Count) \
  F(keyNumber17, 103, 4, Count) \
  F(keyNumber18, 107, 4, Count) \
  F(keyNumber19, 111, 4, Count) \
  F(keyNumber20, 115, 4, Count) \
  F(keyNumber21, 119, 4, Count) \
  F(keyNumber22, 123, 4, Count) \
  F(keyNumber23, 127, 4, Count) \
  F(keyNumber24, 131, 4, Count) \
  F(keyNumber25, 135, 4, Count) \
  F(keyNumber26, 139, 4, Count) \
  F(keyNumber27, 143, 4, Count) \
  F(keyNumber28, 147, 4, Count) \
  F(keyNumber29, 151, 4, Count) \
  F(keyNumber30, 155, 4, Count) \
  F(keyNumber31, 159, 4, Count) \
  F(keyNumber32, 163, 4, Count) \
  F(keyNumber33, 167, 4, Count) \
  F(keyNumber34, 171, 4, Count) \
  F(keyNumber35, 175, 4, Count) \
  F(keyNumber36, 179, 4, Count) \
  F(keyNumber37, 183, 4, Count) \
  F(keyNumber38, 187, 4, Count) \
  F(keyNumber39, 191, 4, Count) \
  F(keyNumber40, 195, 4, Count) \
  F(keyNumber41, 199, 4, Count) \
  F(keyNumber42, 203, 4, Count) \
  F(keyNumber43, 207, 4, Count) \
  F(keyNumber44, 211, 4, Count) \
  F(keyNumber45, 215, 4, Count) \
  F(keyNumber46, 219, 4, Count) \
  F(keyNumber47, 223, 4, Count) \
  F(keyNumber48, 227, 4, Count) \
  F(keyNumber49, 231, 4, Count) \
  F(keyNumber50, 235, 4, Count) \
  F(keyNumber51, 239, 4, Count) \
  F(keyNumber52, 243, 4, Count) \
  F(keyNumber53, 247, 4, Count) \
  F(keyNumber54, 251, 4, Count) \
  F(keyNumber55, 255, 4, Count) \
  F(keyNumber56, 259, 4, Count) \
  F(keyNumber57, 263, 4, Count) \
  F(keyNumber58, 267, 4, Count) \
  F(keyNumber59, 271, 4, Count) \
  F(keyNumber60, 275, 4, Count) \
  F(keyNumber61, 279, 4, Count) \
  F(keyNumber62, 283, 4, Count) \
  F(keyNumber63, 287, 4, Count) \
  F(keyNumber64, 291, 4, Count) \
  F(keyNumber65, 295, 4, Count) \
  F(keyNumber66, 299, 4, Count) \
  F(keyNumber67, 303, 4, Count) \
  F(keyNumber68, 307, 4, Count) \
  F(keyNumber69, 311, 4, Count) \
  F(keyNumber70, 315, 4, Count) \
  F(keyNumber71, 319, 4, Count) \
  F(keyNumber72, 323, 4, Count) \
  F(keyNumber73, 327, 4, Count) \
  F(keyNumber74, 331, 4, Count) \
  F(keyNumber75, 335, 4, Count) \
  F(keyNumber76, 339, 4, Count) \
  F(keyNumber77, 343, 4, Count) \
  F(keyNumber78, 347, 4, Count) \
  F(keyNumber79, 351, 4, Count) \
  F(keyNumber80, 355, 4, Count)
// Group n starts at 359 + 5 * (n - 1). Group 4 thus starts at 374, and its code covers bytes 376
// to 378, the last of the record. No entry names a kind, so these fields are text.
#define KORAL_REC_KOIDX_KEY_ATTRIBUTES(F) \
  F(keyAttributeFlag1, 359, 1) \
  F(keyAttributeMark1, 360, 1) \
  F(keyAttributeCode1, 361, 3) \
  F(keyAttributeFlag2, 364, 1) \
  F(keyAttributeMark2, 365, 1) \
  F(keyAttributeCode2, 366, 3) \
  F(keyAttributeFlag3, 369, 1) \
  F(keyAttributeMark3, 370, 1) \
  F(keyAttributeCode3, 371, 3) \
  F(keyAttributeFlag4, 374, 1) \
  F(keyAttributeMark4, 375, 1) \
  F(keyAttributeCode4, 376, 3)
// Joins the parts in offset order: bytes 0 to 38, 39 to 358 and 359 to 378. Widening an entry
// moves the offsets of everything after it, in the later parts too.
#define KORAL_REC_KOIDX_FIELDS(F) \
  KORAL_REC_KOIDX_HEAD(F) \
  KORAL_REC_KOIDX_KEY_NUMBERS(F) \
  KORAL_REC_KOIDX_KEY_ATTRIBUTES(F)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_KOIDX_FIELDS)

inline constexpr int length = 379;
// Holds a span over fields, not a copy; find searches it by name.
inline constexpr Layout layout{"KOIDX", length, fields};
// The widths add up to the length: 39 for the head, 80 * 4 = 320 for the key numbers and 4 * 5 =
// 20 for the attributes make 379.
static_assert(tiles(fields, 0, length));

// keyNumbers: 80 numbers as 4-character decimal texts; per key its segment count, then that
// many (position, length) pairs; a number of 0 or less ends the list.
inline constexpr Field keyNumbers[] = {KORAL_REC_KOIDX_KEY_NUMBERS(KORAL_FIELD_REF)};
// Index i holds keyNumber(i + 1). As an example, the numbers 2, 1, 4, 5, 3, 0 describe one key of
// two segments, (1, 4) and (5, 3), and then end the list. A key takes 1 + 2 * segments numbers, so
// sixteen two-segment keys fill all 80 and leave no room for an ending 0.
static_assert(sizeof(keyNumbers) / sizeof(keyNumbers[0]) == 80);
// keyAttributes: four groups of a flag, a mark and a 3-character code.
inline constexpr Field keyAttributes[] = {KORAL_REC_KOIDX_KEY_ATTRIBUTES(KORAL_FIELD_REF)};

}  // namespace koral::rec::koidx
