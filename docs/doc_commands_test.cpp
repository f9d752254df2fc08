// The documentation test: every command of the "sh" blocks of the README and the user
// guide runs as written and ends with the status the document gives it. Each block runs
// on its own (all at once) in a fresh directory: DATA is a sample agency made there (koral demo
// --runs 0), build/bin the built programs, the printer a file there, and the clock fixed
// years after the sample agency's month, as a computer's own clock is: a command that
// needs the sample's dates sets KORAL_CLOCK itself. Also the rules of the extraction.
#include "docs/doc_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include "testing/test_files.h"

extern char** environ;

namespace koral::docs {
namespace {

using koral::testing::readFile;
using koral::testing::shellQuoted;
using koral::testing::writeFile;

// ---- extraction ----

struct ExtractCase {
  const char* label;
  const char* markdown;
  std::vector<std::vector<std::pair<int, int>>> blocks;  // per block: (line, status)
  size_t errors;
};

TEST(DocCommandsExtraction, FindsTheCommandsOfShBlocksOnly) {
  const ExtractCase cases[] = {
      {"sh block: one command a line",
       "intro\n```sh\nkoral check DATA\nkoral dump DATA JOB\n```\n",
       {{{3, 0}, {4, 0}}},
       0},
      {"text and sh setup blocks are not run",
       "```text\nkoral check DATA\n```\n```sh setup\nbash scripts/test.sh\n```\n",
       {},
       0},
      {"comments and blank lines are no commands",
       "```sh\n# a note\n\nkoral check DATA\n```\n",
       {{{4, 0}}},
       0},
      {"a continued command starts on its first line",
       "```sh\nKORAL_CLOCK=x \\\n    koral run DATA INVSETUP\nkoral check DATA\n```\n",
       {{{2, 0}, {4, 0}}},
       0},
      {"(exit N) at the end of the comment",
       "```sh\nkoral init DATA   # refused (exit 1)\n```\n",
       {{{2, 1}}},
       0},
      {"(exit N) only counts at the end",
       "```sh\nkoral init DATA   # (exit 1) or not\n```\n",
       {{{2, 0}}},
       0},
      {"(exit N) with blanks after it",
       "```sh\nkoral x   # refused (exit 12)  \n```\n",
       {{{2, 12}}},
       0},
      {"(exit N) needs a number", "```sh\nkoral x   # (exit one)\n```\n", {{{2, 0}}}, 0},
      {"menu only as koral's command", "```sh\nkoral dump DATA menu\n```\n", {{{2, 0}}}, 0},
      {"a # inside quotes is no comment",
       "```sh\nkoral run DATA X --keys '# (exit 4)'\n```\n",
       {{{2, 0}}},
       0},
      {"the menu without a terminal ends with 3",
       "```sh\nbuild/bin/koral menu DATA\n```\n",
       {{{2, 3}}},
       0},
      {"two blocks",
       "```sh\nkoral check DATA\n```\ntext\n```sh\nkoral check DATA\n```\n",
       {{{2, 0}}, {{6, 0}}},
       0},
      {"a fence without info string is refused", "```\nkoral check DATA\n```\n", {}, 1},
      {"an unknown info string is refused", "```bash\nkoral check DATA\n```\n", {}, 1},
      {"an indented fence is refused", "  ```sh\nkoral check DATA\n  ```\n", {}, 2},
      {"a block never closed is refused", "```sh\nkoral check DATA\n", {}, 1},
      {"an empty sh block is refused", "```sh\n# nothing\n```\n", {{}}, 1},
      {"``` inside a sentence is no fence", "write ``` to open a block\n", {}, 0},
  };
  for (const ExtractCase& c : cases) {
    Extraction e = extractCommands(c.markdown);
    EXPECT_EQ(e.errors.size(), c.errors) << c.label;
    ASSERT_EQ(e.blocks.size(), c.blocks.size()) << c.label;
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      ASSERT_EQ(e.blocks[b].commands.size(), c.blocks[b].size()) << c.label;
      for (size_t i = 0; i < c.blocks[b].size(); ++i) {
        EXPECT_EQ(e.blocks[b].commands[i].line, c.blocks[b][i].first) << c.label;
        EXPECT_EQ(e.blocks[b].commands[i].expectedStatus, c.blocks[b][i].second) << c.label;
      }
    }
  }
}

TEST(DocCommandsExtraction, KeepsAContinuedCommandWhole) {
  Extraction e = extractCommands("```sh\nA=1 \\\n  koral run DATA X   # note\nnext\n```\n");
  ASSERT_EQ(e.blocks.size(), 1u);
  ASSERT_EQ(e.blocks[0].commands.size(), 2u);
  EXPECT_EQ(e.blocks[0].commands[0].text, "A=1 \\\n  koral run DATA X   # note");
}

TEST(DocCommandsExtraction, ReplacesWholePlaceholderWordsOnly) {
  Placeholders p{"/s/data", "/s/new", "/s/agency"};
  const std::pair<const char*, const char*> cases[] = {
      {"koral check DATA", "koral check /s/data"},
      {"KORAL_PRINTER=DATA/P.TXT koral menu DATA",
       "KORAL_PRINTER=/s/data/P.TXT koral menu /s/data"},
      {"koral init NEWDATA", "koral init /s/new"},
      {"koral load NEWDATA JOB jobs.csv DATA", "koral load /s/new JOB jobs.csv /s/data"},
      {"koral menu /tmp/agency", "koral menu /s/agency"},
      {"KORAL_PRINTER=/tmp/agency/P.TXT", "KORAL_PRINTER=/s/agency/P.TXT"},
      {"ls /tmp/agency2 /tmp/agency.old", "ls /tmp/agency2 /tmp/agency.old"},
      {"DATABASE METADATA DATA_DIR", "DATABASE METADATA DATA_DIR"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(substitutePlaceholders(in, p), out) << in;
  EXPECT_EQ(substitutePlaceholders("x DATA", {"/a$1", "", ""}), "x /a$1");
  EXPECT_TRUE(usesData("koral check DATA"));
  EXPECT_FALSE(usesData("koral init NEWDATA"));
}

// ---- the documents ----

const char* const kClock = "2031-01-02 09:00:00";

std::string sourceFile(const std::string& name) {
  return std::string(KORAL_SOURCE_DIR) + "/" + name;
}

// Unsets every KORAL_ setting the test run inherited (ctest sets some); returns the
// built programs' directory.
std::string cleanEnvironment() {
  static const std::string bin = [] {
    const char* b = std::getenv("KORAL_BIN");
    return std::string(b ? b : "");
  }();
  std::vector<std::string> names;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (entry.rfind("KORAL_", 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
  }
  for (const auto& n : names) ::unsetenv(n.c_str());
  return bin;
}

int shellStatus(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A block made ready to run: its directory (with build/bin and the sample agency when
// the block names DATA) and its script.
struct PreparedBlock {
  const DocBlock* block;
  std::string dir;
  std::string problem;  // why it cannot run; empty when it can
};

// The script of one block: the test's settings, the sample agency when the block needs
// it, then each command as written, placeholders replaced, followed by the check of its
// exit status.
std::string scriptFor(const std::string& doc, const DocBlock& block, const std::string& bin,
                      const std::string& dir) {
  Placeholders p{dir + "/data", dir + "/newdata", dir + "/agency"};
  std::string s = "cd " + shellQuoted(dir) + " || exit 99\n";
  s += "export KORAL_CLOCK=" + shellQuoted(kClock) +
       " KORAL_PRINTER=" + shellQuoted(dir + "/PRINTER.TXT") + "\n";
  bool needsData = false;
  for (const DocCommand& c : block.commands) needsData = needsData || usesData(c.text);
  if (needsData)
    s += shellQuoted(bin + "/koral") + " demo --runs 0 " + shellQuoted(p.data) +
         " >/dev/null 2>&1 || { echo '@@ koral demo --runs 0 failed'; exit 1; }\n";
  for (const DocCommand& c : block.commands) {
    std::string where = doc + " line " + std::to_string(c.line);
    std::string expected = std::to_string(c.expectedStatus);
    s += "echo " + shellQuoted("@@ " + where + ": " + c.text) + "\n";
    s += substitutePlaceholders(c.text, p) + "\n";
    s += "doc_status=$?\nif [ \"$doc_status\" != " + expected + " ]; then echo \"@@ " + where +
         " ended with status $doc_status, expected " + expected + "\"; exit 1; fi\n";
  }
  return s;
}

PreparedBlock prepare(const std::string& doc, const DocBlock& block, const std::string& bin,
                      const std::string& scratch) {
  PreparedBlock b{&block, scratch + "/block-" + std::to_string(block.line), ""};
  ::mkdir(b.dir.c_str(), 0755);
  ::mkdir((b.dir + "/build").c_str(), 0755);
  if (::symlink(bin.c_str(), (b.dir + "/build/bin").c_str()) != 0)
    b.problem = "cannot link build/bin in " + b.dir;
  else
    writeFile(b.dir + "/run.sh", scriptFor(doc, block, bin, b.dir));
  return b;
}

// Runs the prepared block; the log of the run.
std::string runBlock(const PreparedBlock& b, bool& ok) {
  ok = false;
  if (!b.problem.empty()) return b.problem;
  std::string logFile = b.dir + "/run.log";
  int status = shellStatus("timeout 300 bash " + shellQuoted(b.dir + "/run.sh") + " </dev/null >" +
                           shellQuoted(logFile) + " 2>&1");
  ok = status == 0;
  return readFile(logFile);
}

// Every block of the document, each in its own directory, all at the same time.
void runDocument(const std::string& name) {
  std::string bin = cleanEnvironment();
  ASSERT_FALSE(bin.empty()) << "KORAL_BIN names no program directory";
  std::string markdown = readFile(sourceFile(name));
  ASSERT_FALSE(markdown.empty()) << "cannot read " << sourceFile(name);
  Extraction e = extractCommands(markdown);
  for (const auto& error : e.errors) ADD_FAILURE() << name << " " << error;
  ASSERT_FALSE(e.blocks.empty()) << name << " has no sh block: the extraction found nothing";
  std::string scratch = koral::testing::makeScratchDir("/tmp/koral-doc-XXXXXX");
  ASSERT_FALSE(scratch.empty());
  std::vector<PreparedBlock> prepared;
  for (const DocBlock& block : e.blocks) prepared.push_back(prepare(name, block, bin, scratch));
  struct Outcome {
    bool ok = false;
    std::string log;
  };
  std::vector<std::future<Outcome>> runs;
  for (const PreparedBlock& b : prepared)
    runs.push_back(std::async(std::launch::async, [&b] {
      Outcome o;
      o.log = runBlock(b, o.ok);
      return o;
    }));
  for (size_t i = 0; i < runs.size(); ++i) {
    Outcome o = runs[i].get();
    EXPECT_TRUE(o.ok) << "the sh block at " << name << " line " << prepared[i].block->line
                      << " failed:\n"
                      << o.log;
  }
  koral::testing::removeTree(scratch);
}

TEST(DocCommands, ReadmeCommandsRunAsWritten) { runDocument("README.md"); }

TEST(DocCommands, GuideCommandsRunAsWritten) { runDocument("docs/guide.md"); }

}  // namespace
}  // namespace koral::docs
