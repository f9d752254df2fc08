// A month-end in shared use with a network printer: the print job of every report carries
// the copies, form and banner page of the options form, from program to program of the
// chain; on a single workstation no job carries any.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

// The job options each print job of a month-end on the billed sample agency saw, one
// line per job; network is the environment's network mode.
std::string monthEndJobs(int network) {
  ScratchDir scratch;
  std::string dir = scratch.file("data"), jobs = scratch.file("jobs.txt");
  if (koral({"demo", "--runs", "2", dir}).status != 0) return "demo failed";
  std::string printer =
      "|{ echo \"${KORAL_COPIES-none}/${KORAL_FORM-none}/${KORAL_BANNER-none}\";"
      " cat >/dev/null; } >> " +
      shellQuoted(jobs);
  ::setenv("KORAL_PRINTER", printer.c_str(), 1);
  // Checklist; the form: printer 3, 2 copies, a banner page, form 5; both reports printed.
  Result r =
      koral({"run", dir, "MONCLOSE", "--env", "1=" + std::to_string(network), "--keys",
             "Y{ENTER}{TAB}{TAB}{TAB}{TAB}3{TAB}2{TAB}Y{TAB}5{ENTER}Y{ENTER}Y{ENTER}{ENTER}"});
  ::unsetenv("KORAL_PRINTER");
  if (r.status != 0) return "month-end ended with " + std::to_string(r.status) + ": " + r.err;
  return readFile(jobs);
}

TEST(NetworkPrint, EveryMonthEndReportCarriesTheJobOptions) {
  std::string six;
  for (int i = 0; i < 6; ++i) six += "2/5/Y\n";
  EXPECT_EQ(monthEndJobs(1), six);
}

TEST(NetworkPrint, ASingleWorkstationPrintsWithoutJobOptions) {
  std::string six;
  for (int i = 0; i < 6; ++i) six += "none/none/none\n";
  EXPECT_EQ(monthEndJobs(0), six);
}

}  // namespace
}  // namespace koral::tool::test
