// INVBUILD end to end on small data directories: the results read back from the files.
#include <gtest/gtest.h>

#include "programs/invbuild/invbuild_scenario.h"

namespace koral::invbuild {
namespace {

// Entry 1 on the bill-through date (2.50 h, cost 50.00, amount 125.00) is billed; entry 2
// a day later is left. Tax A 5% of 125.00 = 6.25; charges 131.25.
TEST_F(InvBuildRun, BillsThroughTheBillThroughDateWithPostings) {
  // The two dates lie on either side of the limit: 01-31-25 itself still counts as due, 02-01-25
  // does not.
  master(timeEntry("00001", "250131", "B", "2.50", "50.00", "125.00") + "\n" +
         timeEntry("00002", "250201", "B", "1.00", "20.00", "40.00") + "\n");
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "INVBUILD INVCLOS") << r.out;
  EXPECT_EQ(r.fields["runProgram"], "INVBUILD");
  EXPECT_EQ(r.fields["runStatus"], "");
  std::string m = s->dump("PBMASTN");
  // The expected record is the same entry with status D, to which account, invoice number and
  // period with the old status B are added.
  std::string billed = timeEntry("00001", "250131", "D", "2.50", "50.00", "125.00");
  billed.replace(119, 7, "4000000");
  billed.replace(164, 5, "01000");
  billed.replace(169, 5, "2501B");
  EXPECT_NE(m.find(billed), std::string::npos) << m;
  EXPECT_NE(m.find(timeEntry("00002", "250201", "B", "1.00", "20.00", "40.00")), std::string::npos);
  // The amounts add up to zero: 131.25 - 6.25 - 125.00.
  EXPECT_EQ(s->dump("PBGLJRLN"),
            "120000025010001001001000      131.25                        \n"
            "230000025010001001001000       -6.25                        \n"
            "400000025010001001001000     -125.00                        \n");
  EXPECT_EQ(s->dump("PB2GLNEW"),
            "12000002501      131.25        0.00\n"
            "23000002501        0.00        6.25\n"
            "40000002501        0.00      125.00\n");
  // Charge with hours under 101, cost under 500, tax under 005. Client, job and period 2501 come
  // first in each record.
  EXPECT_EQ(Scenario::read(s->file("PRPOSTN.DAT")),
            "000100102501101      125.00    2.50P          \r\n"
            "000100102501500       50.00        P          \r\n"
            "000100102501005        6.25        P          \r\n");
  EXPECT_EQ(s->dump("KOPARM"), "         01001\n");
  std::string detail = s->dump("PBINVDET");
  EXPECT_NE(detail.find("00010010100Design  Work 00001"), std::string::npos) << detail;
  // The blank after the last \xFE also ends the hex escape; a hex digit in its place would be read
  // as part of it.
  EXPECT_NE(detail.find("00010010997\xFE\xFE\xFE\xFE\xFE\xFE\xFE State tax"), std::string::npos);
  std::string archive = s->dump("ARCHNEW");
  // C, client 0001, invoice 01000, period 2501 and invoice date 250115 make 20 characters; the
  // total with tax follows in 11 places.
  EXPECT_EQ(archive.substr(0, 31), "C0001010002501250115     131.25") << archive;
}

TEST_F(InvBuildRun, NothingToBillDeletesTheWorkingCopies) {
  // The one entry is dated a day after the bill-through date, so the run finds nothing due.
  master(timeEntry("00002", "250201", "B", "1.00", "20.00", "40.00") + "\n");
  RunResult r = run("1011525013125", "x");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.fields["runStatus"], "ERROR");
  // The copies must go, or a later step could take them for the result of a billing run.
  EXPECT_FALSE(Scenario::exists(s->file("PBMASTN.DAT")));
  EXPECT_FALSE(Scenario::exists(s->file("PRPOSTN.DAT")));
  EXPECT_NE(s->screens().find("There are no jobs to bill for the options given."),
            std::string::npos);
  EXPECT_EQ(s->dump("KOPARM"), "         1000 \n");
}

