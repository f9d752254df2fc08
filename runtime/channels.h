// File channels: the numbered slots through which a program opens files and devices.
// The table is the common block's channelOpen array: non-zero while a channel is in use.
#pragma once

#include <cstdint>
#include <vector>

namespace koral::rt {

inline constexpr int kChannelCount = 255;

// The channel table (index = channel number; element 0 unused).
std::vector<int16_t>& channelTable();
// A free channel in `channel`, its element set non-zero, status 0; status 1 when none.
void allocateChannel(int& channel, int& status);
// Marks a channel free again.
void releaseChannel(int channel);

}  // namespace koral::rt
