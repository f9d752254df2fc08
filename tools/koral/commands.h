// The commands of the koral administration and batch tool, one function each. Every
// command reports its errors on standard error and returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace koral::tool {

int initCommand(const std::string& dir);

struct LoadOptions {
  std::string dir;
  std::string file;
  std::string source;  // empty: standard input
  bool raw = false;
  bool replace = false;
};
int loadCommand(const LoadOptions& options);

int dumpCommand(const std::string& dir, const std::string& file, bool raw, int key);
int checkCommand(const std::string& dir, const std::string& file);
int reindexCommand(const std::string& dir, const std::string& file);

struct RunOptions {
  std::string dir;
  std::string program;
  std::string step;
  bool hasStep = false;
  std::string options;
  bool hasOptions = false;
  std::string status;
  bool hasStatus = false;
  std::string keys;
  bool hasKeys = false;               // else KORAL_KEYS, if set
  std::vector<std::string> sets;      // FIELD=VALUE
  std::vector<std::string> envCodes;  // POS=CODE
  std::vector<std::string> envTexts;  // POS=TEXT
  std::string screenLog;
  bool hasScreenLog = false;  // else KORAL_SCREEN_LOG, if set
};
int runCommand(const RunOptions& options);
int menuCommand(const std::string& dir);
// runs >= 0: only that many runs of the demonstration (0 only makes the sample agency,
// 1 the preview, 2 also the billing run, 3 also the month-end); -1 all of them.
int demoCommand(const std::string& dir, int runs);

struct PdfOptions {
  std::string source;  // empty: standard input
  std::string out;     // empty: standard output
  std::string paper;   // empty: KORAL_PAPER, else letter
};
int pdfCommand(const PdfOptions& options);

struct ExportOptions {
  std::string dir;
  std::string what;            // "journal" or "invoices"
  std::string format = "csv";  // journal: csv or hledger; invoices: csv
  std::string period;          // "MM-YYYY": the journal lines of one period
  bool working = false;        // the journal's month-end working copy PBGLJRLN
  std::string out;             // empty: standard output
};
int exportCommand(const ExportOptions& options);

}  // namespace koral::tool
