// The generator: clients, jobs and entries drawn from one seeded sequence, in a fixed
// order, so that a seed and a size always give the same records in the same order.
#include "tools/koral/agency/generator.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tools/koral/agency/records.h"
#include "tools/koral/agency/sample.h"

namespace koral::agency {

namespace {

// An agency is made by walking its clients in number order, each with its jobs, and each job with
// its entries and journal lines. A single Generator goes by reference through all the helpers and
// holds the random engine, the running numbers and the entries still to make. Each helper fills a
// struct from records.h with drawn values and has the matching builder turn it into a record.
// Every draw moves the engine on, so adding, dropping or reordering one changes all that is drawn
// after it.
constexpr int kJobsPerClient = 10;

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  // Gives 0 to n - 1; n must be above zero.
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  std::mt19937_64 engine_;
};

// Pads with zeros on the left, so digits(7, 4) is "0007". A value wider than width is kept whole,
// not cut.
std::string digits(int value, int width) {
  std::string s = std::to_string(value);
  return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

std::string day(int d) { return "2403" + digits(d, 2); }

const char* const kEmployees[] = {"007", "012", "021", "030", "044", "051", "063", "078"};
const char* const kWork[] = {"Layout",     "Copywriting", "Client meeting", "Art direction",
                             "Proofing",   "Retouching",  "Media planning", "Account review",
                             "Storyboard", "Presentation"};
const char* const kVendors[] = {"0042", "0051", "0060", "0061", "0070"};

// The generator's state: where it is and what it has made so far.
struct Generator {
  Random rng;
  // Set from the shape at the start; generateAgency takes off each job's share before making its
  // entries.
  int entries;        // entries still to make
  int entryNo = 0;    // the running entry number
  int invoice = 900;  // invoice numbers of earlier billings in the journal
};

Entry header(Generator& g, const Job& j, const char* category, const char* status) {
  Entry e;
  e.client = j.client;
  e.job = j.no;
  e.category = category;
  // Keeps the number between 1 and 99999: the first entry gets 2, the 99998th gets 99999 and the
  // next one starts again at 1. The entry counter in tables() uses the same formula.
  e.no = ++g.entryNo % 99999 + 1;
  e.status = status;
  // Stopping at 28 gives a day that exists in every month, which lets callers use the same range
  // for February.
  e.date = day(1 + g.rng.below(28));
  return e;
}

// Billing status of an ordinary entry: mostly billable, some held, closed or no-charge.
const char* status(Generator& g) {
  // One draw against running totals: 88% "B", then 4% each for "H", "C" and "N".
  int r = g.rng.below(100);
  return r < 88 ? "B" : r < 92 ? "H" : r < 96 ? "C" : "N";
}

std::string timeEntry(Generator& g, const Job& j) {
  // Repeats are weights: half the entries get "100", a third "110" and a sixth "190".
  static const char* const categories[] = {"100", "100", "100", "110", "110", "190"};
  TimeEntry t;
  // Assigning through the base reference fills only the Entry part; the fields that TimeEntry adds
  // keep their defaults until set below.
  static_cast<Entry&>(t) = header(g, j, categories[g.rng.below(6)], status(g));
  if (g.rng.chance(2)) t.date = "2404" + digits(1 + g.rng.below(9), 2);  // after the billing day
  t.employee = kEmployees[g.rng.below(8)];
  t.description = kWork[g.rng.below(10)];
  // Work comes in quarter hours, from 0.25 to 8.00, at a rate of 6000 to 15000 cents an hour in
  // steps of 500.
  long long quarters = 1 + g.rng.below(32), rate = 6000 + 500 * g.rng.below(19);
  // cents() serves for hours too, as hundredths: 6 quarters are 150, written "1.50". At a rate of
  // 8000 the amount is 6 * 8000 / 4 = 12000, or "120.00", and the cost 4800, which is 40% of it.
  // The steps of 500 make both divisions exact.
  t.hours = cents(quarters * 25);
  t.amount = cents(quarters * rate / 4);
  t.cost = cents(quarters * rate / 10);
  if (g.rng.chance(2)) t.quote = "Q";
  return timeRecord(t);
}

// Also the starting point for estimates and purchases, which overwrite some of its fields
// afterwards. The values they replace have still been drawn.
CostEntry costEntry(Generator& g, const Job& j, const char* category) {
  CostEntry c;
  static_cast<Entry&>(c) = header(g, j, category, status(g));
  c.vendor = kVendors[g.rng.below(5)];
  c.vendorInvoice = "V-" + digits(g.rng.below(100000), 5);
  c.description = category[1] == '2' ? "Photography" : "Printing";
  c.amount = cents(2000 + g.rng.below(200000));
  if (g.rng.chance(2)) c.period = "2404";
  return c;
}

// An estimate billed last month ("Q", status "D") and the actual cost against it ("A").
void estimatePair(Generator& g, const Job& j, std::vector<std::string>& out) {
  CostEntry q = costEntry(g, j, "220");
  q.period = "2402";
  q.date = "2402" + digits(1 + g.rng.below(28), 2);
  // Comes after costEntry because it replaces the drawn status and clears the description.
  markBilledEstimate(q, "00900", "2402", "2300000");
  out.push_back(costRecord(q));
  CostEntry a = costEntry(g, j, "220");
  // The actual cost shares the estimate's client, job and category; its drawn status gives way to
  // "A".
  a.status = "A";
  out.push_back(costRecord(a));
}

std::string purchaseEntry(Generator& g, const Job& j) {
  PurchaseEntry p;
  static_cast<CostEntry&>(p) = costEntry(g, j, "300");
  p.description = "Media space";
  long long amount = 10000 + g.rng.below(500000);
  p.amount = cents(amount);
  // The second amount is a tenth of the first, rounded down to the cent.
  p.amount2 = cents(amount / 10);
  if (g.rng.chance(30)) {
    p.discountPercent = "2.00";
    p.discountDate = "2404" + digits(1 + g.rng.below(28), 2);
  }
  return purchaseRecord(p);
}

std::string advanceEntry(Generator& g, const Job& j) {
  AdvanceEntry a;
  static_cast<Entry&>(a) = header(g, j, "900", "B");
  a.description = "Advance on work";
  a.amount = cents(10000 * (1 + g.rng.below(20)));
  // Half the advances count as billed already and are dated in the month before the billing month.
  if (g.rng.chance(50)) {
    a.billed = "Y";
    a.date = "2402" + digits(1 + g.rng.below(28), 2);
  }
  return advanceRecord(a);
}

std::string retainerEntry(Generator& g, const Job& j) {
  RetainerEntry r;
  static_cast<Entry&>(r) = header(g, j, "400", "B");
  // setDate skips an empty date, so the record's changed date stays blank.
  r.date.clear();
  r.description = "Monthly retainer fee";
  r.amount = cents(50000 + 25000 * g.rng.below(8));
  return retainerRecord(r);
}

// The entries of one job: about fifty, of every type.
void jobEntries(Generator& g, const Job& j, int count, std::vector<std::string>& out,
                std::vector<std::string>& adjustments) {
  // The retainer is taken out of the job's count, so the total number of entries still comes out
  // exact.
  if (j.retainer && count > 0) {
    out.push_back(retainerEntry(g, j));
    --count;
  }
  while (count > 0) {
    int r = g.rng.below(100);
    if (r < 66) {
      out.push_back(timeEntry(g, j));
      // Must follow the push, since the adjustment is built from the time record just added.
      if (g.rng.chance(1)) adjustments.push_back(timeAdjustmentRecord("C", out.back()));
    } else if (r < 80) {
      out.push_back(costRecord(costEntry(g, j, g.rng.chance(50) ? "210" : "220")));
    } else if (r < 92) {
      // An estimate and its actual use up two entries. With only one left, a draw of 92 to 95
      // falls through to the advance below.
      out.push_back(purchaseEntry(g, j));
    } else if (r < 96 && count >= 2) {
      estimatePair(g, j, out);
      --count;
    } else if (r < 98) {
      out.push_back(advanceEntry(g, j));
    } else {
      out.push_back(costRecord(costEntry(g, j, "200")));  // a group heading
    }
    --count;
  }
}

Client client(Generator& g, int no) {
  Client c;
  c.no = digits(no, 4);
  c.name = "Client " + std::to_string(no) + " Ltd";
  c.street = std::to_string(1 + g.rng.below(200)) + " High Street";
  c.town = "Town " + std::to_string(no % 97);
  c.noCharge = g.rng.chance(10) ? "Y" : "N";
  if (g.rng.chance(5)) c.secondAmount = "S";
  if (g.rng.chance(10)) c.combined = "Y";
  // The second draw happens only when the first succeeds, so clients don't all use the same number
  // of draws.
  if (g.rng.chance(30)) c.taxFlags = g.rng.chance(50) ? "Y" : "Y Y";
  return c;
}

// Job numbers start again at 1 for each client, so a job is identified by client and number
// together.
Job job(Generator& g, const Client& c, int no) {
  static const char* const states[] = {"B", "B", "B", "B", "B", "B", "B", "F", "S", " "};
  Job j;
  j.client = c.no;
  j.no = digits(no, 4);
  j.title = "Job " + std::to_string(no) + " for client " + c.no;
  j.state = states[g.rng.below(10)];
  // Needs the state set above. The draw stands first in the condition, so it is used up whatever
  // the state is.
  j.retainer = g.rng.chance(5) && j.state == "B";  // the month cannot close on an unbilled one
  if (g.rng.chance(20)) j.closeOut = "B";
  if (g.rng.chance(20)) j.noCharge = "B";
  j.taxFlags = c.taxFlags;
  int f = g.rng.below(100);
  // 5% "BYDATE", 3% "SECOND", the rest no name. Both names must be among the formats that tables()
  // supplies.
  j.format = f < 5 ? "BYDATE" : f < 8 ? "SECOND" : "";
  if (g.rng.chance(3)) j.summary = "Y";
  return j;
}

// Journal lines of earlier billing of a job: a billed invoice and, for some, an accrual.
void jobJournal(Generator& g, const Job& j, std::vector<std::string>& out) {
  std::string invoice = std::to_string(++g.invoice % 99999 + 1);
  std::string amount = cents(10000 + g.rng.below(300000));
  out.push_back(journalRecord({"1200000", "2403", j.client, j.no, invoice, amount, "", ""}));
  // The amount is at least 100.00, so a minus sign in front gives its exact negative and the two
  // lines cancel out.
  out.push_back(journalRecord({"4100000", "2403", j.client, j.no, invoice, "-" + amount, "", ""}));
  if (!g.rng.chance(20)) return;
  const std::string accrual(5, '\xff');
  std::string a = cents(1000 + g.rng.below(50000)), r = cents(g.rng.below(20000));
  // Accrual lines leave the ordinary amount empty. The second line has the opposite signs, so
  // accrual and reversal each sum to zero over the pair.
  out.push_back(journalRecord({"1300000", "2403", j.client, j.no, accrual, "", a, "-" + r}));
  out.push_back(journalRecord({"4100000", "2403", j.client, j.no, accrual, "", "-" + a, r}));
}

// A conversion pair (client and job "0000") carrying an opening balance.
void conversion(Generator& g, std::vector<std::string>& out) {
  std::string amount = cents(1000 + g.rng.below(100000));
  out.push_back(journalRecord({"1200000", "2403", "0000", "0000", "", amount, "", ""}));
  out.push_back(journalRecord({"3900000", "2403", "0000", "0000", "", "-" + amount, "", ""}));
}

// The tables of the sample agency, more employees, the control record and the formats.
Agency tables(int entries) {
  Agency sample = sampleAgency(), a;
  for (const char* name : {"BILLCAT", "PBTAX", "GLACCTNN"}) a.files[name] = sample.files[name];
  const char* const names[] = {"Ann Archer", "Ben Cole",   "Cara Diaz", "Dan Evans",
                               "Eve Foster", "Finn Grant", "Gail Hart", "Hugo Ince"};
  // The names pair with kEmployees by position, and timeEntry draws from the same eight.
  for (int i = 0; i < 8; ++i)
    a.files["EMPLOYEE"].push_back(employeeRecord(kEmployees[i], names[i]));
  a.formats["BYDATE"] = sample.formats["BYDATE"];
  a.formats["SECOND"] = sample.formats["SECOND"];
  Control c;
  // Equals the number header() gives the last entry: 1001 for 1000 entries.
  c.entryCounter = entries % 99999 + 1;
  a.control = controlRecord(c);
  return a;
}

}  // namespace

AgencyShape agencyShape(int entries) {
  entries = std::max(1, entries);
  int jobs = std::max(1, entries / 50);
  return {entries, jobs, std::max(1, jobs / kJobsPerClient)};
}

bool generateAgency(const GeneratorOptions& options, const AgencySink& sink) {
  AgencyShape shape = agencyShape(options.entries);
  // A batch size of zero would keep the client loop from ever advancing.
  int perBatch = std::max(1, options.clientsPerBatch);
  Generator g{Random(options.seed), shape.entries};
  if (!sink(tables(shape.entries))) return false;
  int jobsLeft = shape.jobs;
  for (int first = 1; first <= shape.clients; first += perBatch) {
    Agency batch;
    // This reference stays valid while other files are added, because inserting into a std::map
    // doesn't move its elements.
    auto& master = batch.files["PBMASTER"];
    for (int c = first; c < first + perBatch && c <= shape.clients; ++c) {
      Client cl = client(g, c);
      batch.files["CLIENT"].push_back(clientRecord(cl));
      conversion(g, batch.files["PBGLJRL"]);
      // The last client takes the jobs left over by the rounding: 1250 entries make 25 jobs for 2
      // clients, who get 10 and 15.
      int own = c == shape.clients ? jobsLeft : kJobsPerClient;
      for (int k = 1; k <= own; ++k, --jobsLeft) {
        Job j = job(g, cl, k);
        batch.files["JOB"].push_back(jobRecord(j));
        // Dividing what is left by the jobs left spreads the remainder: 1030 entries over 20 jobs
        // start at 51 each and some later jobs get 52. The last job divides by one and takes
        // everything remaining.
        int count = g.entries / std::max(1, jobsLeft);
        g.entries -= count;
        jobEntries(g, j, count, master, batch.files["PBTIMADJ"]);
        jobJournal(g, j, batch.files["PBGLJRL"]);
      }
    }
    if (!sink(batch)) return false;
  }
  return true;
}

Agency generatedAgency(const GeneratorOptions& options) {
  Agency whole;
  generateAgency(options, [&whole](const Agency& batch) {
    for (const auto& [name, records] : batch.files) {
      auto& all = whole.files[name];
      all.insert(all.end(), records.begin(), records.end());
    }
    // Only the first piece has a control record; the later ones must not blank it.
    if (!batch.control.empty()) whole.control = batch.control;
    for (const auto& [name, bytes] : batch.formats) whole.formats[name] = bytes;
    return true;
  });
  return whole;
}

}  // namespace koral::agency
