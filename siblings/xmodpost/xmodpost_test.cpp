// XMODPOST run headless: the notice and the key prompt on the screen, the wait for a key,
// then back to the menu with the combined month-end's mark cleared.
#include <gtest/gtest.h>

#include <string>

#include "tools/koral/tool_test_support.h"

namespace koral {
namespace {

using tool::test::koral;
using tool::test::readFile;
using tool::test::Result;
using tool::test::ScratchDir;

TEST(Xmodpost, TellsTheOperatorWaitsForAKeyAndReturnsToTheMenu) {
  ScratchDir scratch;
  const std::string dir = scratch.file("data"), log = scratch.file("screen.log");
  ASSERT_EQ(koral({"init", dir}).status, 0);
  Result r = koral({"run", dir, "XMODPOST", "--env", "160=2", "--keys", "x", "--screen", log});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "chain: XMODPOST KORMENU");
  EXPECT_NE(r.out.find("\nnextProgram=KORMENU\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("env160=0 "), std::string::npos) << r.out;
  // One wait: the notice centred on row 13, the prompt on the status line.
  const std::string screen = readFile(log);
  const std::string rule = std::string(80, '=') + "\n";
  ASSERT_EQ(screen.size() - screen.find(rule), rule.size()) << screen;
  size_t row13 = 0;
  for (int row = 1; row < 13; ++row) row13 = screen.find('\n', row13) + 1;
  EXPECT_EQ(screen.substr(row13, screen.find('\n', row13) - row13),
            std::string(10, ' ') + "The other module's posting is not part of this installation.")
      << screen;
  EXPECT_NE(screen.find("Press any key to return to the menu."), std::string::npos) << screen;
  // Without a key it waits: the scripted run stops there.
  Result waiting = koral({"run", dir, "XMODPOST"});
  EXPECT_EQ(waiting.status, 3);
  EXPECT_NE(waiting.err.find("keyboard script ended"), std::string::npos) << waiting.err;
}

}  // namespace
}  // namespace koral
