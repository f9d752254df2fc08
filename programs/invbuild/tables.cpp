// The tax-rate table from PBTAX and the category-group table from BILLCAT.
#include "common/numbers.h"
#include "programs/invbuild/invbuild.h"

namespace koral::invbuild {

namespace {

void readTaxRates(Build& b) {
  KeyedFileRoutine& t = b.files->pbtax;
  int n = 0;
  for (int s = t.op(opGetFirst); s == 0 && n < kJurisdictions; s = t.op(opGetNext))
    b.tables.taxRate[static_cast<size_t>(n++)] = t.num(rec::pbtax::taxRate) / 100;
}

// A heading's code maps to the code of the first ordinary category after it.
void readCategoryGroups(Build& b) {
  KeyedFileRoutine& c = b.files->billcat;
  std::vector<int> open;
  for (int s = c.op(opGetFirst); s == 0; s = c.op(opGetNext)) {
    std::string code = c.get(rec::billcat::categoryCode);
    if (c.get(rec::billcat::categoryName).rfind('*', 0) == 0) {
      open.push_back(static_cast<int>(val(code)));
      continue;
    }
    for (int heading : open) b.tables.groupFirst[heading] = code;
    open.clear();
  }
  for (int heading : open) b.tables.groupFirst[heading] = "";
}

}  // namespace

void readTables(Build& b) {
  readTaxRates(b);
  readCategoryGroups(b);
}

}  // namespace koral::invbuild