TEST_F(InvBuildRun, ApprovedJobsRunWithAnEmptyListIsError90) {
  master(timeEntry("00001", "250131", "B", "2.50", "50.00", "125.00") + "\n");
  // The leading 2 asks for approved jobs, and the test sets up no list of them.
  RunResult r = run("2011525013125", "x{ESC}");
  EXPECT_NE(r.out.find("90"), std::string::npos) << r.out;
  EXPECT_EQ(r.chain.rfind("INVBUILD KORMENU", 0), 0u) << r.out;
}

TEST_F(InvBuildRun, PreviewLeavesTheMasterEntriesAsTheyWere) {
  std::string entry = timeEntry("00001", "250131", "B", "2.50", "50.00", "125.00");
  master(entry + "\n");
  // The scenario is called directly, as the fixture's run() cannot pass --status, which makes this
  // run a preview.
  RunResult r =
      s->run("INVBUILD", {"--options", "1011525013125", "--status", "5", "--keys", "{ENTER}"},
             {"KORAL_CLOCK=2025-02-03 10:11:12"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.chain, "INVBUILD VORROPTS");
  EXPECT_EQ(r.fields["nextProgram"], "FORMPR");
  EXPECT_EQ(r.fields["env300"], "3");
  EXPECT_EQ(r.fields["env301"], "1");
  // The entry still has status B and no invoice number, so a later billing run can take it.
  EXPECT_NE(s->dump("PBMASTN").find(entry), std::string::npos);
  // The Y after the invoice number marks a preview line; a billing run writes N there. The number
  // 01000 is shown but not used up, as KOPARM confirms.
  EXPECT_NE(s->dump("PBINVDET").find("01000Y"), std::string::npos);
  EXPECT_EQ(s->dump("KOPARM"), "         1000 \n");
}

// Client 0001 combines invoices: its two jobs share 99999; client 0002 wraps to 01000
// and the next number stored is 1001. Job 0001/0030 has only a closed entry: no lines.
TEST_F(InvBuildRun, CombinedInvoicesShareANumberAndNumbersWrap) {
  // Loaded without clientTaxFlags, so the invoices come to the bare amounts.
  s->load("CLIENT", "clientNo,noChargeFlag,combinedInvoiceFlag\n0001,Y,Y\n0002,Y,N\n");
  s->load("JOB",
          "jobClientNo,jobNo,jobBillingState,timeDetailCode,closeOutFlag\n0001,0010,B,H,B\n"
          "0001,0020,B,H,B\n0001,0030,B,H,B\n0002,0010,B,H,B\n");
  s->load("KOPARM", "nextInvoiceNo\n99999\n");
  master(timeEntryOf("0001", "0010", "00001", "B", "10.00") + "\n" +
         timeEntryOf("0001", "0020", "00002", "B", "20.00") + "\n" +
         timeEntryOf("0001", "0030", "00003", "C", "30.00") + "\n" +
         timeEntryOf("0002", "0010", "00004", "B", "40.00") + "\n");
  RunResult r = run("1011525013125", "{ENTER}");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string m = s->dump("PBMASTN");
  // Category 100, type 1 and the entry number stand at offset 8, so the record starts 8 characters
  // before the match and its invoice number is 164 further on. "?" means that the entry was not
  // found.
  auto invoiceOf = [&](const std::string& entry) {
    size_t at = m.find("1001" + entry);
    return at == std::string::npos ? std::string("?") : m.substr(at - 8 + 164, 5);
  };
  EXPECT_EQ(invoiceOf("00001"), "99999") << m;
  EXPECT_EQ(invoiceOf("00002"), "99999");
  // After 99999 comes 01000, not 00000, and the wrap happens within the run.
  EXPECT_EQ(invoiceOf("00004"), "01000");
  EXPECT_EQ(s->dump("KOPARM"), "         01001\n");
  std::string detail = s->dump("PBINVDET");
  EXPECT_EQ(detail.find("00010030"), std::string::npos) << detail;
  EXPECT_EQ(s->dump("PBBILL"), "00010030C\n");
  std::string archive = s->dump("ARCHNEW");
  // The two jobs make one archive record, 10.00 + 20.00 = 30.00; the closed 30.00 of job 0001/0030
  // is not in it.
  EXPECT_NE(archive.find("C0001999992501250115      30.00"), std::string::npos) << archive;
  EXPECT_NE(archive.find("C0002010002501250115      40.00"), std::string::npos) << archive;
}

}  // namespace
}  // namespace koral::invbuild
