// The billing screen: the prepare banner, the selection and the client and job being
// billed on row 16.
#include "programs/invbuild/invbuild.h"
#include "runtime/console.h"
#include "runtime/rtm.h"

namespace koral::invbuild {

namespace {

const std::string kClientText = "Working on Client  ";
const std::string kJobText = " Job  ";
constexpr int kClientColumn = 22;
// The 19 is the length of kClientText and the 5 is the room for the client number, which gives
// column 46. A change to the text needs the same change here.
constexpr int kJobColumn = kClientColumn + 19 + 5;

}  // namespace

void showPrepareScreen(Build& b) {
  rt::Console& con = rt::Console::get();
  rt::messageLine(12, "****Prepare files for billing****");
  rt::messageLine(14, "Billing " + b.run.selectionText);
  con.locate(16, kClientColumn);
  con.print(kClientText);
  con.locate(16, kJobColumn);
  con.print(kJobText);
}

// Writes only the two numbers, at columns 41 and 52, so showPrepareScreen must have printed the
// labels first.
void showJobOnScreen(Build& b, const std::string& clientNo, const std::string& jobNo) {
  rt::Console& con = rt::Console::get();
  int fg = con.foreground(), bg = con.background();
  con.locate(16, kClientColumn + static_cast<int>(kClientText.size()));
  con.print(clientNo);
  // Only the job number gets the changed foreground; the saved colours are put back afterwards for
  // later output.
  con.color(fg + 16, bg);
  con.locate(16, kJobColumn + static_cast<int>(kJobText.size()));
  con.print(jobNo);
  con.color(fg, bg);
  (void)b;
}

}  // namespace koral::invbuild
