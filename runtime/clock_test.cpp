// The programs' clock: the fixed moment of KORAL_CLOCK and its texts.
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/runtime_error.h"

namespace koral::rt {
namespace {

// Drives the clock through its environment variable and checks the texts and errors that come
// back. ClockEnv sets the variable for one scope and unsets it on the way out, also when now()
// throws, so a setting does not reach the next test.
struct ClockEnv {
  explicit ClockEnv(const char* value) { setenv("KORAL_CLOCK", value, 1); }
  ~ClockEnv() { unsetenv("KORAL_CLOCK"); }
};

TEST(Clock, FixedMomentGivesDateAndTimeTexts) {
  ClockEnv env("2024-02-29 07:05:09");
  ClockTime t = now();
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
  EXPECT_EQ(dateText(), "02-29-2024");
  EXPECT_EQ(timeText(), "07:05:09");
}

TEST(Clock, MalformedSettingsAreRejected) {
  // Covers length, separators and ranges: the empty text still counts as set, 2023 has no 29
  // February, and the entry with month "1" is 18 characters long.
  const char* bad[] = {"",
                       "2024-02-30 00:00:00",
                       "2023-02-29 00:00:00",
                       "2024-13-01 00:00:00",
                       "2024-01-01 24:00:00",
                       "2024-01-01 00:60:00",
                       "2024-01-01T00:00:00",
                       "2024-1-01 00:00:00",
                       "2024-01-01 00:00:00 ",
                       "yesterday"};
  for (const char* text : bad) {
    ClockEnv env(text);
    try {
      now();
      ADD_FAILURE() << "accepted \"" << text << "\"";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number, kIllegalFunctionCall) << text;
      EXPECT_NE(e.detail.find("KORAL_CLOCK"), std::string::npos) << text;
    }
  }
}

TEST(Clock, SystemClockWhenUnset) {
  // A setting inherited from the outer environment would otherwise fix the time.
  unsetenv("KORAL_CLOCK");
  ClockTime t = now();
  EXPECT_GE(t.year, 2020);
  EXPECT_EQ(dateText().size(), 10u);
  EXPECT_EQ(timeText().size(), 8u);
}

}  // namespace
}  // namespace koral::rt
