// INVCLOS step by step: hand-over fields, the commit, the report, the chain.
#include "programs/invclos/invclos.h"

#include "common/screen.h"

namespace koral::invclos {

namespace {

// Changes the letters a to z only and works on its own copy of the text.
std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void commit(Program& p) {
  ReplacementResult result;
  std::string error;
  if (!replaceLiveFiles(p.cb.dataPath, commitRows(), result, error, p.networkMode)) {
    p.fb.fileName.clear();  // the error names the files of the replacement, not the last one used
    raiseError(75, error);
  }
}

}  // namespace

// Each row names the working copy first, then the live file. Keyed pairs are given without
// extension, since .DAT and .IDX both follow; the plain file carries its own.
std::vector<Replacement> commitRows() {
  return {{"PBMASTN", "PBMASTER", true},        {"ARCHNEW", "ARCHARG", true},
          {"PRPOSTN.DAT", "PRPOST.DAT", false}, {"PBGLJRLN", "PBGLJRL", true},
          {"PB2GLNEW", "PB2GL", true},          {"APXREFN", "APXREF", true}};
}

void run(Program& p) {
  CommonBlock& cb = p.cb;
  cb.nextProgram = cb.menuProgram;
  cb.runTitle = "Print the Billing Execption Report";
  screenContext().runTitle = cb.runTitle;
  drawTitleScreen();
  bool toScreen = !cb.runOptions.empty() && cb.runOptions[0] == 'S';
  std::string chainTarget = "VORROPTS";
  cb.nextProgram = "FORMPR";
  cb.setEnvCode(300, 3);
  cb.setEnvCode(301, 1);
  if (upperCase(cb.runStatus) == "ERROR") chainTarget = cb.menuProgram;
  // Step 5 goes straight on with neither commit nor report. The step is set back to "1" first, so
  // that the next program does not see the 5.
  if (cb.chainStep == "5") {
    cb.chainStep = "1";
    chainTo(chainTarget);
  }
  // The case matters here, unlike in the test above: "ERROR" skips the commit, while "Error"
  // commits and still goes to the menu.
  if (cb.runStatus != "ERROR") commit(p);
  printExceptionReport(p, toScreen);
  chainTo(chainTarget);
}

// The caller has already raised abortCount: 1 leads to the run's own menu, 2 to KORMENU, and from
// 3 on the program gives up. The order relies on chainTo not coming back.
void abortToMenu(Program& p) {
  if (p.abortCount >= 3) cannotRecover();
  closeAllFiles();
  if (p.abortCount == 2) chainTo("KORMENU");
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::invclos
