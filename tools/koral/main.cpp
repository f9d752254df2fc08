// The koral tool: data directories (init, load, dump, check, reindex), headless and
// interactive runs of the programs (run, menu), the demonstration (demo), print
// streams as PDF (pdf) and exports for other accounting tools (export).
#include <CLI/CLI.hpp>

#include "tools/koral/commands.h"

namespace {

using koral::tool::ExportOptions;
using koral::tool::LoadOptions;
using koral::tool::PdfOptions;
using koral::tool::RunOptions;

// Turns the command line into one call of a subcommand's function, whose result becomes the exit
// status. Options are bound by reference to members of a single Args object, so parsing fills it
// in place and it has to outlive the parse. The run, load, pdf and export subcommands fill option
// structures of their own, while the others share the plain members, which works because exactly
// one subcommand is accepted per call. After the parse, main finds the chosen subcommand and hands
// its part of Args on.
struct Args {
  std::string dir, file;
  bool raw = false;
  int key = 0;
  // Stays -1 when --runs is not given, which keeps that case apart from the counts 1 to 3 named in
  // the help text.
  int runs = -1;
  LoadOptions load;
  RunOptions run;
  PdfOptions pdf;
  ExportOptions exports;
};

void addRun(CLI::App& app, Args& a) {
  auto* run = app.add_subcommand("run", "run a program headless with the menu's common block");
  RunOptions& r = a.run;
  run->add_option("DIR", r.dir, "data directory")->required();
  run->add_option("PROGRAM", r.program, "program to start")->required();
  run->add_option("--step", r.step, "chainStep");
  run->add_option("--options", r.options, "runOptions");
  run->add_option("--status", r.status, "runStatus");
  run->add_option("--keys", r.keys, "key script (default: KORAL_KEYS)");
  // A repeated option adds to the vector instead of being refused or replacing the earlier value:
  // --set A=1 --set B=2 leaves two entries in r.sets, in that order.
  run->add_option("--set", r.sets, "FIELD=VALUE of the common block")->take_all();
  run->add_option("--env", r.envCodes, "POS=CODE of the environment record")->take_all();
  run->add_option("--env-text", r.envTexts, "POS=TEXT of the environment record")->take_all();
  run->add_option("--screen", r.screenLog, "screen log file (default: KORAL_SCREEN_LOG)");
  // Runs inside the parse, so the flags are set before main calls runCommand. They record that an
  // option was given, which its value alone cannot show: --keys with an empty text sets hasKeys,
  // and KORAL_KEYS is then not consulted.
  run->callback([run, &r] {
    r.hasStep = run->count("--step") > 0;
    r.hasOptions = run->count("--options") > 0;
    r.hasStatus = run->count("--status") > 0;
    r.hasKeys = run->count("--keys") > 0;
    r.hasScreenLog = run->count("--screen") > 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"koral: data directories and runs of the billing programs"};
  // Exactly one subcommand must be named; a bare call ends as a usage error in CLI11_PARSE.
  app.require_subcommand(1);
  Args a;

  auto* init = app.add_subcommand("init", "create a new data directory");
  init->add_option("DIR", a.dir, "data directory")->required();

  auto* load = app.add_subcommand("load", "add records to a file from CSV or raw lines");
  load->add_option("DIR", a.load.dir, "data directory")->required();
  load->add_option("FILE", a.load.file, "file name")->required();
  // Not required, so the source stays empty when it is left out, and loadCommand passes that empty
  // name to readSource.
  load->add_option("SOURCE", a.load.source, "input file (default standard input)");
  load->add_flag("--raw", a.load.raw, "one record per line, exactly its bytes");
  load->add_flag("--replace", a.load.replace, "empty the file first");

  auto* dump = app.add_subcommand("dump", "print the records of a file");
  dump->add_option("DIR", a.dir, "data directory")->required();
  dump->add_option("FILE", a.file, "file name")->required();
  dump->add_flag("--raw", a.raw, "raw lines instead of CSV");
  dump->add_option("--key", a.key, "key number (default 0)");

  auto* check = app.add_subcommand("check", "verify that indexes match their data");
  check->add_option("DIR", a.dir, "data directory")->required();
  // Optional here, unlike in dump and reindex: without it checkCommand receives an empty file
  // name.
  check->add_option("FILE", a.file, "one keyed file");

  auto* reindex = app.add_subcommand("reindex", "rebuild the index of a keyed file");
  reindex->add_option("DIR", a.dir, "data directory")->required();
  reindex->add_option("FILE", a.file, "keyed file")->required();

  addRun(app, a);

  auto* menu = app.add_subcommand("menu", "the product's menu on this terminal");
  menu->add_option("DIR", a.dir, "data directory")->required();

  auto* demo = app.add_subcommand("demo", "a sample agency in a new data directory");
  demo->add_option("DIR", a.dir, "data directory (default a new one under /tmp)");
  demo->add_option("--runs", a.runs,
                   "stop after this many runs (1 preview, 2 billing, 3 month-end)");

  auto* pdf = app.add_subcommand("pdf", "a print stream as a PDF document");
  pdf->add_option("SOURCE", a.pdf.source, "print stream (default standard input)");
  pdf->add_option("--out", a.pdf.out, "PDF file to write (default standard output)");
  pdf->add_option("--paper", a.pdf.paper, "a4 or letter (default KORAL_PAPER, else letter)");

  auto* exports = app.add_subcommand(
      "export", "the journal or the receivable charges in the forms other accounting tools read");
  ExportOptions& e = a.exports;
  exports->add_option("DIR", e.dir, "data directory")->required();
  exports->add_option("WHAT", e.what, "journal or invoices")->required();
  exports->add_option("--format", e.format, "journal: csv or hledger; invoices: csv");
  exports->add_option("--period", e.period, "only the journal lines of this month (MM-YYYY)");
  exports->add_flag("--working", e.working, "the month-end working copy of the journal (PBGLJRLN)");
  exports->add_option("--out", e.out, "file to write (default standard output)");

  // On a parse error or a help request this macro prints the message and returns from main, so the
  // code below sees only complete, accepted arguments.
  CLI11_PARSE(app, argc, argv);
  namespace t = koral::tool;
  // A subcommand converts to true when it was on the command line. Since just one can be, the
  // order of these tests does not matter.
  if (*init) return t::initCommand(a.dir);
  if (*load) return t::loadCommand(a.load);
  if (*dump) return t::dumpCommand(a.dir, a.file, a.raw, a.key);
  if (*check) return t::checkCommand(a.dir, a.file);
  if (*reindex) return t::reindexCommand(a.dir, a.file);
  if (*menu) return t::menuCommand(a.dir);
  if (*demo) return t::demoCommand(a.dir, a.runs);
  if (*pdf) return t::pdfCommand(a.pdf);
  if (*exports) return t::exportCommand(a.exports);
  // The pointer to this subcommand stays local to addRun, so it is looked up by its name; the two
  // spellings must match.
  if (app.got_subcommand("run")) return t::runCommand(a.run);
  return 2;
}
