// Breaking a text into lines of a given width at its blanks, for messages drawn on
// screens of any size.
#pragma once

#include <string>
#include <vector>

namespace koral::rt {

// The words of text (runs of non-blanks) in lines of at most width characters, one
// blank between words; a word longer than a line is cut into line-long pieces.
// A width below 1 counts as 1.
std::vector<std::string> wrapWords(const std::string& text, int width);

}  // namespace koral::rt
