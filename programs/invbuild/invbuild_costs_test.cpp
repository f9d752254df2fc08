// INVBUILD end to end with cost and purchase entries: vendor cross-reference, close-out
// postings, second amounts, payment discount and the archive charge that carries it.
#include <gtest/gtest.h>

#include "programs/invbuild/invbuild_scenario.h"

namespace koral::invbuild {
namespace {

// Client 0001, job 0010, category 200, type 2 and the five-digit entry number fill the first 17
// characters, which also decide the order in the dumps below. Dates are yymmdd and the period is
// yymm. The places the run fills in, from 121 and from 164 on, are left out here, so the expected
// records can start from the same call.
std::string costEntry(const std::string& entry, const std::string& status, const std::string& date,
                      const std::string& vendor, const std::string& vendorInvoice,
                      const std::string& description, const std::string& amount,
                      const std::string& period) {
  return record(185, {{0, "00010010200"},
                      {11, "2"},
                      {12, entry},
                      {28, status},
                      {30, date},
                      {41, vendor},
                      {45, vendorInvoice},
                      {55, description},
                      {105, right(amount, 9)},
                      {114, "201"},
                      {117, period}});
}

std::string purchaseEntry(const std::string& status) {
  return record(185, {{0, "00010010300"},
                      {11, "3"},
                      {12, "00004"},
                      {28, status},
                      {30, "250120"},
                      {41, "0088"},
                      {45, "P-7"},
                      {55, "Ad space"},
                      {105, right("100.00", 9)},
                      {114, "301"},
                      {117, "2501"},
                      {130, " 2.00"},
                      {135, right("30.00", 9)},
                      {144, "302"},
                      {154, "250124"}});
}

// A detail line of job 0001/0010 on invoice 01000.
std::string detailLine(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string r = record(141, {{0, "00010010"}, {106, "N"}, {126, "01000N"}, {140, "N"}});
  // Later fields overwrite the defaults above. A text must end inside the 141 characters, since
  // replace would otherwise lengthen the record.
  for (const auto& [at, text] : fields) r.replace(static_cast<size_t>(at), text.size(), text);
  return r + "\n";
}

class CostRun : public InvBuildRun {
 protected:
  void SetUp() override {
    InvBuildRun::SetUp();
    // A skip in the base SetUp returns from that function only, so this one has to stop by itself
    // before it uses s.
    if (IsSkipped()) return;
    // The three ranges put category 200 among the second kind and 300 among the third. The counter
    // starts at 00007, so the first summary record a run adds is numbered 00008.
    s->load("PBCONTRL",
            "periodMonth,periodYear,receivableAccount,timeCategoryLow,timeCategoryHigh,"
            "secondCategoryLow,secondCategoryHigh,thirdCategoryLow,thirdCategoryHigh,"
            "costCloseOutAccount,purchaseCloseOutAccount,discountTermsText,entryCounter\n"
            "01,2025,1200000,100,199,200,299,300,399,5100000,5200000,2% 10 days,00007\n");
    s->load("JOB",
            "jobClientNo,jobNo,jobDescription,jobBillingState,closeOutFlag,costDetailCode,"
            "purchaseDetailCode\n0001,0010,Brochure,B,B,B,B\n");
    // Category 200 has no second income account; 300 has one, which receives the second amount of
    // a purchase.
    s->load("BILLCAT",
            "categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount,"
            "categoryIncomeAccount2\n200,Printing,201,4200000,\n300,Media,301,4300000,4310000\n");
  }
};

// Cost 200.00 billed (vendor 0077 "V-100"), cost 50.00 closed, cost of period 02/25 left;
// purchase 100.00 + second amount 30.00 billed with 2% discount until 01-24-25 (before the
// default 01-25-25): discount 2.00. Charges 330.00, no tax.
TEST_F(CostRun, CostAndPurchaseEntriesEndToEnd) {
  master(costEntry("00001", "B", "250115", "0077", "V-100", "Press run", "200.00", "2501") + "\n" +
         costEntry("00002", "C", "250116", "0077", "V-101", "Proofs", "50.00", "2501") + "\n" +
         costEntry("00003", "B", "250117", "0077", "V-102", "Late", "70.00", "2502") + "\n" +
         purchaseEntry("B") + "\n");
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.fields["runStatus"], "");

