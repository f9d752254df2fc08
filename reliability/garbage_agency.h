// Agencies whose records hold garbage: the sample agency's records with their numeric,
// date, code and text fields overwritten, from a seed, by junk of every kind a damaged
// file or a careless import leaves (letters in amounts, lone signs and points, huge
// digit runs, exponents, NUL and 0xFF bytes, impossible months, codes outside their
// sets). The fields that make a record findable stay as they were.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "tools/koral/agency/agency.h"

namespace koral::reliability {

// One garbage value for a field of `width` characters (it may be shorter or longer;
// the caller fits it into the field).
std::string garbageValue(std::mt19937& random, int width);

// The sample agency with garbage: `share` of the fields of each record (the control
// record a third as much), and six entries of types no program knows. The month-end
// journal (PBGLJRLN) gets its garbage from the journal through the month-end's copy.
agency::Agency garbageAgency(uint32_t seed, double share);

}  // namespace koral::reliability
