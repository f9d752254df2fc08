// The shell examples of a Markdown document, taken apart for the documentation test:
// which fenced blocks run, the commands in them with their line numbers and the exit
// status each is documented to end with, and the placeholders put in place.
//
// The rules a document follows:
// - a fenced block opens with ``` at the start of a line followed by an info string:
//   "sh" (its commands are run, in order, on a fresh sample agency), "sh setup"
//   (commands that set the machine up: install, build, run every test; never run by the
//   test) or "text" (a screen, a layout, an output; never run). Any other info string,
//   none, or an indented fence is an error, so that no example goes untested unnoticed;
// - in an "sh" block every line that is not blank and does not start with "#" starts a
//   command; a line ending in "\" goes on on the next line, as in the shell;
// - a command ends with status 0 unless its comment ends in "(exit N)"; `koral menu`
//   needs a terminal: without one it stops at its first wait for a key with status 3,
//   which is what the test expects of it;
// - DATA stands for a data directory (the test makes a fresh sample agency there),
//   NEWDATA and /tmp/agency for directories that do not exist yet.
#pragma once

#include <string>
#include <vector>

namespace koral::docs {

struct DocCommand {
  int line = 0;            // the command's first line in the document (from 1)
  std::string text;        // as written, continuation lines and comment included
  int expectedStatus = 0;  // the exit status the document gives it
};

struct DocBlock {
  int line = 0;  // the line of the opening fence
  std::vector<DocCommand> commands;
};

struct Extraction {
  std::vector<DocBlock> blocks;     // the "sh" blocks, in document order
  std::vector<std::string> errors;  // "line N: ..." for every fence the rules refuse
};

Extraction extractCommands(const std::string& markdown);

struct Placeholders {
  std::string data;     // for DATA
  std::string newData;  // for NEWDATA
  std::string agency;   // for /tmp/agency
};

// The command with every placeholder word replaced by its path.
std::string substitutePlaceholders(const std::string& command, const Placeholders& p);

// True when the command names DATA (the test then makes the sample agency first).
bool usesData(const std::string& command);

}  // namespace koral::docs
