// The PC's 8-bit character set (code page 437), the one the data files and the print
// streams are written in: each byte's character as Unicode, and texts as UTF-8 for the
// tools and formats that read Unicode.
#pragma once

#include <string>
#include <string_view>

namespace koral::rt {

// The character the PC shows for a byte: 0x20-0x7E as ASCII, 0x80-0xFF the accented
// letters, box drawing and symbols, 0x01-0x1F and 0x7F their screen glyphs (smileys,
// arrows, house); NUL shows as a blank.
char32_t cp437Char(unsigned char byte);

// A text of the 8-bit character set as UTF-8, byte by byte.
std::string cp437ToUtf8(std::string_view text);

// One character as UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace koral::rt
