// The channel table shared by the record manager, relative files and report output.
#include "runtime/channels.h"

#include <cstddef>

namespace koral::rt {

std::vector<int16_t>& channelTable() {
  static std::vector<int16_t> table(kChannelCount + 1, 0);
  if (table.size() < kChannelCount + 1) table.resize(kChannelCount + 1, 0);
  return table;
}

void allocateChannel(int& channel, int& status) {
  auto& t = channelTable();
  for (int c = 1; c <= kChannelCount; ++c) {
    if (t[static_cast<size_t>(c)] == 0) {
      t[static_cast<size_t>(c)] = 1;
      channel = c;
      status = 0;
      return;
    }
  }
  status = 1;
}

void releaseChannel(int channel) {
  auto& t = channelTable();
  if (channel > 0 && static_cast<size_t>(channel) < t.size()) t[static_cast<size_t>(channel)] = 0;
}

}  // namespace koral::rt
