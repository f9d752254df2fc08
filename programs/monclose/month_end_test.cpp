// A whole month-end through the built programs, as the koral tool runs it from the
// checklist: report options, the start, every report, the index rebuild and the close;
// once as a full close and once as mid-month accruals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace koral {
namespace {

namespace fs = std::filesystem;

// Without KORAL_TEST_BIN the programs are looked for in the current directory, so the test must
// then be started from where they were built.
std::string bin() {
  const char* b = std::getenv("KORAL_TEST_BIN");
  return b ? b : ".";
}

// The status is the command's exit code, -1 when the pipe could not be opened, or 128 when the
// command did not exit normally, for instance when a signal ended it.
struct Shell {
  int status = 0;
  std::string output;
};

// Error output is merged into the normal output, so tests can search both but cannot tell them
// apart or rely on their order. The pipe is read to its end before pclose, because a command with
// much output would otherwise be cut off while still writing.
Shell sh(const std::string& command) {
  Shell r;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "popen"};
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

// A missing file reads as an empty string, just like an empty one, so tests that care about the
// difference use exists as well. Binary mode keeps the CR LF line ends that the expected texts
// contain.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class MonthEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/koral-monthend-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    data = root + "/data/";
    koral = bin() + "/koral";
    ASSERT_EQ(sh(koral + " init " + data).status, 0);
    load("PBCONTRL", "periodMonth,periodYear\n03,1991\n", true);
    load("PBMASTER",
         "clientNo,jobNo,categoryCode,recordType,entryNo,billingStatus,entryYear,entryMonth,"
         "entryDay,employeeNo,description,hours\n"
         "0100,0001,100,1,00001,U,91,03,12,007,Layout work,1.5\n");
    load("JOB", "jobClientNo,jobNo,jobDescription\n0100,0001,Brochure\n");
    // The three lines cover the cases of both closes: an ordinary line of 9102, one of 9104 after
    // the period, and an accrual of 9103 with five 0xFF bytes as its invoice number. A hex escape
    // runs on over any hex digits behind it; here the comma ends the last one.
    load("PBGLJRL",
         "glAccount,glYear,glMonth,clientNo,jobNo,invoiceNo,glAmount,reversalAmount\n"
         "4000000,91,02,0100,0001,00001,10.00,10.00\n"
         "4000000,91,04,0100,0001,00002,20.00,20.00\n"
         "4000000,91,03,0100,0001,\xff\xff\xff\xff\xff,30.00,30.00\n");
    load("PB2GL", "glAccount,glYear,glMonth,glDebit\n4000000,91,03,5.00\n");
    load("ARUNAPCR", "unapClientNo,unapText\n0100,credit\n");
    load("PBTIMADJ",
         "adjustmentCode,clientNo,jobNo,categoryCode,recordType,entryNo,employeeNo,hours,"
         "billingStatus\nD,0123,0045,100,1,00001,007,2.5,U\n");
  }
  // Setting KORAL_KEEP_TEST_DIR leaves the directory in place for a look after a failure. The
  // error_code form keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    std::error_code ec;
    if (!std::getenv("KORAL_KEEP_TEST_DIR")) fs::remove_all(root, ec);
  }

  void load(const std::string& file, const std::string& csv, bool replace = false) {
    std::string source = root + "/" + file + ".csv";
    // The stream is a temporary, destroyed at the end of this statement, so the CSV is flushed and
    // closed before the load command reads it. It lies in root, beside the data directory, and so
    // never counts as a data file.
    std::ofstream(source, std::ios::binary) << csv;
    Shell r = sh(koral + " load " + data + " " + file + (replace ? " --replace " : " ") + source);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  std::string dump(const std::string& file) {
    return sh(koral + " dump " + data + " " + file).output;
  }
  // The fixed clock makes dates in reports repeatable, and the printer variable sends printed
  // output to a file the tests can read. Keys are put in single quotes for the shell, so they must
  // not contain one.
  Shell runMonthEnd(const std::string& keys) {
    return sh("KORAL_CLOCK='1991-03-29 14:05:00' KORAL_PRINTER=" + root + "/printer.txt " + koral +
              " run " + data + " MONCLOSE --keys '" + keys + "'");
  }
  Shell runFrom(const std::string& program, const std::string& args, const std::string& keys) {
    return sh("KORAL_CLOCK='1991-03-29 14:05:00' KORAL_PRINTER=" + root + "/printer.txt " + koral +
              " run " + data + " " + program + " " + args + " --keys '" + keys + "'");
  }
  bool exists(const std::string& name) { return fs::exists(data + name); }
  // Joins one column of the dump, each value followed by ";", so two rows give "a;b;" and an empty
  // file gives "". Lines are split at every comma and quotes are kept, so the values asked for
  // must hold no comma, and field must be a name in the header.
  std::string column(const std::string& file, const std::string& field) {
    Shell r = sh(koral + " dump " + data + " " + file);
    std::istringstream in(r.output);
    std::string header, line, out;
    std::getline(in, header);
    std::vector<std::string> names;
    std::stringstream hs(header);
    for (std::string n; std::getline(hs, n, ',');) names.push_back(n);
    size_t at = std::find(names.begin(), names.end(), field) - names.begin();
    while (std::getline(in, line)) {
      std::stringstream ls(line);
      std::string cell;
      // The work is all in the loop condition: each pass overwrites cell with the next value, and
      // the loop stops once column number at has been read. For at = 1 it reads two values and
      // keeps the second.
      for (size_t i = 0; i <= at && std::getline(ls, cell, ','); ++i) {
      }
      out += cell + ";";
    }
    return out;
  }

  std::string root, data, koral;
};

