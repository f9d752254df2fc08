// Small pieces every scenario test needs: whole files read and written as bytes, shell
// words quoted, a shell command's output captured, the built programs' directory, scratch
// directories and the stand-in programs that only log their name and end.
#pragma once

#include <string>

namespace koral::testing {

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The text in single quotes for /bin/sh, quotes inside escaped.
std::string shellQuoted(const std::string& s);

// Runs the command with /bin/sh; its standard output goes to *out. The exit status, -1
// when it did not end normally.
int runShell(const std::string& command, std::string* out = nullptr);

// The built programs' directory: KORAL_TEST_BIN, else `fallback`.
std::string builtBin(const std::string& fallback = "build/bin");

// A fresh directory from a mkdtemp pattern ("/tmp/koral-x-XXXXXX"); "" when none is made.
std::string makeScratchDir(const std::string& pattern);
void removeTree(const std::string& path);

// A program that notes its name in $KORAL_CHAIN_LOG (when set) and ends with status 0.
void writeStubProgram(const std::string& path, const std::string& name);

}  // namespace koral::testing
