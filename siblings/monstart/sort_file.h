// The sort file the employee time report reads the billing master by: a record number
// of PBMASTER.DAT and the sort key per record, in key order (2-byte numbers for a master
// of at most 65,535 records, the wide form of programs/monreports/sortfile.h beyond).
#pragma once

#include <cstdint>
#include <string>

namespace koral::monstart {

// Employee number (3), client (4) and job (4).
inline constexpr int kSortKeyLength = 11;
// Writes the sort file at sortPath from the master data at masterPath (records of
// recordLength bytes). Free (all-NUL) slots and records that are not time entries are
// left out. False with a message when the master cannot be read or the file cannot be
// written (no file is left behind then).
bool writeSortFile(const std::string& masterPath, int recordLength, const std::string& sortPath,
                   std::string& error);

}  // namespace koral::monstart
