// koral export end to end: the sample agency's billing run handed to hledger (every
// transaction balances; per account the balance is what MONLEDGR totals for the same
// lines, both worked out here from the records); a small journal of every line kind as
// hledger and CSV text worked out by hand; CSV fields with commas, quotes and accented
// letters read back by a CSV reader; bad arguments and records write nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "programs/monreports/journal_test_kit.h"
#include "records/csv.h"
#include "records/layout.h"
#include "records/pbgljrl.h"
#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

namespace kit = koral::journal::testkit;
namespace rj = koral::rec::pbgljrl;

// Splits at newlines: an empty line inside the text stays as "", but the newline that ends the
// text gives no extra entry. Expected lists may therefore hold "" between transactions and must
// not end with one.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Quoted fields come back without their quotes, so tests compare values and not spelling. Bad CSV
// fails the test through the reader's error, and the rows read up to then are still returned. Row
// 0 is the heading where the text has one.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::istringstream in(text);
  rec::CsvReader reader(in);
  std::vector<std::vector<std::string>> rows;
  for (std::vector<std::string> row; reader.next(row);) rows.push_back(row);
  EXPECT_EQ(reader.error(), "");
  return rows;
}

void requireHledger() {
  std::string out;
  ASSERT_EQ(testing::runShell("hledger --version 2>&1", &out), 0)
      << "hledger is needed for this test: scripts/setup.sh installs it";
}

// Per account, debits less credits of the journal lines by the reports' rule: a billing
// line its amount; an accrual or conversion line the reversal less the accrual, and a
// conversion line its amount too.
std::map<std::string, long long> expectedBalances(const std::vector<std::string>& records) {
  std::map<std::string, long long> net;
  for (const std::string& r : records) {
    // Five 0xFF bytes in place of an invoice number mark an accrual line. A conversion line is
    // known by client and job both being 0000; either one alone is not enough.
    bool accrual = rec::get(r, rj::invoiceNo) == std::string(5, '\xff');
    bool conversion = rec::get(r, rj::clientNo) == "0000" && rec::get(r, rj::jobNo) == "0000";
    // Accrual lines are stored with a blank amount, so blank counts as zero here and never reaches
    // cents().
    long long amount = rec::get(r, rj::glAmount).empty() ? 0 : cents(rec::get(r, rj::glAmount));
    // An accrual of 100.00 with a reversal of 40.00 gives 0 + 4000 - 10000 = -6000, the -60.00
    // posted in the small journal below. The sign is debit less credit, as in the export.
    if (accrual || conversion)
      amount = (conversion ? amount : 0) + cents(rec::get(r, rj::reversalAmount)) -
               cents(rec::get(r, rj::accrualAmount));
    net[rec::get(r, rj::glAccount)] += amount;
  }
  return net;
}

