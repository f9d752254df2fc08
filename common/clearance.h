// Chains and clearances. Every run started from the menu (or by koral run) is a chain of
// programs with an identity of its own, handed on through the chain in the environment
// (KORAL_CHAIN_ID). A clearance is what one program of a chain records for a later one
// of the same chain: a small file naming what was cleared (a period, say) and the chain.
// A chain that did not write the clearance (an earlier one, abandoned or crashed, or
// one that skipped the check) never holds it.
#pragma once

#include <string>

namespace koral {

inline constexpr const char* kChainIdVariable = "KORAL_CHAIN_ID";

// The running chain's identity; when the chain has none, one is made and handed on.
std::string chainId();
// A fresh identity for the chain the caller is about to start.
void startNewChain();

// Records that the running chain holds the clearance for subject, replacing any earlier
// one in that file (written whole or not at all). False with a message when it cannot.
bool writeClearance(const std::string& path, const std::string& subject, int networkMode,
                    std::string& error);
// True when the file names subject and the running chain.
bool holdsClearance(const std::string& path, const std::string& subject);
// Writes the empty file that takes a clearance's place when it is used up (an empty
// file holds none), so that a replacement of live files can use it up together with
// them. False with a message when it cannot.
bool writeSpentClearance(const std::string& path, std::string& error);

}  // namespace koral