// MONCLOSE appears three times, once for each job: the checklist, the hand-off to VORREIDX and the
// close after the rebuild. Full and mid-month runs share this chain, so what sets them apart is
// checked in the files.
const char* const kChain =
    "chain: MONCLOSE VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL MONLEDGR "
    "MONCLOSE VORREIDX MONCLOSE KORMENU\n";
const char* const kWorkingFiles[] = {"PBEOMMAS.DAT", "PBEOMJOB.DAT", "PBGLJRLN.DAT", "PB2GLNEW.DAT",
                                     "PBUNAPCR.DAT", "PBTRINTN.DAT", "PBTIMADN.DAT", "PBCONTRN.DAT",
                                     "PBTRCTL.NEW",  "REPLACE.JNL",  "PBEMX001.RPT"};

TEST_F(MonthEndTest, FullMonthEndClosesThePeriod) {
  // The reports build a new master which then takes the place of PBMASTER. Nothing in it is due
  // for a change here, so the dumps before and after must be equal even though the file itself was
  // replaced.
  std::string masterBefore = dump("PBMASTER");
  // Checklist "Y", the options as offered, the exception report and the journal printed
  // well, any key after the close.
  Shell r = runMonthEnd("Y{ENTER}{ENTER}Y{ENTER}Y{ENTER}{ENTER}");
  ASSERT_EQ(r.status, 0) << r.output;
  // Only the first line is compared, its newline included, so a chain that went on further would
  // fail. Without any newline, npos + 1 is 0 and the empty text fails too.
  EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), kChain);
  EXPECT_NE(r.output.find("\nrunOptions=\n"), std::string::npos) << r.output;

  EXPECT_EQ(column("PBCONTRL", "periodMonth") + column("PBCONTRL", "periodYear"), "04;1991;");
  EXPECT_EQ(column("PBGLJRL", "invoiceNo"), "00002;") << "lines up to March 1991 removed";
  EXPECT_EQ(column("PBTRINT", "clientNo") + column("PBTRINT", "hours"), "0123;\"  -2.5\";")
      << "dump quotes a value with blanks in front";
  EXPECT_EQ(column("PBTIMADJ", "clientNo"), "");
  EXPECT_EQ(readFile(data + "PBTRCTL.DAT"), "\"03\",\"1991\"\r\n");
  EXPECT_EQ(dump("PBMASTER"), masterBefore);
  EXPECT_EQ(column("ARUNAPCR", "unapText"), "credit;");
  for (const char* name : kWorkingFiles) EXPECT_FALSE(exists(name)) << name;
  std::string printed = readFile(root + "/printer.txt");
  EXPECT_NE(printed.find("END OF MONTH EXCEPTION REPORT"), std::string::npos);
  EXPECT_NE(printed.find("  PB                               For 03-1991"), std::string::npos);
  Shell check = sh(koral + " check " + data);
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(MonthEndTest, MidMonthReplacesOnlyTheJournalAndInterfaceFiles) {
  // Raw bytes are kept here, not dumps as in the full close, because mid-month must leave these
  // four files untouched and not merely equal in content.
  std::string master = readFile(data + "PBMASTER.DAT"), job = readFile(data + "JOB.DAT");
  std::string trint = readFile(data + "PBTRINT.DAT"), adjustments = readFile(data + "PBTIMADJ.DAT");
  // "M" as the run in the options; only the journal report asks; any key after.
  Shell r = runMonthEnd("Y{ENTER}M{ENTER}Y{ENTER}{ENTER}");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), kChain);

  EXPECT_EQ(column("PBCONTRL", "periodMonth") + column("PBCONTRL", "periodYear"), "03;1991;");
  // The rows come out by period, 9102, 9103, 9104, and not in the order they were loaded. The
  // 10.00 of February stays although it is before the period, since that line has an ordinary
  // invoice number.
  EXPECT_EQ(column("PBGLJRL", "reversalAmount"),
            "\"       10.00\";\"        0.00\";\"       20.00\";")
      << "the accrual line of March loses its reversal";
  EXPECT_EQ(readFile(data + "PBMASTER.DAT"), master);
  EXPECT_EQ(readFile(data + "JOB.DAT"), job);
  EXPECT_EQ(readFile(data + "PBTRINT.DAT"), trint);
  EXPECT_EQ(readFile(data + "PBTIMADJ.DAT"), adjustments);
  EXPECT_FALSE(exists("PBTRCTL.DAT"));
  EXPECT_FALSE(exists("PBJOBKEY.DAT"));
  EXPECT_FALSE(exists("REPLACE.JNL"));
  EXPECT_FALSE(exists("PBGLJRLN.DAT"));
  EXPECT_TRUE(exists("PBEOMMAS.DAT")) << "the master stays a working file";
  EXPECT_EQ(readFile(root + "/printer.txt").find("END OF MONTH EXCEPTION REPORT"),
            std::string::npos)
      << "mid-month prints no exceptions";
  Shell check = sh(koral + " check " + data);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Option 4 of the menu, with "E" typed where the clerk expects the run: the form has no
