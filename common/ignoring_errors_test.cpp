// The temporary trap around groups of deletes and renames: an error skips the rest of
// the group and goes no further.
#include <gtest/gtest.h>

#include <string>

#include "common/program.h"

namespace koral {
namespace {

TEST(IgnoringErrors, AnErrorSkipsTheRestOfTheGroupOnly) {
  std::string done;
  EXPECT_FALSE(ignoringErrors([&] {
    done += "a";
    raiseError(53, "no such file");
    done += "b";  // never reached
  }));
  EXPECT_EQ(done, "a");
  EXPECT_TRUE(ignoringErrors([&] { done += "c"; }));
  EXPECT_EQ(done, "ac");
}

}  // namespace
}  // namespace koral
