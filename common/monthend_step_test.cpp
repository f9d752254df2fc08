// The month-end step choice for both sequences and every pattern of skipped reports.
#include <gtest/gtest.h>

#include "common/program.h"

namespace koral {
namespace {

std::string next(const std::string& chainStep, const std::string& options, bool combined) {
  Program& p = program();
  p.cb = CommonBlock{};
  p.cb.chainStep = chainStep;
  p.cb.runOptions = options;
  p.cb.setEnvCode(160, combined ? 2 : 0);
  nextMonthEndStep(p);
  return p.cb.nextProgram;
}

TEST(MonthEndStep, NormalSequence) {
  struct Case {
    const char* step;
    const char* options;
    const char* next;
  } cases[] = {
      {"1", "E  YYY", "MONADVQT"}, {"2", "E  YYY", "MONEMPTM"}, {"3", "E  YYY", "MONACCTG"},
      {"4", "E  YYY", "MONACCRL"}, {"5", "E  YYY", "MONLEDGR"}, {"6", "E  YYY", "MONCLOSE"},
      {"1", "E  NNN", "MONADVQT"}, {"2", "E  NNN", "MONLEDGR"}, {"2", "E  NYN", "MONACCTG"},
      {"2", "E  NNY", "MONACCRL"}, {"3", "E  YNY", "MONACCRL"}, {"4", "E  YYN", "MONLEDGR"},
      {"2", "E  YNN", "MONEMPTM"}, {"MENU", "E  YYY", "MONCLOSE"}, {"", "", "MONCLOSE"},
      {"2", "E", "MONEMPTM"},
  };
  for (const auto& c : cases) EXPECT_EQ(next(c.step, c.options, false), c.next) << c.step << "/" << c.options;
}

TEST(MonthEndStep, CombinedSequence) {
  struct Case {
    const char* step;
    const char* options;
    const char* next;
  } cases[] = {
      {"1", "EYY", "MONACCTG"}, {"4", "EYY", "MONACCRL"}, {"5", "EYY", "MONLEDGR"},
      {"6", "EYY", "MONCLOSE"}, {"1", "ENN", "MONLEDGR"}, {"1", "ENY", "MONACCRL"},
      {"4", "EYN", "MONLEDGR"}, {"2", "EYY", "MONLEDGR"}, {"3", "EYY", "MONLEDGR"},
  };
  for (const auto& c : cases) EXPECT_EQ(next(c.step, c.options, true), c.next) << c.step << "/" << c.options;
}

}  // namespace
}  // namespace koral