// run to change (the E lands in the next field and is refused there), and the chain
// does the mid-month reports only.
TEST_F(MonthEndTest, MidMonthEntryNeverClosesTheMonth) {
  std::string master = readFile(data + "PBMASTER.DAT");
  Shell r =
      runFrom("VORROPTS",
              "--set 'runTitle=Production Billing Mid-month Reports' --set runProgram=MONSTART"
              " --set nextProgram=MONSTART",
              "E{ENTER}Y{ENTER}Y{ENTER}{ENTER}");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1),
            "chain: VORROPTS MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL MONLEDGR "
            "MONCLOSE VORREIDX MONCLOSE KORMENU\n");
  EXPECT_EQ(column("PBCONTRL", "periodMonth") + column("PBCONTRL", "periodYear"), "03;1991;");
  EXPECT_EQ(column("PBGLJRL", "reversalAmount"),
            "\"       10.00\";\"        0.00\";\"       20.00\";")
      << "the mid-month close";
  EXPECT_EQ(readFile(data + "PBMASTER.DAT"), master);
}

// A month-end chain that did not start at the checklist (here the month-end start run
// with the full close asked for) prints its reports, but the close refuses and changes
// nothing.
TEST_F(MonthEndTest, ChainThatSkippedTheChecksIsRefusedAtTheClose) {
  std::string journal = dump("PBGLJRL"), master = dump("PBMASTER"), trint = dump("PBTRINT");
  Shell r =
      runFrom("MONSTART", "--options 'EYYYYYP001               N000'", "Y{ENTER}Y{ENTER}{ENTER}");
  ASSERT_EQ(r.status, 0) << r.output;
  // The chain is searched for and not taken from the first line, because the refusal goes to
  // stderr, which is merged into this output and may come ahead of it.
  EXPECT_NE(r.output.find("chain: MONSTART MONISSUE MONADVQT MONEMPTM MONACCTG MONACCRL "
                          "MONLEDGR MONCLOSE VORREIDX MONCLOSE KORMENU\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("MONCLOSE: 03-1991 not closed: this run did not pass the month-end "
                          "checks"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(column("PBCONTRL", "periodMonth") + column("PBCONTRL", "periodYear"), "03;1991;");
  EXPECT_EQ(dump("PBGLJRL"), journal);
  EXPECT_EQ(dump("PBMASTER"), master);
  EXPECT_EQ(dump("PBTRINT"), trint);
  EXPECT_FALSE(exists("PBTRCTL.DAT"));
  EXPECT_EQ(column("PBTIMADJ", "clientNo"), "0123;") << "the adjustments wait";
}

}  // namespace
}  // namespace koral
