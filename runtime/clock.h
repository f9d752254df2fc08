// The date and time the programs read: the system clock, or the fixed moment that
// KORAL_CLOCK="YYYY-MM-DD HH:MM:SS" names (for tests and repeatable runs).
#pragma once

#include <string>

namespace koral::rt {

struct ClockTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Now, local time. A malformed KORAL_CLOCK raises RuntimeError 5 naming the setting.
ClockTime now();
// Reads "YYYY-MM-DD HH:MM:SS" (a real date and time); false when it is not one.
bool parseClockText(const std::string& text, ClockTime& time);
// DATE$: "mm-dd-yyyy".
std::string dateText();
// TIME$: "hh:mm:ss".
std::string timeText();

}  // namespace koral::rt