// The raw journal records are the common source. expectedBalances() sums them per account, and
// that sum is compared first with hledger's reading of the exported file, then with the totals
// MONLEDGR prints. An error shared by the exporter and the report would still show against the sum
// made here.
TEST(KoralExport, SampleBillingRunBalancesInHledgerAndAgreesWithTheLedgerReport) {
  requireHledger();
  ScratchDir dir;
  std::string data = dir.file("agency");
  Result demo = koral({"demo", data, "--runs", "2"});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  Result exported = koral(
      {"export", data, "journal", "--format", "hledger", "--out", dir.file("billing.journal")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "") << "no unbalanced transaction";
  std::string out;
  ASSERT_EQ(testing::runShell(
                "hledger -f " + shellQuoted(dir.file("billing.journal")) + " check 2>&1", &out),
            0)
      << out;

  std::vector<std::string> records = lines(koral({"dump", data, "PBGLJRL", "--raw"}).out);
  // Guards the comparisons below: with no records, empty maps could agree with each other and
  // prove nothing.
  ASSERT_GT(records.size(), 40u);
  std::map<std::string, long long> want = expectedBalances(records);
  std::map<std::string, std::string> names;  // account number -> "number name"
  auto accounts = csvRows(koral({"dump", data, "GLACCTNN"}).out);
  // Starts at 1 to pass over the heading. The plain join equals the exported account name only
  // while no sample name holds a colon or a double blank, since the hledger export rewrites both.
  for (size_t i = 1; i < accounts.size(); ++i)
    names[accounts[i][0]] = accounts[i][0] + " " + accounts[i][1];

  // hledger's balance of every account.
  ASSERT_EQ(testing::runShell("hledger -f " + shellQuoted(dir.file("billing.journal")) +
                                  " balance --flat -E -O csv 2>&1",
                              &out),
            0)
      << out;
  // Accounts whose lines cancel out stay in the expected map with zero, so the balance command
  // above needs -E, which lists zero balances too. Without it the maps would differ in size.
  std::map<std::string, long long> got;
  auto rows = csvRows(out);
  // Row 0 is the heading, and the "total" row is a sum over the accounts, not an account.
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i][0] != "total") got[rows[i][0]] = cents(rows[i][1]);
  std::map<std::string, long long> wantNamed;
  // at() throws for an account number missing from GLACCTNN, so a journal line on an unknown
  // account fails the test instead of being compared under an empty name.
  for (const auto& [account, net] : want) wantNamed[names.at(account)] = net;
  EXPECT_EQ(got, wantNamed);

  // MONLEDGR's totals of each account for the same lines (as the month-end working copy).
  kit::DataDir d{"MONLEDGR"};
  d.setPeriod("03", "2024");
  d.loadRaw("PBGLJRL", records);
  d.copyPair("PBGLJRL", "PBGLJRLN");
  d.loadCsv("GLACCTNN", koral({"dump", data, "GLACCTNN"}).out);
  int status = 0;
  std::string log = d.run("MONLEDGR", "--step 5 --options E --keys 'Y{ENTER}'", &status);
  ASSERT_EQ(status, 0) << log;
  std::map<std::string, long long> ledger;
  std::vector<std::string> printed = d.printed();
  // The figures stand on the line after "Totals for", hence the bound i + 1 < size(), which also
  // holds for an empty printout, where size() - 1 would wrap round.
  for (size_t i = 0; i + 1 < printed.size(); ++i) {
    size_t at = printed[i].find("Totals for ");
    if (at == std::string::npos) continue;
    // The first 48 characters are label. The four figures are split at blanks, so each column must
    // be printed, even when zero. A line shorter than 48 makes substr throw.
    std::istringstream totals(printed[i + 1].substr(48));  // accrual, reversal, debit, credit
    std::string accrual, reversal, debit, credit;
    totals >> accrual >> reversal >> debit >> credit;
    // "Totals for " is 11 characters long and the account number after it has 7. Accrual and
    // reversal are read just to get past them: the debit and credit totals must already include
    // them, because the expected sums do.
    ledger[printed[i].substr(at + 11, 7)] = cents(debit) - cents(credit);
  }
  EXPECT_EQ(ledger, want);
}

