// The agency builders: invoice format files read back as built, every sample record has
// its file's record length, amounts in cents, and generated agencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/invoiceformat.h"
#include "records/pbgljrl.h"
#include "records/pbmaster.h"
#include "records/registry.h"
#include "tools/koral/agency/generator.h"
#include "tools/koral/agency/records.h"
#include "tools/koral/agency/sample.h"

namespace koral::agency {
namespace {

// The tests hold the builders to the code that reads their output: format files go back through
// parseInvoiceFormat, and records are measured against the layouts from findFileLayout and read
// with rec::get. The generator is checked by comparing whole agencies under equal and different
// seeds and batch sizes, and by percentages with wide bounds, since single records depend on the
// random sequence. Sinks that count their calls show how the pieces arrive.
TEST(AgencyRecords, InvoiceFormatFilesReadBackAsBuilt) {
  struct Case {
    const char* label;
    InvoiceFormatSpec spec;
    int sortOrder;
  } cases[] = {{"by date", {"D", false, {{{100, 199}}, {{200, 299}, {300, 310}}}}, 3},
               {"by name, second column", {"A", true, {}}, 1},
               {"by code", {"N", false, {{{100, 399}}}}, 2}};
  for (const auto& c : cases) {
    InvoiceFormat f;
    ASSERT_TRUE(parseInvoiceFormat(invoiceFormatFile(c.spec), f)) << c.label;
    EXPECT_EQ(f.sortOrder, c.sortOrder) << c.label;
    EXPECT_EQ(f.secondColumn, c.spec.secondColumn) << c.label;
    for (size_t s = 0; s < c.spec.sections.size(); ++s)
      for (size_t k = 0; k < c.spec.sections[s].size(); ++k)
        EXPECT_EQ(f.sections[s].ranges[k], c.spec.sections[s][k]) << c.label;
    // The cases fill at most two sections, so the sixth must read back as zeros, not as leftover
    // text.
    EXPECT_EQ(f.sections[5].ranges[0], std::make_pair(0, 0)) << c.label;
  }
}

TEST(AgencyRecords, SampleRecordsHaveTheirFilesLength) {
  Agency a = sampleAgency();
  for (const auto& [name, records] : a.files) {
    const rec::FileLayout* layout = rec::findFileLayout(name);
    // A file name without a layout ends the test here, before layout is dereferenced.
    ASSERT_NE(layout, nullptr) << name;
    for (const auto& r : records) EXPECT_EQ(static_cast<int>(r.size()), layout->length) << name;
  }
  EXPECT_EQ(static_cast<int>(a.control.size()), rec::findFileLayout("PBCONTRL")->length);
  InvoiceFormat damaged;
  // The sample carries one format that must not parse, so readers can be tried on a damaged file.
  EXPECT_FALSE(parseInvoiceFormat(a.formats.at("$BROKEN"), damaged));
}

// Estimates billed before the sample month are as a billing run leaves them: description
// blank (the applied amounts live there), invoice number, posting period and prior status.
TEST(AgencyRecords, BilledEstimatesAreAsTheBillingLeftThem) {
  namespace m = koral::rec::pbmaster;
  struct Case {
    const char* label;
    Agency agency;
  } cases[] = {{"sample", sampleAgency()}, {"generated", generatedAgency({5000, 3})}};
  for (const auto& c : cases) {
    int billed = 0;
    for (const auto& e : c.agency.files.at("PBMASTER")) {
      // An estimate still to be billed also has the quote flag; status "D" is what singles out the
      // billed ones.
      if (rec::get(e, m::quoteFlag) != "Q" || rec::get(e, m::billingStatus) != "D") continue;
      ++billed;
      // Time and cost records keep their description in different fields, so the record type picks
      // which one to read.
      const rec::Field& text =
          rec::get(e, m::recordType) == "1" ? m::time::description : m::cost::description;
      EXPECT_EQ(rec::get(e, text), std::string(50, ' ')) << c.label << "\n" << e;
      EXPECT_NE(rec::get(e, m::invoiceNo), std::string(5, ' ')) << c.label << "\n" << e;
      EXPECT_EQ(rec::get(e, m::postYear) + rec::get(e, m::postMonth), "2402") << c.label;
      EXPECT_EQ(rec::get(e, m::priorStatus), "B") << c.label;
    }
    // Without this the loop would pass on an agency that has no billed estimate.
    EXPECT_GT(billed, 0) << c.label;
  }
}

TEST(AgencyRecords, AmountsInCents) {
  EXPECT_EQ(cents(891440), "8914.40");
  // Amounts under one unit are where a sign is easily lost, because -5 / 100 is 0 in integers.
  EXPECT_EQ(cents(-5), "-0.05");
  EXPECT_EQ(cents(0), "0.00");
}

TEST(AgencyGenerator, SizesFollowTheEntriesAndASeedGivesTheSameAgency) {
  struct Case {
    int entries;
    // 10 entries give 10 / 50 = 0 jobs, raised to one; 25000 give 500 jobs and, at ten each, 50
    // clients.
    size_t clients, jobs;
  } cases[] = {{10, 1, 1}, {1000, 2, 20}, {25000, 50, 500}};
  for (const auto& c : cases) {
    Agency a = generatedAgency({c.entries, 7});
    EXPECT_EQ(a.files["PBMASTER"].size(), static_cast<size_t>(c.entries));
    EXPECT_EQ(a.files["CLIENT"].size(), c.clients) << c.entries;
    EXPECT_EQ(a.files["JOB"].size(), c.jobs) << c.entries;
  }
  // Vectors are compared element by element, so this covers the order of the records too.
  EXPECT_EQ(generatedAgency({500, 3}).files, generatedAgency({500, 3}).files);
  EXPECT_NE(generatedAgency({500, 3}).files, generatedAgency({500, 4}).files);
}

TEST(AgencyGenerator, EntriesOfEveryTypeAndStatusInTheirShares) {
  namespace m = koral::rec::pbmaster;
  Agency a = generatedAgency({25000, 11});
  const auto& master = a.files["PBMASTER"];
  // The field is captured by reference, so it must outlive the matcher; the layout constants
  // passed here do.
  auto is = [](const rec::Field& f, const char* value) {
    return [&f, value](const std::string& e) { return rec::get(e, f) == value; };
  };
  auto both = [](std::function<bool(const std::string&)> x,
                 std::function<bool(const std::string&)> y) {
    return [x, y](const std::string& e) { return x(e) && y(e); };
  };
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> match;
    // The bounds leave room for chance. A retainer needs a 5% draw and state "B" (7 in 10), so
    // about 17 of 500 jobs have one, or 0.07% of 25000 entries.
    double low, high;  // per cent of the entries
  } cases[] = {
      {"time", is(m::recordType, "1"), 55, 75},
      {"cost", is(m::recordType, "2"), 12, 30},
      {"purchase", is(m::recordType, "3"), 8, 16},
      {"retainer", is(m::recordType, "4"), 0.01, 1},
      {"advance", is(m::recordType, "5"), 1, 4},
      {"advance billed earlier", both(is(m::recordType, "5"), is(m::advance::advanceBilled, "Y")),
       0.3, 2},
      {"to bill", is(m::billingStatus, "B"), 75, 92},
      {"held", is(m::billingStatus, "H"), 2, 6},
      {"closed", is(m::billingStatus, "C"), 2, 6},
      {"no charge", is(m::billingStatus, "N"), 2, 6},
      {"estimate billed", both(is(m::quoteFlag, "Q"), is(m::billingStatus, "D")), 1, 4},
      {"time estimate to bill", both(is(m::quoteFlag, "Q"), is(m::recordType, "1")), 0.5, 3},
      {"actual against an estimate", is(m::billingStatus, "A"), 1, 4},
      {"group heading", is(m::categoryCode, "200"), 1, 4},
  };
  for (const auto& c : cases) {
    double share = 100.0 * std::count_if(master.begin(), master.end(), c.match) / master.size();
    EXPECT_GE(share, c.low) << c.what;
    EXPECT_LE(share, c.high) << c.what;
  }
  const auto& journal = a.files["PBGLJRL"];
  namespace j = koral::rec::pbgljrl;
  EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), is(j::clientNo, "0000")));
  // Accrual lines have five 0xff bytes where other lines have an invoice number.
  EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const std::string& e) {
    return rec::get(e, j::invoiceNo) == std::string(5, '\xff');
  }));
  EXPECT_FALSE(a.files["PBTIMADJ"].empty());
}

