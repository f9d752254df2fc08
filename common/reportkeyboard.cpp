// The report printer's keys and status lines on the program's console.
#include "common/reportprinter.h"
#include "common/screen.h"

namespace koral {
namespace {

class ConsoleReportKeyboard : public ReportKeyboard {
 public:
  rt::Key inkey() override { return rt::Console::get().inkey(); }
  rt::Key waitKey() override { return koral::waitKey(); }
  void flushKeys() override { koral::flushKeys(); }
  void showStatusMessage(const std::string& text) override { koral::showStatusMessage(text); }
};

}  // namespace

ReportKeyboard& consoleReportKeyboard() {
  static ConsoleReportKeyboard keyboard;
  return keyboard;
}

}  // namespace koral
