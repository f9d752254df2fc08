// The options form on the screen: defaults from the clock and the control record,
// field editing, checks on Enter, and the chain on.
#include "siblings/vorropts/vorropts.h"

#include <cstdio>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "common/screen.h"
#include "records/control.h"
#include "runtime/clock.h"
#include "siblings/vorropts/options_form.h"

namespace koral::vorropts {

namespace {

constexpr int kFirstRow = 6, kValueColumn = 58, kHelpRow = 22;
const rt::Key kUp{'\0', 72}, kDown{'\0', 80}, kEnter = "\r", kEsc = "\x1b", kTab = "\t",
                                              kBackspace = "\b";

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

// The control record's current period as mmyy; the clock's month when there is none.
std::string currentPeriod(const rt::ClockTime& now) {
  std::string fallback = twoDigits(now.month) + twoDigits(now.year);
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  if (control.op(opOpen) != 0) return fallback;
  std::string period = fallback;
  if (control.op(opGetFirst) == 0) {
    std::string month = control.get(rec::control::periodMonth);
    std::string year = control.get(rec::control::periodYear);
    std::string candidate = month + year.substr(2, 2);
    int m = static_cast<int>(control.num(rec::control::periodMonth));
    if (candidate.find(' ') == std::string::npos && m >= 1 && m <= 12) period = candidate;
  }
  control.op(opClose);
  return period;
}

Defaults defaultsFor(const Program& p) {
  rt::ClockTime now = rt::now();
  Defaults d;
  d.today = twoDigits(now.month) + twoDigits(now.day) + twoDigits(now.year);
  d.period = currentPeriod(now);
  d.midMonth = p.cb.runTitle == "Production Billing Mid-month Reports";
  return d;
}

void drawField(const FormField& f, int index, bool current) {
  rt::Console& con = rt::Console::get();
  const ScreenContext& sc = screenContext();
  int row = kFirstRow + 2 * index;
  con.color(sc.textFg, sc.textBg);
  con.locate(row, 3);
  con.print(f.label);
  if (current) con.color(sc.barFg, sc.barBg);
  con.locate(row, kValueColumn);
  std::string shown = f.value;
  shown.resize(static_cast<size_t>(f.width), ' ');
  con.print(shown);
}

void drawHelp(const FormField& f) {
  rt::Console& con = rt::Console::get();
  con.color(screenContext().textFg, screenContext().textBg);
  std::string text = f.help;
  text.resize(78, ' ');
  con.locate(kHelpRow, 2);
  con.print(text);
}

void drawForm(const std::vector<FormField>& fields, int current) {
  drawTitleScreen();
  for (size_t i = 0; i < fields.size(); ++i)
    drawField(fields[i], static_cast<int>(i), static_cast<int>(i) == current);
  drawHelp(fields[static_cast<size_t>(current)]);
  showStatusMessage("Tab or arrows: next field   Enter: accept the options   Esc: menu");
}

// Edits the form until Enter with every field valid (true) or Esc (false).
bool editForm(std::vector<FormField>& fields) {
  int current = 0, count = static_cast<int>(fields.size());
  bool fresh = true;  // the first character typed replaces the value
  drawForm(fields, current);
  for (;;) {
    rt::Key key = waitKey();
    FormField& f = fields[static_cast<size_t>(current)];
    int next = current;
    if (key == kEsc) return false;
    if (key == kEnter) {
      std::string reason;
      int bad = firstInvalid(fields, reason);
      if (bad < 0) return true;
      rt::Console::get().beep();
      next = bad;
      drawField(fields[static_cast<size_t>(current)], current, false);
      current = next;
      drawField(fields[static_cast<size_t>(current)], current, true);
      showStatusMessage(reason + "   Esc: menu");
      fresh = true;
      continue;
    }
    if (key == kTab || key == kDown)
      next = (current + 1) % count;
    else if (key == kUp)
      next = (current + count - 1) % count;
    else if (key == kBackspace) {
      if (!f.value.empty()) f.value.pop_back();
      fresh = false;
    } else if (key.size() == 1 && key[0] >= ' ' && key[0] <= '~') {
      if (fresh) f.value.clear();
      fresh = false;
      if (static_cast<int>(f.value.size()) < f.width) {
        std::string c = key;
        upperInPlace(c);
        f.value += c;
      } else {
        rt::Console::get().beep();
      }
    } else {
      rt::Console::get().beep();
    }
    if (next != current) {
      drawField(f, current, false);
      current = next;
      fresh = true;
      drawHelp(fields[static_cast<size_t>(current)]);
    }
    drawField(fields[static_cast<size_t>(current)], current, true);
  }
}

[[noreturn]] void backToMenu(Program& p) {
  p.cb.runOptions.clear();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

std::string targetOf(const Program& p) {
  return p.cb.nextProgram.empty() ? p.cb.runProgram : p.cb.nextProgram;
}

}  // namespace

bool startsRun(const Program& p) {
  FormKind kind = formFor(targetOf(p));
  return kind == FormKind::kBilling || kind == FormKind::kMonthEnd;
}

void run(Program& p) {
  std::string target = targetOf(p);
  if (target.empty() || target == "VORROPTS") backToMenu(p);
  FormKind kind = formFor(target);
  if (kind != FormKind::kNone) {
    std::vector<FormField> fields = makeForm(kind, defaultsFor(p));
    if (!editForm(fields)) backToMenu(p);
    p.cb.runOptions = runOptionsFrom(kind, fields);
  }
  p.cb.nextProgram = target;
  chainTo(target);
}

void abortToMenu(Program& p) {
  if (p.abortCount > 1) cannotRecover();
  p.cb.nextProgram = p.cb.menuProgram;
  chainTo(p.cb.menuProgram);
}

}  // namespace koral::vorropts
