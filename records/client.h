// The client master record (CLIENT, keyed by clientNo): name, address and the billing flags
// the build reads. Fields not used here belong to client maintenance and are carried unchanged.
#pragma once

#include "records/layout.h"
#include "records/tiles.h"

namespace koral::rec::client {

// clang-format off
#define KORAL_REC_CLIENT_FIELDS(F) \
  F(clientNo, 0, 4, Number) \
  F(clientName, 4, 32) \
  F(addressLine1, 36, 32) \
  F(addressLine2, 68, 32) \
  F(addressLine3, 100, 30) \
  F(clientText130, 130, 25) \
  F(clientCode155, 155, 3) \
  F(clientFlag158, 158, 1) \
  F(clientDate159, 159, 6) \
  F(clientDate165, 165, 6) \
  F(clientFlag171, 171, 1) \
  F(clientCode172, 172, 4) \
  F(noChargeFlag, 176, 1) \
  F(clientText177, 177, 32) \
  F(clientFlag209, 209, 1) \
  F(secondAmountFlag, 210, 1) \
  F(clientCode211, 211, 5) \
  F(clientCode216, 216, 3) \
  F(clientFlag219, 219, 1) \
  F(clientFlag220, 220, 1) \
  F(clientText221, 221, 25) \
  F(combinedInvoiceFlag, 246, 1) \
  F(clientCode247, 247, 4) \
  F(clientFlag251, 251, 1) \
  F(clientFlag252, 252, 1) \
  F(clientFlag253, 253, 1) \
  F(clientFlag254, 254, 1) \
  F(clientDate255, 255, 6) \
  F(clientTaxFlags, 261, 18) \
  F(clientCode279, 279, 8) \
  F(clientText287, 287, 15)
// clang-format on
KORAL_FIELDS(fields, KORAL_REC_CLIENT_FIELDS)

inline constexpr int length = 302;
inline constexpr Layout layout{"CLIENT", length, fields};
static_assert(tiles(fields, 0, length));

// addressLine3 read as its three parts.
inline constexpr Field addressLine3Part1{"addressLine3Part1", 100, 18};
inline constexpr Field addressLine3Part2{"addressLine3Part2", 118, 2};
inline constexpr Field addressLine3Part3{"addressLine3Part3", 120, 10};
inline constexpr Field addressLine3Parts[] = {addressLine3Part1, addressLine3Part2,
                                              addressLine3Part3};
static_assert(tiles(addressLine3Parts, addressLine3.offset,
                    addressLine3.offset + addressLine3.width));

}  // namespace koral::rec::client