// Each test gets a fresh data directory with three accounts and a journal whose records pair off
// to zero: billing with and without an invoice, accrual, conversion, and one billing pair in the
// following month. Tests that need other data load it over this.
class SmallJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(koral({"init", data}).status, 0);
    // The name of 4000000 has a colon and a double blank on purpose. In hledger a colon separates
    // sub-accounts and two blanks end the account name, so that export must change both, while the
    // CSV keeps them.
    load("GLACCTNN",
         "accountNo,accountName\n1100000,Accounts receivable\n"
         "4000000,Sales: print  and media\n4100000,Work in progress\n");
    // Not in key order: the conversion pair follows client 0102, and the last pair has its sales
    // line first. The expected texts thus also show that the export follows the keys and not the
    // order of loading. In the accrual records the last two values are accrual, then reversal.
    std::vector<std::string> records = {
        kit::journalRecord("1100000", "89", "12", "0101", "0001", "10001", "1250.00"),
        kit::journalRecord("4000000", "89", "12", "0101", "0001", "10001", "-1250.00"),
        kit::journalRecord("4000000", "89", "12", "0102", "0005", kit::kMark, "", "100.00",
                           "40.00"),
        kit::journalRecord("4100000", "89", "12", "0102", "0005", kit::kMark, "", "-100.00",
                           "-40.00"),
        kit::journalRecord("1100000", "89", "12", "0000", "0000", "", "300.00"),
        kit::journalRecord("4100000", "89", "12", "0000", "0000", "", "-300.00"),
        kit::journalRecord("1100000", "90", "01", "0101", "0001", "10002", "5.00"),
        kit::journalRecord("4000000", "90", "01", "0101", "0001", "10002", "-5.00"),
        kit::journalRecord("4000000", "89", "12", "0101", "0002", "", "-12.34"),
        kit::journalRecord("1100000", "89", "12", "0101", "0002", "", "12.34"),
    };
    std::string raw;
    for (const std::string& r : records) raw += r + "\n";
    load("PBGLJRL", raw, true);
  }
  // Each call overwrites the same scratch file. raw means fixed-layout records, one per line;
  // otherwise the text is CSV with a heading of field names. The tests pass replace when the file
  // already holds records.
  void load(const std::string& file, const std::string& text, bool raw = false,
            bool replace = false) {
    writeFile(scratch.file("load"), text);
    std::vector<std::string> args = {"load", data, file, scratch.file("load")};
    if (raw) args.push_back("--raw");
    if (replace) args.push_back("--replace");
    Result r = koral(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Must stay declared before data, whose initialiser calls scratch.file(): members are built in
  // the order of their declaration.
  ScratchDir scratch;
  std::string data = scratch.file("data");
};

// A posting as written: four blanks, the account padded to the longest (30) and two
// blanks, the amount right-aligned in 14.
std::string posting(const std::string& account, const std::string& amount) {
  // "4000000 Sales- print and media" is the 30-character account, so the name column is 32 and a
  // whole line is 4 + 32 + 14 = 50 characters. An amount of 12.34 gets nine blanks before it.
  return "    " + kit::left(account, 32) + kit::right(amount, 14);
}

// Transactions come out grouped, not in plain key order: the billing without an invoice stands
// before invoice 10001, and the conversion and accrual follow. Inside each one the postings are in
// account order.
TEST_F(SmallJournal, HledgerJournalOfEveryLineKind) {
  const std::string ar = "1100000 Accounts receivable", sales = "4000000 Sales- print and media",
                    wip = "4100000 Work in progress";
  std::vector<std::string> want = {
      "; general ledger journal, exported by koral",
      "",
      "1989-12-01 Billing without invoice  ; client:0101, job:0002, kind:billing",
      posting(ar, "12.34"),
      posting(sales, "-12.34"),
      "",
      "1989-12-01 (10001) Invoice 10001  ; client:0101, job:0001, kind:billing",
      posting(ar, "1250.00"),
      posting(sales, "-1250.00"),
      "",
      "1989-12-01 Conversion  ; client:0000, job:0000, kind:conversion",
      posting(ar, "300.00"),
      posting(wip, "-300.00"),
      "",
      // Accrual 100.00 (a credit) and reversal 40.00 (a debit); the other side reversed.
      "1989-12-01 Accrual  ; client:0102, job:0005, kind:accrual",
      posting(sales, "-60.00"),
      posting(wip, "60.00"),
      "",
      "1990-01-01 (10002) Invoice 10002  ; client:0101, job:0001, kind:billing",
      posting(ar, "5.00"),
      posting(sales, "-5.00"),
  };
  Result r = koral({"export", data, "journal", "--format", "hledger"});
  ASSERT_EQ(r.status, 0) << r.err;
  kit::expectLines(lines(r.out), want);
  Result december =
      koral({"export", data, "journal", "--format", "hledger", "--period", "12-1989"});
  // The last four entries are the blank separator and the three lines of the January transaction.
  // Dropping the separator too checks that the filtered journal does not end in a blank line.
  EXPECT_EQ(lines(december.out), std::vector<std::string>(want.begin(), want.end() - 4));
}

TEST_F(SmallJournal, CsvJournalOfEveryLineKindAndOnePeriod) {
  const std::string sales = "\"Sales: print  and media\"";
  // Accruals go to credit and reversals to debit, and a negative amount changes sides: 100.00 and
  // 40.00 give debit 40.00, credit 100.00, while -100.00 and -40.00 give debit 100.00, credit
  // 40.00. The accrual mark shows as an empty invoice. December 1989 precedes January 1990 because
  // the year sorts before the month.
  std::vector<std::string> want = {
      "period,invoice,client,job,account,account_name,debit,credit,kind",
      "12-1989,,0000,0000,1100000,Accounts receivable,300.00,0.00,conversion",
      "12-1989,,0000,0000,4100000,Work in progress,0.00,300.00,conversion",
      "12-1989,10001,0101,0001,1100000,Accounts receivable,1250.00,0.00,billing",
      "12-1989,10001,0101,0001,4000000,Sales: print  and media,0.00,1250.00,billing",
      "12-1989,,0101,0002,1100000,Accounts receivable,12.34,0.00,billing",
      "12-1989,,0101,0002,4000000,Sales: print  and media,0.00,12.34,billing",
      "12-1989,,0102,0005,4000000,Sales: print  and media,40.00,100.00,accrual",
      "12-1989,,0102,0005,4100000,Work in progress,100.00,40.00,accrual",
      "01-1990,10002,0101,0001,1100000,Accounts receivable,5.00,0.00,billing",
      "01-1990,10002,0101,0001,4000000,Sales: print  and media,0.00,5.00,billing",
  };
  Result r = koral({"export", data, "journal", "--out", scratch.file("journal.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  kit::expectLines(lines(readFile(scratch.file("journal.csv"))), want);
  Result january = koral({"export", data, "journal", "--period", "01-1990"});
  EXPECT_EQ(lines(january.out), (std::vector<std::string>{want[0], want[9], want[10]}));
  // The month-end working copy when asked for.
  for (const char* ext : {".DAT", ".IDX"})  // the working copy, as the month-end makes it
    std::filesystem::copy_file(data + "/PBGLJRL" + ext, data + "/PBGLJRLN" + ext);
  // The working copy now holds one line of 7.00 for invoice 10001, which is 1250.00 in PBGLJRL, so
  // the output shows which of the two files was read.
  load("PBGLJRLN",
       kit::journalRecord("1100000", "89", "12", "0101", "0001", "10001", "7.00") + "\n", true,
       true);
  Result working = koral({"export", data, "journal", "--working"});
  EXPECT_EQ(lines(working.out),
            (std::vector<std::string>{
                want[0], "12-1989,10001,0101,0001,1100000,Accounts receivable,7.00,0.00,billing"}));
}

// In the literal below, \x82 takes in every hex digit that follows it. The comma ends it here; a
// letter from a to f directly after it would become part of the escape.
TEST_F(SmallJournal, FieldsWithCommasQuotesAndAccentsReadBack) {
  // An account name and a client name of the PC's character set (0x82 is e acute).
  load("GLACCTNN", "4000000" + kit::left("Caf\x82, \"print\" & media", 38) + "\n", true, true);
  load("CLIENT", "clientNo,clientName\n0003,\"Smith, Jones & \"\"Co\"\"\"\n");
  // Loaded with 10001 before 09999 to show the sorting by invoice number. The amounts test
  // tidying: leading blanks go, and -10.5 becomes -10.50. February 29 is a real date in 2024, and
  // the blank discount fields must come out empty, not as an error.
  load("ARCHARG",
       "chargeType,clientNo,invoiceNo,invoiceYear,invoiceMonth,invoiceDay,chargeAmount,"
       "chargeText,discountPercent,discountYear,discountMonth,discountDay,jobRef\n"
       "C,0003,10001,24,03,12,  1234.50,\"Brochure, \"\"spring\"\" run\", 2.00,24,04,11,0301\n"
       "C,0003,09999,24,02,29,-10.5,Credit,,,,,\n");
  auto journal = csvRows(koral({"export", data, "journal"}).out);
  // Without this flag the loop would pass when no row has the account at all.
  bool found = false;
  for (const auto& row : journal)
    if (row[4] == "4000000") {
      found = true;
      EXPECT_EQ(row[5], "Café, \"print\" & media");
    }
  EXPECT_TRUE(found);
  auto invoices = csvRows(koral({"export", data, "invoices"}).out);
  std::vector<std::vector<std::string>> want = {
      {"invoice", "client", "client_name", "job", "invoice_date", "amount", "discount_percent",
       "discount_date", "description"},
      {"09999", "0003", "Smith, Jones & \"Co\"", "", "2024-02-29", "-10.50", "", "", "Credit"},
      {"10001", "0003", "Smith, Jones & \"Co\"", "0301", "2024-03-12", "1234.50", "2.00",
       "2024-04-11", "Brochure, \"spring\" run"},
  };
  EXPECT_EQ(invoices, want);
}

TEST_F(SmallJournal, BadArgumentsAndRecordsWriteNothing) {
  // Two targets for each bad call: one file that exists and must keep its "old" text, and one that
  // must not come into being.
  std::string out = scratch.file("kept.csv"), none = scratch.file("new.csv");
  writeFile(out, "old");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"unknown export", {"ledger"}, "unknown export \"ledger\""},
      {"unknown journal format", {"journal", "--format", "xls"}, "unknown format \"xls\""},
      {"no hledger form of the invoices", {"invoices", "--format", "hledger"}, "unknown format"},
      {"month 13", {"journal", "--period", "13-1989"}, "is not a month"},
      {"one-digit month", {"journal", "--period", "3-1989"}, "is not a month"},
      {"two-digit year", {"journal", "--period", "03-89"}, "is not a month"},
      {"year the files cannot hold", {"journal", "--period", "03-1979"}, "is not a month"},
      {"period of the invoices", {"invoices", "--period", "03-1989"}, "for the journal only"},
      {"working copy of the invoices", {"invoices", "--working"}, "for the journal only"},
      {"no working copy", {"journal", "--working"}, "has no PBGLJRLN"},
  };
  for (const Case& c : cases) {
    for (const std::string& target : {out, none}) {
      std::vector<std::string> args = {"export", data};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.insert(args.end(), {"--out", target});
      Result r = koral(args);
      EXPECT_NE(r.status, 0) << c.label;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.label;
    }
    EXPECT_EQ(readFile(out), "old") << c.label;
    EXPECT_NE(::access(none.c_str(), F_OK), 0) << c.label;
  }
  Result noDir = koral({"export", scratch.file("nowhere"), "journal"});
  EXPECT_NE(noDir.err.find("no data directory"), std::string::npos) << noDir.err;
  // A record of no real month, or an amount that is not a number, names the record.
  load("PBGLJRL", kit::journalRecord("1100000", "89", "13", "0101", "0001", "10003", "1.00") + "\n",
       true, true);
  // The raw load accepted month 13, so it is the export that has to refuse it. The message shows
  // the period as stored, with a two-digit year.
  Result badPeriod = koral({"export", data, "journal", "--out", none});
  EXPECT_EQ(badPeriod.status, 1);
  EXPECT_NE(badPeriod.err.find("PBGLJRL: the line of account 1100000, client 0101, job 0001, "
                               "invoice 10003: period \"13-89\" is not a month"),
            std::string::npos)
      << badPeriod.err;
  // Built by position: type C, client 0003, invoice 10001, ten blanks, then the amount
  // right-aligned in 11. Raw loading lets "12x" through to the export.
  load("ARCHARG", "C000310001" + kit::blanks(10) + kit::right("12x", 11) + "\n", true, true);
  Result badAmount = koral({"export", data, "invoices", "--out", none});
  EXPECT_NE(badAmount.err.find("ARCHARG: the charge of client 0003, invoice 10001: an amount"),
            std::string::npos)
      << badAmount.err;
  EXPECT_NE(::access(none.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace koral::tool::test
