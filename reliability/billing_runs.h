// The billing run and the month-end of the reliability tests as program runs on a data
// directory: one program at a time (its successor stood in for) with the common-block
// fields its predecessor handed over, and the whole billing re-run from INVSETUP.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reliability/harness.h"

namespace koral::reliability {

inline constexpr char kOptions[] = "1011525013125";
inline constexpr char kClock[] = "KORAL_CLOCK=2025-02-03 10:11:12";
// The runs of a data directory are steps of one chain, each started on its own.
inline constexpr char kChain[] = "KORAL_CHAIN_ID=reliability-runs";

// One program run: which bench (program directory) and the koral run arguments.
struct Step {
  const Workbench* bench = nullptr;
  std::string program;
  std::vector<std::string> args;
};

class BillingRuns {
 public:
  BillingRuns();
  // A new data directory with the generated agency.
  void makeAgency(const std::string& dir, uint32_t seed) const;
  // Runs a step to its end; the hand-over fields it printed come back as --set arguments.
  std::vector<std::string> runToEnd(const std::string& dir, const Step& step) const;
  Outcome runStep(const std::string& dir, const Step& step, double killAfter = -1) const;
  // Starts a program that only opens (the menu waits for a key): completes what a crash
  // left half done.
  Outcome startNextProgram(const std::string& dir) const;
  // INVSETUP -> VORCOPY2 -> INVBUILD, then the INVCLOS commit; the dumps of the results.
  std::map<std::string, std::string> rerunBilling(const std::string& dir) const;
  // The same two runs, as they ended; extra: more koral run arguments (--screen FILE).
  std::vector<Outcome> billingRun(const std::string& dir,
                                  const std::vector<std::string>& extra = {}) const;
  // The dumps of the files a billing run changes.
  std::map<std::string, std::string> billingResults(const std::string& dir) const;
  // The month-end from the checklist: options, start, every report, rebuild and close.
  Outcome monthEnd(const std::string& dir, const std::vector<std::string>& extra = {}) const;
  // The dumps of the files a month-end changes.
  std::map<std::string, std::string> monthEndResults(const std::string& dir) const;

  Step invsetup() const { return {setup_.get(), "INVSETUP", {"--options", kOptions}}; }
  Step vorcopy(std::vector<std::string> sets) const { return {copy_.get(), "VORCOPY2", sets}; }
  Step invbuild(std::vector<std::string> sets) const;
  Step invclos() const;
  // MONCLOSE from the menu: the checklist ("Y") and the restriction checks, which give
  // the month-end chain of these runs the clearance to close the period.
  Step monthEndChecks() const { return {monclose_.get(), "MONCLOSE", {"--keys", "Y{ENTER}"}}; }
  Step monstart() const { return {monstart_.get(), "MONSTART", {"--step", "1"}}; }
  Step monclose() const {
    return {monclose_.get(), "MONCLOSE", {"--step", "AUTO", "--keys", "{ENTER}"}};
  }

  const Workbench& scratch() const { return *setup_; }

 private:
  std::unique_ptr<Workbench> setup_, copy_, build_, close_, billing_, monstart_, monclose_,
      recover_, monthEnd_;
};

}  // namespace koral::reliability
