// The program runs of the billing and the month-end on generated data.
#include "reliability/billing_runs.h"

#include <sstream>
#include <stdexcept>

#include "reliability/agency_data.h"

namespace koral::reliability {

namespace {

// Drives the billing and month-end programs on a data directory, through benches that pair real
// programs with stubs for the ones they hand over to. For single steps, makeAgency fills the
// directory, runStep starts one program, and runToEnd turns the fields it printed into arguments
// for the next Step. billingRun and monthEnd instead let a bench run through a chain of real
// programs. The benches are built once and shared; what one run leaves for the next is in the data
// directory and the handed-over fields.
const char kKeys[] = "{ENTER}{ENTER}{ENTER}{ENTER}";
const std::string kBlanks(30, ' ');

// Picks the "name=value" lines out of a program's output and puts "--set" before each, ready to be
// arguments. They come back in the order of the names below, not in the order printed.
std::vector<std::string> handedOver(const std::string& out) {
  std::vector<std::string> sets;
  std::istringstream lines(out);
  std::string line;
  for (const char* name : {"chainStep=", "runTitle=", "runProgram=", "nextProgram=", "runOptions=",
                           "runStatus=", "workFileName=", "sortFileName="}) {
    // The previous pass ended by failing at the end of the text. Without clear the seek would fail
    // too, and only the first name would be searched for.
    lines.clear();
    lines.seekg(0);
    while (std::getline(lines, line))
      if (line.rfind(name, 0) == 0) sets.insert(sets.end(), {"--set", line});
  }
  return sets;
}

std::unique_ptr<Workbench> bench(std::vector<std::string> real, std::vector<std::string> stubs) {
  return std::make_unique<Workbench>(real, stubs);
}

}  // namespace

// A bench for one step stubs the successor, so the run ends after that program. billing_ and
// monthEnd_ hold the real programs of their chains and stub only what lies outside them.
BillingRuns::BillingRuns()
    : setup_(bench({"INVSETUP"}, {"VORCOPY2", "KORMENU"})),
      copy_(bench({"VORCOPY2"}, {"INVBUILD", "KORMENU"})),
      build_(bench({"INVBUILD"}, {"INVCLOS", "VORROPTS", "KORMENU"})),
      close_(bench({"INVCLOS"}, {"VORROPTS", "FORMPR", "KORMENU"})),
      billing_(bench({"INVSETUP", "VORCOPY2", "INVBUILD", "INVCLOS"},
                     {"VORROPTS", "FORMPR", "KORMENU"})),
      monstart_(bench({"MONSTART"}, {"MONISSUE", "KORMENU"})),
      monclose_(bench({"MONCLOSE"}, {"KORMENU", "VORROPTS", "VORREIDX", "XMODPOST"})),
      recover_(bench({"KORMENU"}, {})),
      monthEnd_(bench({"MONCLOSE", "VORROPTS", "MONSTART", "MONISSUE", "MONADVQT", "MONEMPTM",
                       "MONACCTG", "MONACCRL", "MONLEDGR", "VORREIDX"},
                      {"KORMENU", "XMODPOST"})) {}

void BillingRuns::makeAgency(const std::string& dir, uint32_t seed) const {
  // Whatever an earlier run left in the directory is deleted first, so each agency starts from
  // nothing but its seed.
  removeDirectory(dir);
  Outcome init = setup_->koral({"init", dir});
  if (init.status != 0) throw std::runtime_error("koral init: " + init.out);
  // 30 jobs and 300 entries; the concurrent test counts on these 300 when it totals the records.
  for (const LoadSource& s : generatedAgency(seed, 30, 300))
    setup_->load(dir, s.file, s.text, s.raw);
}

Step BillingRuns::invbuild(std::vector<std::string> sets) const {
  sets.insert(sets.end(), {"--keys", "{ENTER}"});
  // The Step keeps a plain pointer to the bench, so it must not be used after this BillingRuns is
  // gone.
  return {build_.get(), "INVBUILD", sets};
}

Step BillingRuns::invclos() const {
  return {
      close_.get(), "INVCLOS", {"--step", "1", "--status", "0", "--env-text", "130=" + kBlanks}};
}

Outcome BillingRuns::runStep(const std::string& dir, const Step& step, double killAfter) const {
  std::vector<std::string> args = step.args;
  // invsetup() carries only the options, so its keys are added here; other steps that need keys
  // bring their own.
  if (step.program == "INVSETUP") args.insert(args.end(), {"--keys", kKeys});
  // The shared chain id makes separately started programs count as steps of one chain. The printer
  // file lies beside the data directory, so directories with the same parent share it.
  return step.bench->run(dir, step.program, args,
                         {kClock, kChain, "KORAL_PRINTER=" + dir + "/../printer.prn"}, killAfter);
}

std::vector<std::string> BillingRuns::runToEnd(const std::string& dir, const Step& step) const {
  Outcome o = runStep(dir, step);
  // Stops here so that the hand-over fields of a failed program are never fed to the next one.
  if (o.status != 0) throw std::runtime_error(step.program + " failed: " + o.out);
  return handedOver(o.out);
}

Outcome BillingRuns::startNextProgram(const std::string& dir) const {
  return recover_->run(dir, "KORMENU", {"--keys", ""}, {kClock});
}

std::vector<Outcome> BillingRuns::billingRun(const std::string& dir,
                                             const std::vector<std::string>& extra) const {
  const std::vector<std::string> env = {kClock, "KORAL_PRINTER=" + dir + "/../printer.prn"};
  std::vector<std::string> chain = {"--options", kOptions, "--keys", kKeys};
  std::vector<std::string> commit = {"--step", "1",          "--status",
                                     "0",      "--env-text", "130=" + kBlanks};
  // Both runs get the extra arguments, so an output file named there is passed to each of them.
  chain.insert(chain.end(), extra.begin(), extra.end());
  commit.insert(commit.end(), extra.begin(), extra.end());
  // A braced list is evaluated from left to right, so INVSETUP has ended before INVCLOS starts.
  // INVCLOS is started even if the first run failed; the caller has to look at both outcomes.
  return {billing_->run(dir, "INVSETUP", chain, env), billing_->run(dir, "INVCLOS", commit, env)};
}

std::map<std::string, std::string> BillingRuns::rerunBilling(const std::string& dir) const {
  std::map<std::string, std::string> result;
  std::vector<Outcome> runs = billingRun(dir);
  // Keeps the exit status and the first output line, or the whole output if it has no line break.
  result["billing chain"] =
      std::to_string(runs[0].status) + " " + runs[0].out.substr(0, runs[0].out.find('\n'));
  result["commit"] =
      std::to_string(runs[1].status) + " " + runs[1].out.substr(0, runs[1].out.find('\n'));
  // merge does not replace existing keys, but the two run labels differ from all the file names,
  // so nothing is lost.
  result.merge(billingResults(dir));
  return result;
}

std::map<std::string, std::string> BillingRuns::billingResults(const std::string& dir) const {
  std::map<std::string, std::string> result;
  for (const char* f :
       {"PBMASTER", "PBGLJRL", "PB2GL", "ARCHARG", "PRPOST.DAT", "PBINVDET", "KOPARM", "PBCONTRL"})
    result[f] = billing_->dump(dir, f);
  return result;
}

Outcome BillingRuns::monthEnd(const std::string& dir, const std::vector<std::string>& extra) const {
  // The checklist answered, the options as offered, the exception report and the journal
  // printed well, a key after the close.
  std::vector<std::string> args = {"--keys", "Y{ENTER}{ENTER}Y{ENTER}Y{ENTER}{ENTER}"};
  args.insert(args.end(), extra.begin(), extra.end());
  return monthEnd_->run(dir, "MONCLOSE", args,
                        {kClock, "KORAL_PRINTER=" + dir + "/../printer.prn"});
}

std::map<std::string, std::string> BillingRuns::monthEndResults(const std::string& dir) const {
  std::map<std::string, std::string> result;
  // A file missing from this list is not dumped, so a comparison of two month-ends would not
  // notice a difference in it.
  for (const char* f : {"PBMASTER", "JOB", "PBGLJRL", "PB2GL", "ARUNAPCR", "PBCONTRL", "PBTIMADJ",
                        "PBTRINT", "PBTRCTL.DAT"})
    result[f] = monthEnd_->dump(dir, f);
  return result;
}

}  // namespace koral::reliability
