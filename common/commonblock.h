// The common block: the variables one program hands to the next across a chain, in
// the order and with the types of the product's block, reserved areas carried as raw
// bytes. It lives in the hand-over file named by KORAL_COMMON.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace koral {

struct CommonBlock {
  std::string chainStep;                 // 1
  std::string runTitle;                  // 2
  int16_t reserved3 = 0;                 // 3
  std::string runProgram;                // 4
  std::string nextProgram;               // 5
  std::string runOptions;                // 6
  std::string reserved7;                 // 7
  std::array<uint8_t, 28> reserved8{};   // 8
  std::string printerErrorText;          // 9
  std::array<uint8_t, 84> reserved10{};  // 10
  std::string dataPath;                  // 11
  int16_t pbInstalled = 0;               // 12
  int16_t profitPostInstalled = 0;       // 13
  int16_t glInstalled = 0;               // 14
  int16_t arInstalled = 0;               // 15
  int16_t reserved16 = 0;                // 16
  int16_t apInstalled = 0;               // 17
  int16_t timeInstalled = 0;             // 18
  std::array<uint8_t, 20> reserved19{};  // 19
  int16_t reserved20 = 0;                // 20
  int16_t reserved21 = 0;                // 21
  std::array<uint8_t, 12> reserved22{};  // 22
  std::string workFileName;              // 23
  int16_t workRecordLength = 0;          // 24
  int16_t reserved25 = 0;                // 25
  std::string sortFileName;              // 26
  std::array<uint8_t, 36> reserved27{};  // 27
  int16_t sortKeyLength = 0;             // 28
  std::array<uint8_t, 40> reserved29{};  // 29
  std::string environmentString;         // 30
  std::string menuProgram;               // 31
  std::array<uint8_t, 10> reserved32{};  // 32
  std::string printerFormFeed;           // 33
  std::string printerCompressed;         // 34
  std::string printerNormal;             // 35
  std::string runStatus;                 // 36
  int16_t colourTitleFg = 0;             // 37
  int16_t colourTitleBg = 0;             // 38
  int16_t colourTextFg = 0;              // 39
  int16_t colourTextBg = 0;              // 40
  int16_t colourBarFg = 0;               // 41
  int16_t colourBarBg = 0;               // 42
  std::vector<int16_t> channelOpen;      // 43

  // Character `position` (from 1) of environmentString as its code; 0 beyond the end.
  int envCode(int position) const;
  // Sets character `position` (from 1), extending the record with blanks if needed.
  void setEnvCode(int position, int code);
  // Characters from..to (from 1, inclusive); missing characters read as empty.
  std::string envText(int from, int to) const;

  bool operator==(const CommonBlock&) const = default;
};

// The hand-over file: "KORALCB1", then every field in order (text: 32-bit length and
// bytes; integer: 16 bits; reserved area: its bytes; array: 16-bit count, elements).
std::string encodeCommonBlock(const CommonBlock& block);
// False with a message when the bytes are not a whole common block.
bool decodeCommonBlock(const std::string& bytes, CommonBlock& block, std::string& error);
bool readCommonBlockFile(const std::string& path, CommonBlock& block, std::string& error);
// Written to a temporary name and renamed, so a reader never sees half a block.
bool writeCommonBlockFile(const std::string& path, const CommonBlock& block, std::string& error);

// The block as the menu makes it for a data directory (used by the menu and koral run).
CommonBlock menuCommonBlock(const std::string& dataDirectory);

}  // namespace koral
