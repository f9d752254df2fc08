// Changes to a common block given on the command line of koral run: named fields set
// from text, and environment characters set by code or by text.
#pragma once

#include <string>

#include "common/commonblock.h"

namespace koral::tool {

// FIELD=VALUE for a text or integer field of the block, named as in CommonBlock.
bool setBlockField(CommonBlock& block, const std::string& assignment, std::string& error);
// POS=CODE: the character of code CODE (0-255) at position POS (from 1).
bool setEnvCode(CommonBlock& block, const std::string& assignment, std::string& error);
// POS=TEXT: TEXT written from position POS.
bool setEnvText(CommonBlock& block, const std::string& assignment, std::string& error);

}  // namespace koral::tool
