// The employee master record (EMPLOYEE, keyed by employeeNo); only the name is read here.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::employee {

// clang-format off
#define KORAL_REC_EMPLOYEE_FIELDS(F) \
  F(employeeNo, 0, 3, Number) \
  F(employeeName, 3, 25) \
  F(employeeText28, 28, 10) \
  F(employeeValue1, 38, 6) \
  F(employeeValue2, 44, 6) \
  F(employeeValue3, 50, 6) \
  F(employeeValue4, 56, 6) \
  F(employeeValue5, 62, 6) \
  F(employeeValue6, 68, 6) \
  F(employeeCode1, 74, 2) \
  F(employeeCode2, 76, 2) \
  F(employeeCode3, 78, 2) \
  F(employeeCode4, 80, 2) \
  F(employeeCode5, 82, 2) \
  F(employeeCode84, 84, 4)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_EMPLOYEE_FIELDS)

inline constexpr int length = 88;
inline constexpr Layout layout{"EMPLOYEE", length, fields};
static_assert(tiles(fields, 0, length));

// employeeValues38: six 6-character fields; employeeCodes74: five 2-character fields.
inline constexpr Field employeeValues38[] = {employeeValue1, employeeValue2, employeeValue3,
                                             employeeValue4, employeeValue5, employeeValue6};
inline constexpr Field employeeCodes74[] = {employeeCode1, employeeCode2, employeeCode3,
                                            employeeCode4, employeeCode5};

}  // namespace koral::rec::employee