  std::string billed =
      costEntry("00001", "D", "250115", "0077", "V-100", "Press run", "200.00", "2501");
  billed.replace(121, 7, "4200000");
  // A billed entry gets the invoice number 01000, the period 2501 and the letter B in one stretch
  // of ten characters.
  billed.replace(164, 10, "010002501B");
  std::string closed =
      costEntry("00002", "D", "250116", "0077", "V-101", "Proofs", "50.00", "2501");
  closed.replace(121, 7, "4200000");
  // A closed entry gets only the period and its letter, from 169 on; the five places for an
  // invoice number before them stay blank.
  closed.replace(169, 5, "2501C");
  // Expected back unchanged. Its period 2502 holds it back, not its date: the purchase dated
  // 250120 is later and is still billed.
  std::string left = costEntry("00003", "B", "250117", "0077", "V-102", "Late", "70.00", "2502");
  std::string purchase = purchaseEntry("D");
  purchase.replace(121, 7, "4300000");
  // The second amount has an account place of its own at 147, filled from the category's second
  // income account.
  purchase.replace(147, 7, "4310000");
  purchase.replace(164, 10, "010002501B");
  // Of the 250.00 handled in category 200, the invoiced 200.00 appears at 36, 54, 69 and 92, while
  // the 50.00 closed out stands apart at 148.
  std::string summary200 = record(185, {{0, "00010010200600008"},
                                        {18, "2502031011"},
                                        {29, "5"},
                                        {36, right("200.00", 10)},
                                        {54, right("200.00", 9)},
                                        {63, "250115"},
                                        {69, right("200.00", 10)},
                                        {79, "01000"},
                                        {92, right("200.00", 9)},
                                        {139, right("0.00", 9)},
                                        {148, right("50.00", 9)}});
  // The 130.00 at 36 and 69 is 100.00 plus the second amount of 30.00; the 100.00 at 54 and 92
  // leaves the second amount out.
  std::string summary300 = record(185, {{0, "00010010300600009"},
                                        {18, "2502031011"},
                                        {29, "5"},
                                        {36, right("130.00", 10)},
                                        {54, right("100.00", 9)},
                                        {63, "250115"},
                                        {69, right("130.00", 10)},
                                        {79, "01000"},
                                        {92, right("100.00", 9)},
                                        {139, right("0.00", 9)},
                                        {148, right("0.00", 9)}});
  // Records come in key order: category, then type, then entry number. Each type 6 summary
  // therefore follows the entries of its own category, although it was added during the run.
  EXPECT_EQ(s->dump("PBMASTN"), billed + "\n" + closed + "\n" + left + "\n" + summary200 + "\n" +
                                    purchase + "\n" + summary300 + "\n");

  // The job line carries 330.00, which is 200.00 for category 200 plus 130.00 for category 300.
  // Each category then has a heading line (H at 125) and one line for its billed entry (T); the
  // closed and the late cost have none. The discount line comes last because its category bytes FE
  // are higher than any digit. Its literal is split after the third FE, since the D of DISCOUNT is
  // a hex digit and would be read as part of the escape.
  EXPECT_EQ(s->dump("PBINVDET"), detailLine({{76, right("330.00", 11)},
                                             {94, right("330.00", 11)},
                                             {105, "0"},
                                             {118, "J"},
                                             {125, "J"}}) +
                                     detailLine({{8, "200Printing"},
                                                 {76, right("200.00", 11)},
                                                 {94, right("200.00", 11)},
                                                 {105, "7"},
                                                 {118, "M"},
                                                 {125, "H"},
                                                 {132, "    200"}}) +
                                     detailLine({{8, "200PrintingPress run"},
                                                 {76, right("200.00", 11)},
                                                 {105, "7"},
                                                 {118, "M250115T"},
                                                 {132, "    200"}}) +
                                     detailLine({{8, "300Media"},
                                                 {76, right("130.00", 11)},
                                                 {94, right("130.00", 11)},
                                                 {105, "7"},
                                                 {118, "P"},
                                                 {125, "H"},
                                                 {132, "    300"}}) +
                                     detailLine({{8, "300Media   Ad space"},
                                                 {76, right("130.00", 11)},
                                                 {105, "7"},
                                                 {118, "P250120T"},
                                                 {132, "    300"}}) +
                                     detailLine({{8,
                                                  "\xFE\xFE\xFE"
                                                  "DISCOUNT2% 10 days"},
                                                 {76, right("2.00", 11)},
                                                 {105, "\xFE"},
                                                 {119, "250124D"},
                                                 {132, "    \xFE\xFE\xFE"}}));

