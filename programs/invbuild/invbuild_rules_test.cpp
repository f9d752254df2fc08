// INVBUILD end to end: the status rules of time entries, retainers over two runs, tax on
// tax, group-heading categories and the errors that end a run through the abort routine.
#include <gtest/gtest.h>

#include "programs/invbuild/invbuild_scenario.h"

namespace koral::invbuild {
namespace {

// Hours 2.00, cost 40.00 and posting code 101 are fixed; the tests vary job, category, status,
// amount and date. Client and job come as one text of eight characters, such as "00010010", and
// the entry number needs five. Cost and amount are right-aligned in 9 and 8 places, because
// results are compared character by character. The date is year, month, day with two digits each.
std::string entryOf(const std::string& clientJob, const std::string& category,
                    const std::string& entry, const std::string& status, const std::string& amount,
                    const std::string& date = "250110") {
  return record(185, {{0, clientJob},
                      {8, category},
                      {11, "1"},
                      {12, entry},
                      {28, status},
                      {30, date},
                      {39, "Work " + entry},
                      {89, "  2.00"},
                      {95, "101"},
                      {99, right("40.00", 9)},
                      {108, right(amount, 8)}});
}

// What the build leaves in an entry it took: fields at their offsets.
std::string taken(std::string entry, std::initializer_list<std::pair<int, std::string>> fields) {
  // The span replaced is as long as the new text, so the record keeps its length and later offsets
  // stay right. Blanks must be given as text: clearing the amount at 108 takes eight spaces, and
  // an empty text changes nothing.
  for (const auto& [at, text] : fields) entry.replace(static_cast<size_t>(at), text.size(), text);
  return entry;
}

// The newline ties the match to the end of a dumped record, so trailing blanks count too. A field
// changed against expectation makes the search fail, even one the test does not name.
bool holds(const std::string& dump, const std::string& record) {
  return dump.find(record + "\n") != std::string::npos;
}

// One job per rule: "N" billed blank for a client with no-charge "Y" and closed for "N", a
// zero amount closed for "N" whatever the status, "H" held, the cost-only range closed
// ("S"), a job in state "S" closing "C" entries ("V") and leaving the others.
TEST_F(InvBuildRun, TimeEntryStatusRules) {
  // The cost-only range 150 to 159 lies inside the time range 100 to 199, so category 150 counts
  // as a time category and must still be closed instead of billed.
  s->load("PBCONTRL",
          "periodMonth,periodYear,receivableAccount,timeCategoryLow,timeCategoryHigh,"
          "costOnlyCategoryLow,costOnlyCategoryHigh,entryCounter\n01,2025,1200000,100,199,150,"
          "159,00007\n");
  s->load("CLIENT", "clientNo,noChargeFlag,combinedInvoiceFlag\n0001,Y,N\n0002,N,N\n");
  // Jobs 0001/0010 and 0002/0020 carry the same noChargeJobFlag, so the client's flag alone
  // decides whether their N entries are billed or closed. Job 0001/0050 is the one in state S.
  s->load("JOB",
          "jobClientNo,jobNo,jobBillingState,timeDetailCode,closeOutFlag,noChargeJobFlag\n"
          "0001,0010,B,H,,B\n0001,0030,B,H,,\n0001,0040,B,H,,\n0001,0050,S,H,B,\n"
          "0002,0020,B,H,,B\n0002,0060,B,H,,\n");
  s->load("BILLCAT",
          "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount\n"
          "100,Design,101,4000000\n150,Travel,151,4150000\n");
  // The record as loaded and the record expected in PBMASTN; where both are the same, the run must
  // leave the entry alone.
  struct Case {
    const char* label;
    std::string entry, after;
  };
  std::string noChargeBilled = entryOf("00010010", "100", "00001", "N", "80.00");
  std::string held = entryOf("00010030", "100", "00002", "H", "80.00");
  std::string costOnly = entryOf("00010040", "150", "00003", "B", "80.00");
  std::string closedV = entryOf("00010050", "100", "00004", "C", "80.00");
  // Dated a day after entry 00004 but still before the bill-through date 01-31-25, so the job
  // state and not the date is what leaves it.
  std::string leftS = entryOf("00010050", "100", "00005", "B", "80.00", "250111");
  std::string noChargeClosed = entryOf("00020020", "100", "00006", "N", "80.00");
  std::string zero = entryOf("00020060", "100", "00007", "B", "0.00");
  std::string zeroOther = entryOf("00020060", "100", "00008", "X", "0.00", "250111");
  // In an entry taken, 28 turns to D, 119 gets the category's income account, and 169 the billing
  // period with the status the entry had: "2501N" is 01-2025 and N. A billed entry also gets its
  // invoice number at 164, here 01000; a closed one keeps those five places blank, which tells the
  // two apart afterwards. The entry closed for client no-charge N keeps its 80.00, unlike the
  // cost-only one.
  Case cases[] = {
      {"N, client no-charge Y: billed with the amount blanked", noChargeBilled,
       taken(noChargeBilled,
             {{28, "D"}, {108, std::string(8, ' ')}, {119, "4000000"}, {164, "010002501N"}})},
      {"H: held", held, held},
      {"cost-only range: closed, amount blanked", costOnly,
       taken(costOnly, {{28, "D"}, {108, std::string(8, ' ')}, {119, "4150000"}, {169, "2501B"}})},
      {"C on a job in state S: closed", closedV,
       taken(closedV, {{28, "D"}, {119, "4000000"}, {169, "2501C"}})},
      {"B on a job in state S: left", leftS, leftS},
      {"N, client no-charge N: closed", noChargeClosed,
       taken(noChargeClosed, {{28, "D"}, {119, "4000000"}, {169, "2501N"}})},
      {"zero amount, client no-charge N: closed", zero,
       taken(zero, {{28, "D"}, {119, "4000000"}, {169, "2501B"}})},
      {"zero amount of another status, client no-charge N: closed", zeroOther,
       taken(zeroOther, {{28, "D"}, {119, "4000000"}, {169, "2501X"}})},
  };
  std::string all;
  for (const Case& c : cases) all += c.entry + "\n";
  master(all);
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  // The label names the rule that failed, and the remaining cases are still checked.
  for (const Case& c : cases) EXPECT_TRUE(holds(m, c.after)) << c.label << "\n" << m;
  // PBBILL gets one record per job, not per entry: 0002/0060 appears once although two of its
  // entries were closed. Job 0001/0010 is absent because it was billed, 0001/0030 because a held
  // entry is not closed.
  EXPECT_EQ(s->dump("PBBILL"), "00010040S\n00010050V\n00020020N\n00020060N\n");
  // Only job 0001/0010 has lines: its entry line shows the hours and no amount.
  std::string detail = s->dump("PBINVDET");
  // Key, category name and text take 29 characters, and 40 blanks lead to the hours at 69. The 11
  // + 7 + 11 blanks stand where amount, hours to date and amount to date would be, which puts "7N"
  // at 105.
  EXPECT_NE(detail.find("00010010100Design  Work 00001" + std::string(40, ' ') + "   2.00" +
                        std::string(11 + 7 + 11, ' ') + "7N"),
            std::string::npos)
      << detail;
  EXPECT_EQ(detail.find("00010040"), std::string::npos);
  // These five digits begin the keys of both jobs of client 0002, whose entries were closed and
  // not billed.
  EXPECT_EQ(detail.find("00020"), std::string::npos);
  // One invoice was made, number 01000, so 01001 is stored for the next run. Jobs with nothing but
  // closed entries use up no number.
  EXPECT_EQ(s->dump("KOPARM"), "         01001\n");
}

// A job that shows empty categories, with 500.00 billed before and only a closed entry now:
// its subtotal and total lines carry the 500.00 to date, but with nothing billed the job
// makes no invoice and every detail record written for it goes again.
TEST_F(InvBuildRun, JobWithoutInvoiceLeavesNoDetailRecords) {
  s->load("JOB",
          "jobClientNo,jobNo,jobBillingState,timeDetailCode,closeOutFlag,emptyCategoryFlag\n"
          "0001,0010,B,H,B,Y\n");
  std::string closed = entryOf("00010010", "100", "00001", "C", "80.00");
  // Type 6 at offset 11 is a category's summary record: 500.00 to date at 36, then the last
  // invoice with its date 12-15-24 at 63, amount at 69 and number 00900 at 79. It gives the job
  // figures to print although nothing is billed now.
  std::string summary = record(185, {{0, "00010010100600003"},
                                     {29, "5"},
                                     {36, right("500.00", 10)},
                                     {63, "241215"},
                                     {69, right("500.00", 10)},
                                     {79, "00900"}});
  master(closed + "\n" + summary + "\n");
  RunResult r = run("1011525013125", "{ESC}");
  ASSERT_EQ(r.status, 0) << r.out;
  // The exit status is 0 even though no invoice came out, so the outcome has to be read from
  // runStatus. The spelling matters: a run that finds no job to bill at all reports "ERROR".
  EXPECT_EQ(r.fields["runStatus"], "Error") << r.out;
  // The closing stands although no invoice follows; the place for the invoice number at 164 stays
  // blank.
  EXPECT_TRUE(
      holds(s->dump("PBMASTN"), taken(closed, {{28, "D"}, {119, "4000000"}, {169, "2501C"}})));
  EXPECT_EQ(s->dump("PBBILL"), "00010010C\n");
  EXPECT_EQ(s->dump("PBINVDET"), "");
}

// A retainer of 500.00 for 2025 is billed in January and not again in February, when a
// time entry of 100.00 (1.00 h, cost 20.00) is billed instead: the category's subtotal is
// written at its summary record, whose January invoice moves to the previous block.
TEST_F(InvBuildRun, RetainerBilledOnceThenThePreviousInvoiceBlock) {
  s->load("JOB", "jobClientNo,jobNo,jobBillingState,timeDetailCode\n0001,0010,B,H\n");
  // Type 4 at offset 11 is a retainer. Its amount stands at 86 in 9 places, its first and last
  // month at 95 with the century, 202501 to 202512. February is therefore within the range, and
  // only the January billing can keep it from being billed then.
  std::string retainer = record(185, {{0, "00010010100400001"},
                                      {36, "Monthly retainer"},
                                      {86, right("500.00", 9)},
                                      {95, "202501202512"}});
  master(retainer + "\n");
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  // A billed retainer gets Y at 107 with the account right after it, and its invoice number at
  // 164. Unlike a time entry it gets no D at 28.
  std::string billed = taken(retainer, {{107, "Y4000000"}, {164, "01000"}});
  // The category's first invoice creates this record. Its number 00008 follows the counter 00007
  // of the control record, and 18 holds the run's clock, 02-03-25 10:11. To date and this invoice
  // are both 500.00, as nothing was billed before; a retainer brings no hours or cost, so those
  // places stay blank.
  std::string summary = record(185, {{0, "00010010100600008"},
                                     {18, "2502031011"},
                                     {29, "5"},
                                     {36, right("500.00", 10)},
                                     {63, "250115"},
                                     {69, right("500.00", 10)},
                                     {79, "01000"},
                                     {139, right("0.00", 9)},
                                     {148, right("0.00", 9)}});
  EXPECT_EQ(s->dump("PBMASTN"), billed + "\n" + summary + "\n");
  // The pair balances: 500.00 on receivable 1200000, -500.00 on income 4000000. The key is
  // account, period 2501, client, job and invoice number.
  EXPECT_EQ(s->dump("PBGLJRLN"), "120000025010001001001000" + right("500.00", 12) +
                                     std::string(24, ' ') + "\n" + "400000025010001001001000" +
                                     right("-500.00", 12) + std::string(24, ' ') + "\n");
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")), "000100102501101" + right("500.00", 12) +
                                                        std::string(8, ' ') + "P" +
                                                        std::string(10, ' ') + "\r\n");

