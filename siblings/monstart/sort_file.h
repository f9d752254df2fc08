// The sort file the employee time report reads the billing master by: records of a
// 2-byte little-endian record number of PBMASTER.DAT and the sort key, in key order.
#pragma once

#include <cstdint>
#include <string>

namespace koral::monstart {

// Employee number (3), client (4) and job (4).
inline constexpr int kSortKeyLength = 11;
// The largest record number 2 bytes can address.
inline constexpr uint32_t kMaxSortRecord = 65535;

// Writes the sort file at sortPath from the master data at masterPath (records of
// recordLength bytes). Free (all-NUL) slots and records that are not time entries are
// left out; a zero record number ends the list. False with a message when the master
// cannot be read, has more records than 2 bytes address, or the file cannot be written
// (no file is left behind then).
bool writeSortFile(const std::string& masterPath, int recordLength, const std::string& sortPath,
                   std::string& error);

}  // namespace koral::monstart