  // The key has 24 characters: account 7, period 4, client 4, job 4, invoice 5. Postings of a
  // close-out have no invoice, so their last five are blank.
  auto journal = [](const std::string& key, const std::string& amount) {
    return key + right(amount, 12) + std::string(24, ' ') + "\n";
  };
  // Credits are negative and the six amounts add up to zero. For account 4200000 the close-out
  // comes before the invoice posting, because a blank sorts before a digit.
  EXPECT_EQ(s->dump("PBGLJRLN"), journal("120000025010001001001000", "330.00") +
                                     journal("4200000250100010010     ", "-50.00") +
                                     journal("420000025010001001001000", "-200.00") +
                                     journal("430000025010001001001000", "-100.00") +
                                     journal("431000025010001001001000", "-30.00") +
                                     journal("5100000250100010010     ", "50.00"));
  auto gl = [](const std::string& key, const std::string& debit, const std::string& credit) {
    return key + right(debit, 12) + right(credit, 12) + "\n";
  };
  // The summary is kept by account and period alone, so the 200.00 billed and the 50.00 closed out
  // meet in one credit of 250.00. Debits and credits are both 380.00.
  EXPECT_EQ(s->dump("PB2GLNEW"),
            gl("12000002501", "330.00", "0.00") + gl("42000002501", "0.00", "250.00") +
                gl("43000002501", "0.00", "100.00") + gl("43100002501", "0.00", "30.00") +
                gl("51000002501", "50.00", "0.00"));
  // The parts make 46 characters, and with the line end 48, the record length of the profit file.
  auto profit = [](const std::string& code, const std::string& amount) {
    return "000100102501" + code + right(amount, 12) + std::string(8, ' ') + "P" +
           std::string(10, ' ') + "\r\n";
  };
  // Read as raw bytes in posting order. The closed cost is posted here too, and the two amounts
  // with code 201 stay separate records.
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")),
            profit("201", "200.00") + profit("201", "50.00") + profit("301", "100.00") +
                profit("302", "30.00"));
  // Only billed entries reach the cross-reference, so V-101 and V-102 are absent. The purchase
  // counts with 100.00, without its second amount. The date is mmddyy here, unlike in the master
  // records.
  EXPECT_EQ(s->dump("APXREFN"), "P" + right("200.00", 11) + "000101000011525V-100     0077" +
                                    std::string(19, ' ') + "\n" + "P" + right("100.00", 11) +
                                    "000101000011525P-7       0088" + std::string(19, ' ') + "\n");
  std::string archive = s->dump("ARCHNEW");
  // The length is checked first because substr throws when its start lies past the end of the
  // text.
  ASSERT_GE(archive.size(), 150u) << archive;
  EXPECT_EQ(archive.substr(0, 31), "C0001010002501250115" + right("330.00", 11)) << archive;
  EXPECT_EQ(archive.substr(46, 8), "Brochure");
  // The discount is 2% of 100.00. The second amount and the cost entry carry none: 2% of 130.00
  // would give 2.60.
  EXPECT_EQ(archive.substr(97, 27), " 2.00" + right("2.00", 11) + "    Y250124") << archive;
  EXPECT_EQ(s->dump("PBBILL"), "00010010C\n");
  // The one invoice took 01000, so 01001 is left as the next number.
  EXPECT_EQ(s->dump("KOPARM"), "         01001\n");
  // Two summary records were added, numbered 00008 and 00009, and the counter keeps the last
  // number used.
  EXPECT_EQ(s->dump("PBCONTRL").substr(231, 5), "00009");
}

