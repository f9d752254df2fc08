// The generator: clients, jobs and entries drawn from one seeded sequence. Amounts are
// whole cents so that totals can be worked out from the records.
#include "tools/koral/agency/generator.h"

#include <random>

#include "tools/koral/agency/records.h"
#include "tools/koral/agency/sample.h"

namespace koral::agency {

namespace {

std::string digits(int value, int width) {
  std::string s = std::to_string(value);
  return std::string(static_cast<size_t>(width) > s.size() ? width - s.size() : 0, '0') + s;
}

class Draw {
 public:
  explicit Draw(uint32_t seed) : engine_(seed) {}
  // 0 to n - 1; the same for a seed on every platform.
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }

 private:
  std::mt19937 engine_;
};

std::string day(Draw& d) { return "2403" + digits(1 + d.below(28), 2); }

std::string entry(Draw& d, const std::string& client, const std::string& job, int no) {
  const char* employees[] = {"007", "012", "021"};
  int kind = d.below(20);
  if (kind < 12) {
    TimeEntry t;
    t.client = client, t.job = job, t.no = no, t.date = day(d);
    t.category = kind < 9 ? "100" : "110";
    t.employee = employees[d.below(3)];
    t.description = "Time " + std::to_string(no);
    int quarters = 1 + d.below(32);
    t.hours = cents(quarters * 25);
    t.amount = cents(quarters * 1875);
    return timeRecord(t);
  }
  if (kind < 17) {
    CostEntry c;
    c.client = client, c.job = job, c.no = no, c.date = day(d);
    c.category = kind < 15 ? "210" : "220";
    c.vendor = "0042";
    c.vendorInvoice = "G" + std::to_string(no);
    c.description = "Cost " + std::to_string(no);
    c.amount = cents(100 * (5 + d.below(995)));
    return costRecord(c);
  }
  PurchaseEntry p;
  p.client = client, p.job = job, p.no = no, p.date = day(d);
  p.category = "300";
  p.vendor = "0060";
  p.vendorInvoice = "M" + std::to_string(no);
  p.description = "Media " + std::to_string(no);
  int amount = 100 * (50 + d.below(2000));
  p.amount = cents(amount);
  p.amount2 = cents(amount / 10);
  if (kind == 19) {
    p.discountPercent = "2.00";
    p.discountDate = "240408";
  }
  return purchaseRecord(p);
}

}  // namespace

Agency generatedAgency(const GeneratorSize& size) {
  Agency sample = sampleAgency();
  Agency a;
  for (const char* table : {"BILLCAT", "PBTAX", "GLACCTNN", "EMPLOYEE"})
    a.files[table] = sample.files[table];
  a.control = sample.control;
  int entries = size.entries > 0 ? size.entries : 1;
  int clients = entries / 500 > 0 ? entries / 500 : 1;
  int jobs = entries / 50 > 0 ? entries / 50 : 1;
  Draw d(size.seed);
  for (int c = 0; c < clients; ++c) {
    Client cl;
    cl.no = digits(c + 1, 4);
    cl.name = "Client " + cl.no;
    cl.street = std::to_string(1 + d.below(200)) + " High Street";
    cl.town = "Town " + std::to_string(1 + d.below(50));
    a.files["CLIENT"].push_back(clientRecord(cl));
  }
  std::vector<std::pair<std::string, std::string>> keys;
  for (int j = 0; j < jobs; ++j) {
    Job job;
    job.client = digits(j % clients + 1, 4);
    job.no = digits(j / clients + 1, 4);
    job.title = "Job " + job.client + "-" + job.no;
    a.files["JOB"].push_back(jobRecord(job));
    keys.emplace_back(job.client, job.no);
  }
  for (int e = 0; e < entries; ++e) {
    const auto& [client, job] = keys[static_cast<size_t>(e % jobs)];
    a.files["PBMASTER"].push_back(entry(d, client, job, e + 1));
  }
  return a;
}

}  // namespace koral::agency