  // January's result has to be the live master before February's entry is added, or the second run
  // would know neither the billed retainer nor the summary record. The journal, G/L and posting
  // files are not committed, so their working copies start again from the live files.
  commitMaster();
  std::string time = entryOf("00010010", "100", "00002", "B", "100.00", "250210");
  // entryOf fixes hours and cost, so both are overwritten here in their full width of 6 and 9
  // places.
  time.replace(89, 6, "  1.00");
  time.replace(99, 9, right("20.00", 9));
  // The entry has to join what the live master already holds: the checks below expect the retainer
  // and the summary record beside it.
  s->load("PBMASTER", time + "\n", false, true);
  // The load reached the live master alone, and the run works on PBMASTN, so the copies are made
  // once more.
  copyWorkingFiles();
  r = run("1021525022825", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  // The to-date block at 36 grows to 500.00 + 100.00 = 600.00, with 1.00 hour and cost 20.00. The
  // block at 63 now describes invoice 01001 of 02-15-25 over 100.00, and what January left there
  // moves to 101: date 250115, amount 500.00, number 01000. The move has to come before the new
  // values are written, or January's would be lost.
  std::string second = taken(summary, {{36, right("600.00", 10)},
                                       {46, right("1.00", 8)},
                                       {54, right("20.00", 9)},
                                       {63, "250215"},
                                       {69, right("100.00", 10)},
                                       {79, "01001"},
                                       {84, right("1.00", 8)},
                                       {92, right("20.00", 9)},
                                       {101, "250115"},
                                       {107, right("500.00", 10)},
                                       {117, "01000"}});
  std::string m = s->dump("PBMASTN");
  EXPECT_TRUE(holds(m, billed)) << m;
  EXPECT_TRUE(holds(m, second)) << m;
  std::string detail = s->dump("PBINVDET");
  // Holds what the February lines share, job 0001/0010 and invoice number 01001 at 126; the fields
  // passed in are laid over it.
  auto line = [](std::initializer_list<std::pair<int, std::string>> fields) {
    std::string l = record(141, {{0, "00010010"}, {106, "N"}, {126, "01001N"}, {140, "N"}});
    for (const auto& [at, text] : fields) l.replace(static_cast<size_t>(at), text.size(), text);
    return l;
  };
  // The category subtotal: 1.00 hour and 100.00 on this invoice, then 1.00 hour and 600.00 to
  // date, so January's retainer shows in the last column alone.
  EXPECT_TRUE(holds(detail, line({{8, "100Design"},
                                  {69, right("1.00", 7) + right("100.00", 11) + right("1.00", 7) +
                                           right("600.00", 11) + "7"},
                                  {118, "T"},
                                  {125, "H"},
                                  {132, "    100"}})))
      << detail;
  // The job has one category, so its total repeats the subtotal's figures and differs in the marks
  // at 105, 118 and 125.
  EXPECT_TRUE(holds(detail, line({{69, right("1.00", 7) + right("100.00", 11) + right("1.00", 7) +
                                           right("600.00", 11) + "0"},
                                  {118, "J"},
                                  {125, "J"}})))
      << detail;
  EXPECT_EQ(s->dump("KOPARM"), "         01002\n");
}

// Billing at the turn of the century: control period 12-1999, bill-through 01-05-00. The
// entry of 12-20-99 is billed (its period is not later than the control period: early
// flag "Y"), that of 01-03-00 too (flag blank), that of 01-10-00 is left; the retainer of
// 06-1999 to 12-2030 is billed; every posting goes to the billing period 01-00.
TEST_F(InvBuildRun, BillsAcrossTheCentury) {
  // Control period and billing period lie on either side of the century. Compared as plain text,
  // 991220 comes after the bill-through date 000105 and the December entry would be left, so the
  // order must not rest on the two-digit year alone.
  s->load("PBCONTRL",
          "periodMonth,periodYear,receivableAccount,timeCategoryLow,timeCategoryHigh,"
          "entryCounter\n12,1999,1200000,100,199,00007\n");
  s->load("JOB", "jobClientNo,jobNo,jobBillingState,timeDetailCode\n0001,0010,B,H\n");
  std::string december = entryOf("00010010", "100", "00001", "B", "100.00", "991220");
  std::string january = entryOf("00010010", "100", "00002", "B", "50.00", "000103");
  std::string later = entryOf("00010010", "100", "00003", "B", "30.00", "000110");
  std::string retainer = record(185, {{0, "00010010100400004"},
                                      {36, "Monthly retainer"},
                                      {86, right("500.00", 9)},
                                      {95, "199906203012"}});
  master(december + "\n" + january + "\n" + later + "\n" + retainer + "\n");
  RunResult r = run("1010500010500", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  // From 163 on: early flag, invoice number 01000, period 0001 for January 2000 and the old status
  // B. Both entries get the same period, so the flag is what sets December apart. In the 2025
  // tests, where control and billing period are both 01-25, this place stays blank for an entry of
  // that month.
  EXPECT_TRUE(holds(m, taken(december, {{28, "D"}, {119, "4000000"}, {163, "Y010000001B"}}))) << m;
  EXPECT_TRUE(holds(m, taken(january, {{28, "D"}, {119, "4000000"}, {163, " 010000001B"}}))) << m;
  EXPECT_TRUE(holds(m, later)) << m;
  EXPECT_TRUE(holds(m, taken(retainer, {{107, "Y4000000"}, {163, "Y01000"}}))) << m;
  std::string journal = s->dump("PBGLJRLN");
  // Receivable account 1200000 followed by period 0001. The next check makes sure that 9912, the
  // December entry's own month, is not used as a period.
  EXPECT_NE(journal.find("12000000001"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("9912"), std::string::npos) << journal;
}

// A 5% and B 10% on B's list of A: A 5.00 of 100.00; B 10% of 100.00 + 5.00 = 10.50.
TEST_F(InvBuildRun, SecondJurisdictionTaxesTheFirstsTax) {
  // The second Y in the flags of client, job and category brings in jurisdiction B beside A.
  s->load("CLIENT", "clientNo,noChargeFlag,combinedInvoiceFlag,clientTaxFlags\n0001,Y,N,YY\n");
  s->load("JOB",
          "jobClientNo,jobNo,jobDescription,jobBillingState,timeDetailCode,jobTaxFlags\n"
          "0001,0010,Brochure,B,H,YY\n");
  s->load("BILLCAT",
          "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount,"
          "categoryTaxFlags\n100,Design,101,4000000,YY\n");
  // The last field lists the taxes that join the base, so A has to be worked out before B. Without
  // the A in B's list, B would be 10.00 and the invoice 115.00 instead of 115.50.
  s->load("PBTAX",
          "taxLetter,taxName,taxIncomeAccount,taxRate,taxOnTaxLetters\n"
          "A,State tax,2300000,5.00,\nB,City tax,2400000,10.00,A\n");
  master(timeEntry("00001", "250110", "B", "1.00", "20.00", "100.00") + "\n");
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  auto gl = [](const std::string& key, const std::string& debit, const std::string& credit) {
    return key + right(debit, 12) + right(credit, 12) + "\n";
  };
  // The debit of 115.50 equals the credits 5.00 + 10.50 + 100.00, each tax on its own account from
  // PBTAX.
  EXPECT_EQ(s->dump("PB2GLNEW"),
            gl("12000002501", "115.50", "0.00") + gl("23000002501", "0.00", "5.00") +
                gl("24000002501", "0.00", "10.50") + gl("40000002501", "0.00", "100.00"));
  auto profit = [](const std::string& code, const std::string& amount, const std::string& h) {
    return "000100102501" + code + right(amount, 12) + right(h, 8) + "P" + std::string(10, ' ') +
           "\r\n";
  };
  // The charge under code 101 carries the hours; the cost under 500 and the taxes under 005 leave
  // them blank. The two taxes share a code but stay separate records.
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")),
            profit("101", "100.00", "1.00") + profit("500", "20.00", "") +
                profit("005", "5.00", "") + profit("005", "10.50", ""));
  std::string detail = s->dump("PBINVDET");
  const std::string marks(7, '\xFE');
  // Tax lines have no hours, so 69 to 75 and the 7 places between the two amounts stay blank. The
  // amount to date equals the amount billed because the job had no tax before.
  auto taxLine = [&](const std::string& category, const std::string& name,
                     const std::string& amount) {
    return record(141, {{0, "00010010" + category + marks + " " + name},
                        {76, right(amount, 11) + std::string(7, ' ') + right(amount, 11) + "9N"},
                        {125, "X01000N    " + category},
                        {140, "N"}});
  };
  // Jurisdictions count down from 997: A is 997 and B is 996, so in key order B stands before A.
  EXPECT_TRUE(holds(detail, taxLine("997", "State tax", "5.00"))) << detail;
  EXPECT_TRUE(holds(detail, taxLine("996", "City tax", "10.50"))) << detail;
  // The job total shows the charges before tax: 115.50 - 5.00 - 10.50.
  EXPECT_TRUE(holds(detail, record(141, {{0, "00010010"},
                                         {69, right("1.00", 7) + right("100.00", 11) +
                                                  right("1.00", 7) + right("115.50", 11) + "0N"},
                                         {118, "J"},
                                         {125, "J01000N"},
                                         {140, "N"}})))
      << detail;
  // The archive holds the whole invoice with both taxes, unlike the current amount in the job
  // total.
  EXPECT_EQ(s->dump("ARCHNEW").substr(20, 11), right("115.50", 11));
  std::string m = s->dump("PBMASTN");
  // Each tax gets a summary record of its own, numbered in jurisdiction order and not in key
  // order: A 00009, B 00010. The counter started at 00007, which leaves 00008 for category 100.
  EXPECT_NE(m.find("00010010996600010"), std::string::npos) << m;
  EXPECT_NE(m.find("00010010997600009"), std::string::npos) << m;
}

// A group heading bills under the first ordinary category after it.
TEST_F(InvBuildRun, GroupHeadingBillsUnderItsFirstCategory) {
  // The asterisk in the name makes 100 a heading. It has no posting code or account, so those of
  // 110 have to serve.
  s->load("BILLCAT",
          "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount\n"
          "100,*Creative,,\n110,Design,111,4100000\n");
  s->load("JOB", "jobClientNo,jobNo,jobBillingState,timeDetailCode\n0001,0010,B,H\n");
  std::string entry = timeEntry("00001", "250110", "B", "1.00", "20.00", "100.00");
  master(entry + "\n");
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  // The entry keeps category 100 at offset 8; what it takes from 110 is the account at 119. The
  // invoice line below does change to 110.
  EXPECT_TRUE(
      holds(s->dump("PBMASTN"), taken(entry, {{28, "D"}, {119, "4100000"}, {164, "010002501B"}})));
  std::string detail = s->dump("PBINVDET");
  EXPECT_NE(detail.find("00010010110Design  Work 00001"), std::string::npos) << detail;
  EXPECT_NE(s->dump("PB2GLNEW").find("41000002501" + right("0.00", 12) + right("100.00", 12)),
            std::string::npos);
}

// Billed entries post profit under any installed flag but 0 (flag 1 alone is for applied
// entries and write-offs).
TEST_F(InvBuildRun, ProfitPostingsOfBilledEntriesUnderEachFlag) {
  // Loaded without jobTaxFlags, so no tax is due although client and category still carry their Y,
  // and the postings have no 005 record.
  s->load("JOB", "jobClientNo,jobNo,jobBillingState,timeDetailCode\n0001,0010,B,H\n");
  const std::string posted = "000100102501101" + right("100.00", 12) + right("1.00", 8) + "P" +
                             std::string(10, ' ') + "\r\n" + "000100102501500" +
                             right("20.00", 12) + std::string(8, ' ') + "P" + std::string(10, ' ') +
                             "\r\n";
  struct Case {
    const char* flag;
    std::string postings;
  } cases[] = {{"0", ""}, {"1", posted}, {"2", posted}};
  // KOPARM is not among the copied files, so the invoice number moves on from pass to pass. The
  // posting records hold no invoice number, which lets one expected text serve for flags 1 and 2.
  for (const Case& c : cases) {
    master(timeEntry("00001", "250110", "B", "1.00", "20.00", "100.00") + "\n");
    // Acts on the live master after the working copies were made, so PBMASTN still holds the entry
    // that the run is to bill.
    s->load("PBMASTER", "", true, true);
    // Calls the scenario directly because the fixture's run() has no place for the --set option;
    // the clock is the same.
    RunResult r = s->run("INVBUILD",
                         {"--options", "1011525013125", "--keys", "{ENTER}", "--set",
                          std::string("profitPostInstalled=") + c.flag},
                         {"KORAL_CLOCK=2025-02-03 10:11:12"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")), c.postings) << "flag " << c.flag;
    copyWorkingFiles();
  }
}

// Errors that end the run through the abort routine: files closed, chain to the menu.
TEST_F(InvBuildRun, ErrorsEndTheRunAtTheMenu) {
  struct Case {
    const char* label;
    std::string billcat, tax, error;
  } cases[] = {
      {"group heading with no category after it", "categoryCode,categoryName\n100,*Creative\n",
       "taxLetter,taxRate\nA,5.00\n", "90"},
      {"jurisdiction B with no PBTAX record",
       "categoryCode,categoryName,categoryTaxFlags\n100,Design,YY\n", "taxLetter,taxRate\nA,5.00\n",
       "99"},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once per test, so it is called again here to give each case a new
    // scenario, with no files or invoice number left from the case before.
    SetUp();
    s->load("CLIENT", "clientNo,noChargeFlag,clientTaxFlags\n0001,Y,YY\n");
    s->load("JOB",
            "jobClientNo,jobNo,jobBillingState,timeDetailCode,jobTaxFlags\n"
            "0001,0010,B,H,YY\n");
    s->load("BILLCAT", c.billcat);
    s->load("PBTAX", c.tax);
    master(timeEntry("00001", "250110", "B", "1.00", "20.00", "100.00") + "\n");
    RunResult r = run("1011525013125", "x{ESC}");
    EXPECT_NE(r.out.find(c.error), std::string::npos) << c.label << "\n" << r.out;
    // rfind with position 0 asks whether the chain begins with this text, so programs after the
    // menu do not matter.
    EXPECT_EQ(r.chain.rfind("INVBUILD KORMENU", 0), 0u) << c.label << "\n" << r.out;
    EXPECT_EQ(r.fields["nextProgram"], "KORMENU") << c.label;
    // A run that ends in an error uses up no invoice number: the field is still 1000 and a blank,
    // where a billing run would store 01001.
    EXPECT_EQ(s->dump("KOPARM"), "         1000 \n") << c.label;
  }
}

}  // namespace
}  // namespace koral::invbuild