// The discount percentage of a purchase entry as typed ("2.50 ", left-justified) reaches
// the archive charge right-justified, on a single invoice and on a combined one, where
// the second job's percentage is stored over the first's: bytes 97-101 read " 2.50".
TEST_F(CostRun, ArchiveDiscountPercentIsRightJustified) {
  // Every replacement text must have the full width of its field, which is why the percentages are
  // passed with their trailing blanks.
  auto purchase = [](const std::string& job, const std::string& entry, const std::string& percent) {
    std::string r = purchaseEntry("B");
    r.replace(4, 4, job);
    r.replace(12, 5, entry);
    r.replace(130, 5, percent);
    return r;
  };
  struct Case {
    const char* label;
    bool combined;
    // Each job bills a base of 100.00 for the discount. Combined, 1.5% gives 1.50 and 2.50% gives
    // 2.50, together 4.00, though the percentage shown is the second job's alone.
    std::string discount;  // bytes 97-112: percentage and amount
  } cases[] = {{"single invoice", false, " 2.50" + right("2.50", 11)},
               {"combined invoice", true, " 2.50" + right("4.00", 11)}};
  for (const Case& c : cases) {
    // Called again for each case so that the control, job and category tables are loaded anew
    // before the combined case puts its own clients and jobs in.
    SetUp();
    std::string master = purchase("0010", "00001", "2.50 ") + "\n";
    if (c.combined) {
      s->load("CLIENT", "clientNo,noChargeFlag,combinedInvoiceFlag\n0001,Y,Y\n");
      s->load("JOB",
              "jobClientNo,jobNo,jobDescription,jobBillingState,purchaseDetailCode\n"
              "0001,0010,Brochure,B,B\n0001,0020,Leaflet,B,B\n");
      // Job 0020 comes after 0010 in key order, so its percentage is the one that remains on the
      // charge.
      master =
          purchase("0010", "00001", "1.5  ") + "\n" + purchase("0020", "00002", "2.50 ") + "\n";
    }
    loadMaster(*s, master);
    RunResult r = run("1011525013125", "{ENTER}");
    ASSERT_EQ(r.status, 0) << c.label << r.out;
    std::string archive = s->dump("ARCHNEW");
    // One record of 150 characters and its line end: the combined case must also produce a single
    // charge for its two jobs.
    ASSERT_EQ(archive.size(), 151u) << c.label << archive;
    EXPECT_EQ(archive.substr(97, 16), c.discount) << c.label;
    // In both cases the entry's own date is kept, one day before the default of 01-25-25.
    EXPECT_EQ(archive.substr(118, 6), "250124") << c.label;
  }
}

// Invoice date 12-25-99: the default discount date is 01-04-00, so an entry's discount
// until 12-31-99 is the earlier one and is offered (2% of 100.00), not passed over.
TEST_F(CostRun, DiscountDateComparedAcrossTheCentury) {
  // The period moves to 12/99 to match the entry. The range for category 300 is the only one
  // given, as the test has just a purchase.
  s->load("PBCONTRL",
          "periodMonth,periodYear,receivableAccount,thirdCategoryLow,thirdCategoryHigh,"
          "discountTermsText,entryCounter\n12,1999,1200000,300,399,2% 10 days,00007\n");
  std::string entry = purchaseEntry("B");
  entry.replace(30, 6, "991220");
  entry.replace(117, 4, "9912");
  // Compared as plain yymmdd text, 991231 would come after 000104 and the default would wrongly
  // look earlier.
  entry.replace(154, 6, "991231");
  loadMaster(*s, entry + "\n");
  RunResult r = run("1122599122599", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string archive = s->dump("ARCHNEW");
  ASSERT_EQ(archive.size(), 151u) << archive;
  // The Y and the entry's own date after the amount show that the discount was offered with
  // 12-31-99 as its last day.
  EXPECT_EQ(archive.substr(97, 27), " 2.00" + right("2.00", 11) + "    Y991231") << archive;
  // Finding the terms text is enough here: it shows that the invoice got its discount line as well
  // as the archive charge.
  std::string detail = s->dump("PBINVDET");
  EXPECT_NE(detail.find("DISCOUNT2% 10 days"), std::string::npos) << detail;
}

}  // namespace
}  // namespace koral::invbuild
