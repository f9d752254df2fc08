// koral run and koral menu: start a program with the common block the menu makes,
// follow its chain, and (for run) report the chain and the hand-over fields.
#include <cstdlib>
#include <iostream>

#include "tools/koral/block_edit.h"
#include "tools/koral/commands.h"
#include "tools/koral/data_files.h"
#include "tools/koral/handover.h"

namespace koral::tool {

namespace {

// Prepares the common block, lets a Handover run the program and those it chains to, and passes
// the final status back. For run, the block starts as the menu's and takes the command line's
// changes in a fixed order, stopping at the first one refused; only then is anything started. The
// menu gets the block unchanged and prints no report. A missing data directory, a refused change
// or a negative status from the Handover gives 2.
bool buildBlock(const RunOptions& o, CommonBlock& b, std::string& error) {
  b = menuCommonBlock(o.dir);
  if (o.hasStep) b.chainStep = o.step;
  if (o.hasOptions) b.runOptions = o.options;
  if (o.hasStatus) b.runStatus = o.status;
  for (const auto& s : o.sets)
    if (!setBlockField(b, s, error)) return false;
  for (const auto& s : o.envCodes)
    if (!setEnvCode(b, s, error)) return false;
  for (const auto& s : o.envTexts)
    if (!setEnvText(b, s, error)) return false;
  return true;
}

// Starts from a copy of the initial block, so there are values to print even if the block file
// cannot be read. That failure is only complained about and does not change the exit status.
void report(const Handover& h, const CommonBlock& start) {
  std::string line = "chain:";
  for (const auto& name : h.chain()) line += " " + name;
  std::cout << line << '\n';
  CommonBlock b = start;
  std::string error;
  if (!readCommonBlockFile(h.blockPath(), b, error)) complain(error);
  const std::pair<const char*, const std::string*> fields[] = {
      {"chainStep", &b.chainStep},       {"runTitle", &b.runTitle},
      {"runProgram", &b.runProgram},     {"nextProgram", &b.nextProgram},
      {"runOptions", &b.runOptions},     {"runStatus", &b.runStatus},
      {"workFileName", &b.workFileName}, {"sortFileName", &b.sortFileName}};
  for (const auto& [name, value] : fields) std::cout << name << '=' << *value << '\n';
  std::cout << "env160=" << b.envCode(160) << " env300=" << b.envCode(300)
            << " env301=" << b.envCode(301) << '\n';
}

// An option given on the command line, else the setting of the environment, else empty.
std::string optionOrSetting(bool given, const std::string& option, const char* setting) {
  // An option given as empty text still wins over the environment.
  if (given) return option;
  const char* value = std::getenv(setting);
  // getenv gives null for an unset name, which must not be made into a string.
  return value ? value : "";
}

bool dataDirectoryExists(const std::string& dir) {
  if (pathExists(dir)) return true;
  complain("no data directory " + dir);
  return false;
}

}  // namespace

int runCommand(const RunOptions& o) {
  CommonBlock block;
  std::string error;
  if (!dataDirectoryExists(o.dir)) return 2;
  if (!buildBlock(o, block, error)) {
    complain("run: " + error);
    return 2;
  }
  // Has to live until report is done, which asks it for the chain and the path of the block file.
  Handover h;
  Handover::Child child{true, optionOrSetting(o.hasKeys, o.keys, "KORAL_KEYS"),
                        optionOrSetting(o.hasScreenLog, o.screenLog, "KORAL_SCREEN_LOG")};
  int status = h.run(block, o.program, child, error);
  if (status < 0) {
    complain("run: " + error);
    return 2;
  }
  // Printed for a nonzero status too, so a failed program still shows how far the chain came.
  report(h, block);
  return status;
}

int menuCommand(const std::string& dir) {
  if (!dataDirectoryExists(dir)) return 2;
  std::string error;
  Handover h;
  // Passes no key script or screen log, and does not look up their environment settings here as
  // runCommand does.
  int status = h.run(menuCommonBlock(dir), "KORMENU", Handover::Child{false, "", ""}, error);
  if (status < 0) {
    complain("menu: " + error);
    return 2;
  }
  return status;
}

}  // namespace koral::tool