// Batch size may only decide where the agency is cut, never what is drawn. 12000 entries make 240
// jobs and 24 clients, which arrive as 7, 7, 7 and 3.
TEST(AgencyGenerator, BatchesDoNotChangeTheAgencyAndARefusalStops) {
  Agency whole = generatedAgency({12000, 5});
  EXPECT_EQ(generatedAgency({12000, 5, 7}).files, whole.files);
  EXPECT_EQ(generatedAgency({12000, 5, 7}).control, whole.control);
  int pieces = 0, clients = 0;
  EXPECT_TRUE(generateAgency({12000, 5, 7}, [&](const Agency& batch) {
    ++pieces;
    auto it = batch.files.find("CLIENT");
    if (it != batch.files.end()) {
      EXPECT_LE(it->second.size(), 7u);
      clients += static_cast<int>(it->second.size());
    }
    return true;
  }));
  EXPECT_EQ(pieces, 1 + 4);  // the tables, then 24 clients in batches of 7
  EXPECT_EQ(clients, 24);
  pieces = 0;
  // The sink accepts the tables and refuses the first batch; a count of exactly 2 shows that it
  // isn't called again.
  EXPECT_FALSE(generateAgency({12000, 5, 7}, [&](const Agency&) { return ++pieces < 2; }));
  EXPECT_EQ(pieces, 2);
}

}  // namespace
}  // namespace koral::agency
