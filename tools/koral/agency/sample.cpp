// The sample agency, record by record. The comment after each job says what the
// billing run of 03-29-24 (bill-through 03-29-24) does with it.
#include "tools/koral/agency/sample.h"

#include "tools/koral/agency/records.h"

namespace koral::agency {

namespace {

// Each row fills Client by position, and all the fields are strings, so a value put one place too
// far still compiles and lands in the wrong field. The trailing columns are the no-charge rule,
// second amount, combined invoice and tax flags. Position in the tax flags counts: "Y Y" on 0002
// switches on the first and third jurisdictions, which jobs() repeats on job 0201, while " Y" on
// 0005 means the second alone.
std::vector<std::string> clients() {
  std::vector<Client> list = {
      {"0001", "Harbour Foods Ltd", "12 Quay Street", "Portsmouth", "N", "", "Y", ""},
      {"0002", "Northwind Travel", "4 Station Road", "Bristol", "N", "", "", "Y Y"},
      {"0003", "Bluebell Dairy", "Mill Lane Farm", "Taunton", "N", "", "", ""},
      {"0004", "Castle Garden Centre", "Castle Hill", "Exeter", "N", "S", "", ""},
      {"0005", "Dunmore Motors", "88 Ring Road", "Swindon", "Y", "", "", " Y"},
      {"0006", "Elm Street Bakery", "3 Elm Street", "Bath", "N", "", "", ""},
      {"0007", "Fairway Golf Club", "The Clubhouse", "Wells", "N", "", "", ""},
      {"0008", "Granite Bank", "1 Market Place", "Plymouth", "N", "", "", ""},
      {"0009", "Hillside Hotel", "Hill Road", "Minehead", "N", "", "", ""},
      {"0010", "Ivy Lane Books", "21 Ivy Lane", "Frome", "N", "", "", ""}};
  std::vector<std::string> records;
  for (const auto& c : list) records.push_back(clientRecord(c));
  return records;
}

// Sets the four fields that every job in the sample states and leaves the rest at the defaults of
// Job, such as hours detail "H" and opening date 240115. Callers that need a flag or a format
// change the returned copy before it goes into the list.
Job job(const char* client, const char* no, const char* title, const char* state = "B") {
  Job j;
  j.client = client;
  j.no = no;
  j.title = title;
  j.state = state;
  return j;
}

// Builds the thirty jobs as structs first and turns them into records in one pass at the end. The
// variable j is reused, but each use starts from a fresh job() result, so a flag set for one job
// does not carry over to the next. The job numbers here must agree with those in entries(), which
// is where the work billed on each job comes from.
std::vector<std::string> jobs() {
  std::vector<Job> list;
  Job j = job("0001", "0101", "Spring catalogue");  // invoice 1000 with 0102
  // The name must match a key that sampleAgency() stores in the formats; jobs without one keep the
  // field blank.
  j.format = "BYDATE";
  list.push_back(j);
  j = job("0001", "0102", "Radio campaign");  // shares invoice 1000
  // Lets the run process status "C" entries of this job. Entry 9, the cancelled photo shoot of
  // 75.00, is closed that way and adds nothing to the invoice, which takes 120.00 + 225.00 =
  // 345.00 from this job.
  j.closeOut = "B";
  list.push_back(j);
  list.push_back(job("0001", "0103", "Annual report", " "));  // not billable
  list.push_back(job("0001", "0104", "Trade show", "F"));     // no entries
  j = job("0002", "0201", "Brochure reprint");                // invoice 1001, taxed A and C
  j.taxFlags = "Y Y";
  j.format = "$BROKEN";
  list.push_back(j);
  list.push_back(job("0002", "0202", "Winter sun campaign"));  // no entries
  list.push_back(job("0002", "0203", "Poster series", "S"));   // no entries
  j = job("0003", "0301", "Monthly retainer");                 // invoice 1002
  // Goes with the retainer entry 14 that entries() writes for the same job.
  j.retainer = true;
  list.push_back(j);
  list.push_back(job("0003", "0302", "Packaging design"));  // invoice 1003
  list.push_back(job("0003", "0303", "Farm open day", "X"));
  list.push_back(job("0004", "0401", "Spring media plan"));  // invoice 1004, "U" line
  j = job("0004", "0402", "Press advertising");              // invoice 1005, column
  j.format = "SECOND";
  list.push_back(j);
  list.push_back(job("0004", "0403", "Garden guide", "F"));  // no entries
  j = job("0005", "0501", "Showroom signs");                 // invoice 1006, taxed B
  // The job flag says that status "N" entries are processed; the client's own flag says how.
  // Client 0005 has "Y", so the visit of entry 19 appears on the invoice without an amount. Client
  // 0006 has "N", so the same flag on job 0601 closes entry 20 with no invoice.
  j.noCharge = "B";
  j.taxFlags = " Y";
  list.push_back(j);
  list.push_back(job("0005", "0502", "Summer sale"));  // no entries
  j = job("0006", "0601", "Shop window");              // only no-charge entries: closed, no invoice
  j.noCharge = "B";
  list.push_back(j);
  list.push_back(job("0006", "0602", "Menu cards", " "));         // not billable
  list.push_back(job("0006", "0603", "Delivery vans", "X"));      // not billable
  list.push_back(job("0007", "0701", "Club brochure"));           // invoice 1007
  list.push_back(job("0007", "0702", "Tournament signage"));      // invoice 1008, estimate
  list.push_back(job("0007", "0703", "Clubhouse opening", "F"));  // invoice 1009
  list.push_back(job("0008", "0801", "Branch launch"));           // invoice 1010, advance only
  list.push_back(job("0008", "0802", "Savings campaign"));        // invoice 1011, less advance
  list.push_back(job("0008", "0803", "Staff magazine", "S"));
  j = job("0009", "0901", "Spa leaflet", "S");  // closed "V", no invoice
  // Needed for entry 35, which has status "C". Entry 36 on the same job has status "B" and is left
  // alone because the job is in state "S".
  j.closeOut = "B";
  list.push_back(j);
  j = job("0009", "0902", "Wedding fair");  // invoice 1012, summary invoice
  j.summary = "Y";
  list.push_back(j);
  list.push_back(job("0009", "0903", "Christmas menu", " "));
  list.push_back(job("0010", "1001", "Author evening"));  // only a later entry
  list.push_back(job("0010", "1002", "Catalogue"));       // no entries
  list.push_back(job("0010", "1003", "Children's corner", "F"));
  std::vector<std::string> records;
  for (const auto& x : list) records.push_back(jobRecord(x));
  return records;
}

// The columns after the name are the income account, the account for second amounts, two sets of
// tax flags and the posting code. Category 210 is the one row with tax flags, so on job 0201 the
// 1000.00 of printing is taxed and the 300.00 of copy changes in category 100 is not. Row 200 is a
// group heading without an account, and an entry made to it is billed as 210.
std::vector<std::string> categories() {
  std::vector<Category> list = {{"100", "Creative time", "4100000", "", "", "", ""},
                                {"110", "Account service", "4110000", "", "", "", ""},
                                {"190", "Studio overhead", "4190000", "", "", "", ""},
                                {"200", "*PRODUCTION", "", "", "", "", ""},
                                {"210", "Printing", "4210000", "", "YYY", "", ""},
                                {"220", "Photography", "4220000", "", "", "", ""},
                                {"300", "Media", "4300000", "4310000", "", "", ""},
                                {"400", "Retainer fees", "4400000", "", "", "", ""},
                                {"900", "Advance billing", "4900000", "", "", "", "003"}};
  std::vector<std::string> records;
  for (const auto& c : list) records.push_back(categoryRecord(c));
  return records;
}

// The order follows the positions of the tax flags: A is position 1, B position 2 and C position
// 3. The last field of C names A, so C is charged on the amount plus tax A. For 1000.00 that is
// 1050.00 at 1%, or 10.50 instead of 10.00.
std::vector<std::string> taxes() {
  return {taxRecord({"A", "State sales tax", "2210000", "5.00", ""}),
          taxRecord({"B", "County tax", "2220000", "2.00", ""}),
          taxRecord({"C", "City tax", "2230000", "1.00", "A"})};
}

// Holds every account number used elsewhere in the sample: those of the categories, the taxes, the
// journal lines and the defaults of Control. An account added in one of those places needs a row
// here too.
std::vector<std::string> accounts() {
  const std::pair<const char*, const char*> list[] = {{"1200000", "Accounts receivable"},
                                                      {"1300000", "Work in progress"},
                                                      {"2210000", "State sales tax"},
                                                      {"2220000", "County tax"},
                                                      {"2230000", "City tax"},
                                                      {"2300000", "Estimates billed"},
                                                      {"3900000", "Opening balances"},
                                                      {"4100000", "Creative income"},
                                                      {"4110000", "Account service income"},
                                                      {"4190000", "Studio overhead"},
                                                      {"4210000", "Printing income"},
                                                      {"4220000", "Photography income"},
                                                      {"4300000", "Media income"},
                                                      {"4310000", "Media commission"},
                                                      {"4400000", "Retainer income"},
                                                      {"4900000", "Advance billing"},
                                                      {"5900000", "Cost close-out"},
                                                      {"5910000", "Purchase close-out"},
                                                      {"5920000", "Estimate write-off"}};
  std::vector<std::string> records;
  for (const auto& [no, name] : list) records.push_back(accountRecord(no, name));
  return records;
}

// Fills a time entry from plain literals. The cost stays "0.00" and the estimate mark stays blank
// unless the caller sets them afterwards. All parameters but the number are character pointers, so
// swapped arguments compile without complaint; for a blank field pass "", since a null pointer
// cannot be assigned to a string.
TimeEntry time(const char* client, const char* job, const char* cat, int no, const char* status,
               const char* date, const char* employee, const char* text, const char* hours,
               const char* amount) {
  TimeEntry e;
  e.client = client;
  e.job = job;
  e.category = cat;
  e.no = no;
  e.status = status;
  e.date = date;
  e.employee = employee;
  e.description = text;
  e.hours = hours;
  e.amount = amount;
  return e;
}

// Works like time() for vendor costs. The accounting period is not a parameter and stays at the
// default "2403", so an entry of another month must have its period set after the call, whatever
// its date says.
CostEntry cost(const char* client, const char* job, const char* cat, int no, const char* status,
               const char* date, const char* vendor, const char* invoice, const char* text,
               const char* amount) {
  CostEntry e;
  e.client = client;
  e.job = job;
  e.category = cat;
  e.no = no;
  e.status = status;
  e.date = date;
  e.vendor = vendor;
  e.vendorInvoice = invoice;
  e.description = text;
  e.amount = amount;
  return e;
}

// Extends a cost entry with the second amount and the discount terms, so the shared fields are
// filled in one place by cost(). The discount days are left at 0.
PurchaseEntry purchase(const CostEntry& c, const char* amount2, const char* percent,
                       const char* discountDate) {
  PurchaseEntry e;
  // Assigns through the base class so that the whole cost part is copied at once, including the
  // period, before the purchase fields are added.
  static_cast<CostEntry&>(e) = c;
  e.amount2 = amount2;
  e.discountPercent = percent;
  e.discountDate = discountDate;
  return e;
}

// Writes the 39 entries in the order of their numbers, so entry n is at index n - 1.
// timeAdjustments() picks entries by index, so inserting, removing or moving a record here changes
// which entries it adjusts. The amounts also have to fit the totals given in the comments of
// jobs().
std::vector<std::string> entries() {
  std::vector<std::string> m;
  // 0001/0101: 487.50 + 150.00 + 212.40 billed; held, later, cost-only and next-period
  // entries stay or close without a line.
  TimeEntry t =
      time("0001", "0101", "100", 1, "B", "240304", "007", "Catalogue layout", "6.50", "487.50");
  // The 6.50 hours cost 30.00 each, against 75.00 each in the billed amount of 487.50.
  t.cost = "195.00";
  m.push_back(timeRecord(t));
  m.push_back(timeRecord(
      time("0001", "0101", "110", 2, "B", "240305", "012", "Client meeting", "2.00", "150.00")));
  m.push_back(timeRecord(
      time("0001", "0101", "100", 3, "H", "240306", "021", "Copy review", "1.00", "75.00")));
  // Dated one day after the bill-through date of 03-29-24, which is what makes this the later
  // entry of the job.
  m.push_back(timeRecord(
      time("0001", "0101", "100", 4, "B", "240330", "007", "Late retouching", "2.00", "150.00")));
  m.push_back(timeRecord(
      time("0001", "0101", "190", 5, "B", "240307", "021", "Studio set-up", "1.50", "90.00")));
  m.push_back(costRecord(
      cost("0001", "0101", "210", 6, "B", "240311", "0042", "A-1187", "Proof prints", "212.40")));
  CostEntry later =
      cost("0001", "0101", "210", 7, "B", "240320", "0042", "A-1199", "Paper stock", "95.00");
  // The date 03-20-24 lies within the bill-through date, so it is the period alone that puts this
  // entry into the next month.
  later.period = "2404";
  m.push_back(costRecord(later));
  // 0001/0102: 120.00 (group heading 200, billed as 210) + 225.00; 75.00 closed.
  m.push_back(costRecord(
      cost("0001", "0102", "200", 8, "B", "240312", "0042", "A-1190", "Typesetting", "120.00")));
  m.push_back(costRecord(cost("0001", "0102", "220", 9, "C", "240313", "0070", "PH-301",
                              "Photo shoot cancelled", "75.00")));
  m.push_back(timeRecord(
      time("0001", "0102", "100", 10, "B", "240314", "007", "Script writing", "3.00", "225.00")));
  // The entry itself has status "B", but its job 0103 has a blank state and is not billed, so the
  // entry stays open.
  m.push_back(timeRecord(
      time("0001", "0103", "100", 11, "B", "240315", "012", "Report planning", "4.00", "300.00")));
  // 0002/0201: 1000.00 taxed A (50.00) and C on A (1050.00 x 1% = 10.50) + 300.00.
  m.push_back(costRecord(cost("0002", "0201", "210", 12, "B", "240318", "0051", "PR-2231",
                              "Brochure printing", "1000.00")));
  m.push_back(timeRecord(time("0002", "0201", "100", 13, "B", "240318", "012",
                              "Brochure copy changes", "4.00", "300.00")));
  // 0003/0301: retainer 750.00; 0003/0302: 375.00.
  RetainerEntry r;
  // The fields are set one by one because retainers have no helper. The date stays blank, as this
  // entry type does not use it, and the default range 202401 to 202412 covers the billing month.
  r.client = "0003";
  r.job = "0301";
  r.category = "400";
  r.no = 14;
  r.description = "Monthly retainer fee";
  r.amount = "750.00";
  m.push_back(retainerRecord(r));
  m.push_back(timeRecord(
      time("0003", "0302", "100", 15, "B", "240321", "007", "Carton artwork", "5.00", "375.00")));
  // 0004/0401: 1800.00 + second amount 180.00 on the "U" line; 2% discount 36.00.
  m.push_back(purchaseRecord(purchase(
      cost("0004", "0401", "300", 16, "B", "240308", "0060", "M-5501", "Radio air time", "1800.00"),
      "180.00", "2.00", "240408")));
  // 0004/0402: 1000.00 + 100.00 in the second-amount column.
  m.push_back(purchaseRecord(purchase(cost("0004", "0402", "300", 17, "B", "240315", "0061",
                                           "M-7720", "Newspaper space", "1000.00"),
                                      "100.00", "", "")));
  // 0005/0501: 200.00 taxed B (4.00); the no-charge visit shows its hours only.
  m.push_back(costRecord(
      cost("0005", "0501", "210", 18, "B", "240319", "0042", "A-1201", "Sign panels", "200.00")));
  m.push_back(timeRecord(
      time("0005", "0501", "100", 19, "N", "240319", "021", "Courtesy visit", "1.50", "120.00")));
  // 0006: no-charge and zero entries closed; the other jobs are not billable.
  m.push_back(timeRecord(
      time("0006", "0601", "100", 20, "N", "240322", "012", "Window sketch", "1.00", "80.00")));
  // This one has the billable status "B" but an amount of 0.00, so it reaches the same end as the
  // no-charge entry before it by another way.
  m.push_back(timeRecord(
      time("0006", "0601", "110", 21, "B", "240322", "012", "Phone call", "0.50", "0.00")));
  m.push_back(timeRecord(
      time("0006", "0602", "100", 22, "B", "240323", "007", "Menu layout", "2.00", "150.00")));
  m.push_back(costRecord(
      cost("0006", "0603", "210", 23, "B", "240323", "0042", "A-1215", "Van livery", "500.00")));
  // 0007/0701: 500.00 applied to the 800.00 photography estimate billed in February on
  // invoice 00951; 200.00 billed.
  CostEntry est = cost("0007", "0701", "220", 24, "D", "240215", "", "", "", "800.00");
  // Must be set by hand, because cost() leaves March in the period and this estimate belongs to
  // February.
  est.period = "2402";
  // Adds what the February run would have left on the entry. The account is the default estimate
  // account of Control, and the two must stay the same for the applied amount to be taken from
  // where the estimate was credited.
  markBilledEstimate(est, "00951", "2402", "2300000");
  m.push_back(costRecord(est));
  // Status "A" together with the same client, job and category ties this actual to the estimate
  // above. After 500.00 of 800.00 is applied, 300.00 remains, and it is not written off because
  // the job is not on final billing.
  CostEntry actual = cost("0007", "0701", "220", 25, "A", "240325", "0070", "PH-310",
                          "Course photography", "500.00");
  m.push_back(costRecord(actual));
  m.push_back(timeRecord(
      time("0007", "0701", "100", 26, "B", "240325", "007", "Brochure layout", "2.00", "200.00")));
  // 0007/0702: a time estimate of 600.00 billed now.
  TimeEntry q = time("0007", "0702", "100", 27, "B", "240326", "021", "Signage design estimate",
                     "4.00", "600.00");
  // This mark is what makes the time entry an estimate; its status stays "B" because it is still
  // to be billed.
  q.quote = "Q";
  m.push_back(timeRecord(q));
  // 0007/0703 (final billing): 150.00 applied to the 400.00 event photo estimate of
  // February's invoice 00953, 250.00 written off; 100.00 billed.
  est = cost("0007", "0703", "220", 28, "D", "240210", "", "", "", "400.00");
  est.period = "2402";
  markBilledEstimate(est, "00953", "2402", "2300000");
  m.push_back(costRecord(est));
  m.push_back(costRecord(
      cost("0007", "0703", "220", 29, "A", "240327", "0070", "PH-322", "Event photos", "150.00")));
  m.push_back(timeRecord(
      time("0007", "0703", "100", 30, "B", "240327", "012", "Opening event", "1.00", "100.00")));
  // 0008/0801: the advance of 500.00 is due, so only it is billed.
  AdvanceEntry a;
  a.client = "0008";
  a.job = "0801";
  a.category = "900";
  a.no = 31;
  a.date = "240301";
  a.description = "Advance on launch";
  a.amount = "500.00";
  m.push_back(advanceRecord(a));
  m.push_back(timeRecord(
      time("0008", "0801", "100", 32, "B", "240320", "007", "Launch concepts", "3.00", "300.00")));
  // 0008/0802: 450.00 billed less February's advance of 300.00 = 150.00.
  a.job = "0802";
  // The same struct is edited in place, so client, category and applied amount carry over from the
  // first advance, and every field that differs has to be overwritten. The first record is already
  // built as text and does not change.
  a.no = 33;
  a.date = "240201";
  a.description = "Advance on campaign";
  a.amount = "300.00";
  // Marks the advance as invoiced earlier, so it is deducted from the job's 450.00 and not billed
  // again as the one on job 0801 is.
  a.billed = "Y";
  m.push_back(advanceRecord(a));
  m.push_back(timeRecord(time("0008", "0802", "100", 34, "B", "240321", "021", "Campaign strategy",
                              "4.50", "450.00")));
  // 0009/0901 (state "S"): the closed entry is listed "V", the other left.
  m.push_back(timeRecord(
      time("0009", "0901", "100", 35, "C", "240312", "012", "Leaflet draft", "2.00", "160.00")));
  m.push_back(timeRecord(
      time("0009", "0901", "100", 36, "B", "240313", "012", "Leaflet revisions", "1.00", "80.00")));
  // 0009/0902 (summary invoice): 270.00 + 130.00.
  m.push_back(timeRecord(time("0009", "0902", "100", 37, "B", "240314", "007", "Fair stand design",
                              "3.00", "270.00")));
  m.push_back(costRecord(cost("0009", "0902", "210", 38, "B", "240315", "0042", "A-1250",
                              "Stand printing", "130.00")));
  // 0010/1001: dated after the bill-through date.
  m.push_back(timeRecord(
      time("0010", "1001", "100", 39, "B", "240402", "007", "Evening poster", "2.00", "150.00")));
  return m;
}

// The lines come in two pairs, and each pair adds up to zero. The first pair carries its figures
// in the accrual and reversal fields with a blank amount: 150.00, equal to the unbilled entry 22
// of the same job, and a reversal of -40.00, with opposite signs on the income account. The second
// pair uses the amount field alone and belongs to no client or job.
std::vector<std::string> journal() {
  // Five bytes, the width of an invoice number such as 00951, put in the invoice field of the
  // accrual lines.
  const std::string accrual(5, '\xff');
  return {journalRecord({"1300000", "2403", "0006", "0602", accrual, "", "150.00", "-40.00"}),
          journalRecord({"4100000", "2403", "0006", "0602", accrual, "", "-150.00", "40.00"}),
          journalRecord({"1200000", "2403", "0000", "0000", "", "250.00", "", ""}),
          journalRecord({"3900000", "2403", "0000", "0000", "", "-250.00", "", ""})};
}

// Takes the records from entries() by index: 19 is entry 20 and 12 is entry 13. The index is not
// checked, so the master must hold at least twenty records in the order entries() gives them.
std::vector<std::string> timeAdjustments(const std::vector<std::string>& master) {
  // The window sketch taken away ("F") and the copy changes passed on as they are.
  return {timeAdjustmentRecord("F", master[19]), timeAdjustmentRecord("C", master[12])};
}

}  // namespace

// Puts the agency together from the functions above, each of which returns finished records for
// one file. The parts refer to each other by plain text keys, such as client and job numbers,
// categories, accounts and format names, and nothing here checks that they match.
Agency sampleAgency() {
  Agency a;
  a.files["CLIENT"] = clients();
  a.files["JOB"] = jobs();
  a.files["BILLCAT"] = categories();
  a.files["PBTAX"] = taxes();
  a.files["GLACCTNN"] = accounts();
  // These three are the employee numbers used by the time entries.
  a.files["EMPLOYEE"] = {employeeRecord("007", "Ann Archer"), employeeRecord("012", "Ben Cole"),
                         employeeRecord("021", "Cara Diaz")};
  a.files["PBMASTER"] = entries();
  a.files["PBGLJRL"] = journal();
  // Reads the master just stored, so it has to come after that assignment.
  a.files["PBTIMADJ"] = timeAdjustments(a.files["PBMASTER"]);
  Control c;
  // Lies above the highest entry number in the master, 39; the default of 1 would fall among the
  // numbers in use.
  c.entryCounter = 100;
  a.control = controlRecord(c);
  // Three sections of one category range each. The entries of job 0101 are in 100, 110, 190 and
  // 210, so they fall into the first two.
  a.formats["BYDATE"] = invoiceFormatFile({"D", false, {{{100, 199}}, {{200, 299}}, {{300, 399}}}});
  // The flag turns on the second-amount column. Job 0402 therefore shows its 100.00 beside the
  // 1000.00, while job 0401 of the same client has no format and gets a separate line.
  a.formats["SECOND"] = invoiceFormatFile({"N", true, {{{100, 399}}}});
  std::string broken = invoiceFormatFile({"A", false, {}});
  // Drops the last byte, so the file that job 0201 names is one byte shorter than a complete
  // format.
  a.formats["$BROKEN"] = broken.substr(0, broken.size() - 1);
  return a;
}

}  // namespace koral::agency
