// The options form on the screen: defaults from the clock and the control record,
// field editing, the notice of what the run acts on, F1 help, checks on Enter, and the
// chain on.
#include "siblings/vorropts/vorropts.h"

#include <cstdio>

#include "common/fileservices.h"
#include "common/keyedfile.h"
#include "common/screen.h"
#include "records/control.h"
#include "runtime/clock.h"
#include "siblings/runhelp/run_help.h"
#include "siblings/vorropts/options_form.h"

namespace koral::vorropts {

namespace {

constexpr int kFirstRow = 6, kValueColumn = 58, kNoticeRow = 22, kHelpRow = 23;
constexpr const char* kEndOfMonthTitle = "Production Billing End of Month";
const rt::Key kUp{'\0', 72}, kDown{'\0', 80}, kEnter = "\r", kEsc = "\x1b", kTab = "\t",
                                              kBackspace = "\b";

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

struct ControlPeriod {
  std::string mmyy;  // the clock's month when the control record has no period
  std::string text;  // mm-yyyy; empty when the control record has no period
};

ControlPeriod currentPeriod(const rt::ClockTime& now) {
  ControlPeriod period{twoDigits(now.month) + twoDigits(now.year), ""};
  KeyedFileRoutine control{"PBCONTRL", rec::control::layout, Guard::kPbControl};
  if (control.op(opOpen) != 0) return period;
  if (control.op(opGetFirst) == 0) {
    std::string month = control.get(rec::control::periodMonth);
    std::string year = control.get(rec::control::periodYear);
    std::string candidate = month + year.substr(2, 2);
    int m = static_cast<int>(control.num(rec::control::periodMonth));
    if (candidate.find(' ') == std::string::npos && m >= 1 && m <= 12) period.mmyy = candidate;
    if ((month + year).find(' ') == std::string::npos) period.text = month + "-" + year;
  }
  control.op(opClose);
  return period;
}

// Only the month-end's own entry, after its checklist and checks, may close the month;
// every other way to the month-end form gets the mid-month reports.
Defaults defaultsFor(const Program& p) {
  rt::ClockTime now = rt::now();
  Defaults d;
  d.today = twoDigits(now.month) + twoDigits(now.day) + twoDigits(now.year);
  ControlPeriod period = currentPeriod(now);
  d.period = period.mmyy;
  d.periodText = period.text;
  d.midMonth = p.cb.runTitle != kEndOfMonthTitle;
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

void drawLine(int row, const std::string& text) {
  rt::Console& con = rt::Console::get();
  con.color(screenContext().textFg, screenContext().textBg);
  std::string shown = text;
  shown.resize(78, ' ');
  con.locate(row, 2);
  con.print(shown);
}

struct Form {
  FormKind kind;
  std::vector<FormField> fields;
  Defaults defaults;
  const runhelp::HelpPage& help;
};

void drawForm(const Form& form, int current) {
  drawTitleScreen();
  for (size_t i = 0; i < form.fields.size(); ++i)
    drawField(form.fields[i], static_cast<int>(i), static_cast<int>(i) == current);
  drawLine(kNoticeRow, formNotice(form.kind, form.fields, form.defaults));
  drawLine(kHelpRow, form.fields[static_cast<size_t>(current)].help);
  showStatusMessage("Tab or arrows: next field   Enter: accept   F1: help   Esc: menu");
}

// The next field the cursor can stop at, going by step (1 or -1) from current.
int nextEditable(const std::vector<FormField>& fields, int current, int step) {
  int count = static_cast<int>(fields.size()), next = current;
  do next = (next + step + count) % count;
  while (fields[static_cast<size_t>(next)].fixed && next != current);
  return next;
}

// Edits the form until Enter with every field valid (true) or Esc (false).
bool editForm(Form& form) {
  std::vector<FormField>& fields = form.fields;
  int current = fields.front().fixed ? nextEditable(fields, 0, 1) : 0;
  bool fresh = true;  // the first character typed replaces the value
  drawForm(form, current);
  for (;;) {
    rt::Key key = waitKey();
    FormField& f = fields[static_cast<size_t>(current)];
    int next = current;
    if (key == kEsc) return false;
    if (key == runhelp::kF1) {
      runhelp::showHelp(form.help);
      continue;
    }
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
      next = nextEditable(fields, current, 1);
    else if (key == kUp)
      next = nextEditable(fields, current, -1);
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
      drawLine(kHelpRow, fields[static_cast<size_t>(current)].help);
    }
    drawField(fields[static_cast<size_t>(current)], current, true);
    drawLine(kNoticeRow, formNotice(form.kind, fields, form.defaults));
  }
}

// The help of the run whose form this is: the retainer list when the month-end sends
// unbilled retainers to print, else the run the menu started.
const runhelp::HelpPage& helpOf(const Program& p, const std::string& target) {
  if (target == "MONISSUE" && p.cb.runTitle == kEndOfMonthTitle) return runhelp::retainerListHelp();
  return runhelp::helpFor(p.cb.runTitle);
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
    Defaults defaults = defaultsFor(p);
    Form form{kind, makeForm(kind, defaults), defaults, helpOf(p, target)};
    if (!editForm(form)) backToMenu(p);
    p.cb.runOptions = runOptionsFrom(kind, form.fields);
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
