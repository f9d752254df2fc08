// The report printer's routines: headings, pages, body lines and the keyboard check.
#include "common/reportprinter.h"

#include <algorithm>

#include "common/fileservices.h"
#include "runtime/channels.h"
#include "runtime/clock.h"
#include "runtime/runtime_error.h"

namespace koral {
namespace {

// The two leading blanks make the name of month m start at index 3 * m - 1: 2 for January, 35 for
// December.
constexpr char kMonthNames[] = "  JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
constexpr char kHeadingPicture[] = "\\     \\  \\   \\";
const rt::Key kEsc = "\x1b";
// The length is given because the key starts with a NUL, which would end a plain C string at once.
const rt::Key kF10 = std::string("\0D", 2);

// MID$(line, position) = text: overwrites from `position` (from 1), never lengthens.
void overwrite(std::string& line, int position, std::string_view text) {
  if (position < 1 || static_cast<size_t>(position) > line.size()) return;
  size_t at = static_cast<size_t>(position - 1);
  // Text running past the end is cut: at position 9 of a 10-character line, two characters are
  // written.
  size_t n = std::min(text.size(), line.size() - at);
  line.replace(at, n, text.substr(0, n));
}

// A negative count gives an empty string instead of wrapping to a huge size.
std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string trimmedCompany(std::string_view companyText) {
  std::string company(companyText);
  // NULs count as blanks, so a name padded with them is trimmed and centred by its visible length.
  std::replace(company.begin(), company.end(), '\0', ' ');
  size_t first = company.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return company.substr(first, company.find_last_not_of(' ') - first + 1);
}

ReportKeyboard& keyboardOf(Report& r) { return r.keyboard ? *r.keyboard : consoleReportKeyboard(); }

void printLine(Report& r, std::string_view text) { r.output->printLine(text); }

// The page break of a body line, then the line itself. linesUsed and printedCount move
// only once the line is out, so that a failed print can be repeated as it stands.
void putBodyLine(Report& r, std::string_view line) {
  if (r.stopPrinting) return;
  // A report that never called startPage gets its first page here, with its first body line.
  if (r.pageNumber == 0) {
    startPage(r);
  } else if (r.linesUsed + r.lineSpacing > r.pageLength) {
    endPage(r);
    startPage(r);
  }
  printLine(r, line);
  r.linesUsed += r.lineSpacing;
  ++r.printedCount;
}

}  // namespace

HeadingLines makeHeading(std::string_view title, int margin, std::string_view moduleCode,
                         std::string_view companyText, int width) {
  HeadingLines h;
  // The parts add up to width: margin - 1 blanks, 14 for the date and time fields, width - margin
  // - 22 blanks and 9 for the page field.
  h.headLine1 = blanks(margin - 1) + kHeadingPicture + blanks(width - margin - 22) + "Page ####";
  int length = static_cast<int>(title.size());
  int position = (width - length) / 2 + 1;
  // The title is left out unless two blanks remain on each side. Date and time end at margin + 13,
  // so it may start at margin + 16. With width 80 and margin 1, a title of 48 starts at 17 and
  // fits; one of 49 would start at 16 and does not.
  if (length + position <= width - 10 && margin + 16 <= position)
    overwrite(h.headLine1, position, title);

  h.headLine2 = blanks(width);
  overwrite(h.headLine2, margin, moduleCode.substr(0, 2));
  std::string company = trimmedCompany(companyText);
  length = static_cast<int>(company.size());
  position = (width - length) / 2 + 1;
  // The company must leave two blanks after the two-character module code and keep the last column
  // free.
  if (length + position < width && margin + 3 < position) overwrite(h.headLine2, position, company);
  return h;
}

void setReportDateTime(Report& r) {
  std::string date = rt::dateText();  // mm-dd-yyyy
  int month = (date[0] - '0') * 10 + (date[1] - '0');
  // The date 01-05-2024 becomes "05JAN24 ", day first and with the year cut to two digits.
  r.reportDate = date.substr(3, 2) + std::string(kMonthNames).substr(3 * month - 1, 3) +
                 date.substr(8, 2) + " ";
  r.reportTime = rt::timeText().substr(0, 5);
}

void openReport(Report& r, const CommonBlock& block, const std::string& companyCode,
                bool toReportFile) {
  // Checked before a channel is taken, so a refused code leaves nothing to release.
  if (toReportFile && !isPlainFileName("REPORT." + companyCode))
    throw rt::RuntimeError{64, "company code \"" + companyCode + "\" in a file name"};
  int channel = 1, status = 0;
  rt::allocateChannel(channel, status);
  if (status != 0) throw rt::RuntimeError{246, "no free file channel for the report"};
  try {
    if (toReportFile) {
      r.reportTarget = block.dataPath + "REPORT." + companyCode;
      r.output = rt::PrinterDevice::openReportFile(r.reportTarget);
    } else {
      r.reportTarget = "LPT1:";
      r.output = rt::PrinterDevice::openPrinter(block.dataPath);
    }
  } catch (...) {
    // reportChannel is not set yet, so endReport could not release this channel after a failed
    // open.
    rt::releaseChannel(channel);
    throw;
  }
  r.reportChannel = channel;
  r.output->setWidth(154);
  r.pageStart = block.printerCompressed;
  r.printerFormFeed = block.printerFormFeed;
  r.printerNormal = block.printerNormal;
  r.printingMessage = kPrintingMessage;
  r.continueMessage = kContinueMessage;
  r.terminatedMessage = kTerminatedMessage;
  r.noRecordsMessage = kNoRecordsMessage;
  // A date the caller has set is kept, and the time with it.
  if (r.reportDate.empty()) setReportDateTime(r);
  keyboardOf(r).showStatusMessage(r.printingMessage);
}

void startPage(Report& r) {
  // The form feed comes before each page but the first, so a report does not start with an empty
  // sheet.
  if (r.pageNumber > 0) printLine(r, r.printerFormFeed);
  printLine(r, r.pageStart);
  ++r.pageNumber;
  printLine(r, formatPicture(r.headLine1, {r.reportDate, r.reportTime, r.pageNumber}));
  printLine(r, r.headLine2);
  for (int i = 0; i < 3; ++i) printLine(r, "");
  for (const std::string& heading : r.parts.columnHeadings) printLine(r, heading);
  // The fixed 6 are the control line, the two heading lines and the three empty lines. The form
  // feed is not counted.
  r.linesUsed = 6 + static_cast<int>(r.parts.columnHeadings.size());
}

void bodyLine(Report& r, std::string_view picture, const std::vector<PictureValue>& values) {
  if (r.stopPrinting) return;
  putBodyLine(r, formatPicture(picture, values));
}

void bodyText(Report& r, std::string_view line) { putBodyLine(r, line); }

void endPage(Report& r) {
  // A terminated report ends with its message alone, without filling the page or printing the
  // footnote.
  if (r.terminatedByOperator) {
    printLine(r, r.terminatedMessage.empty() ? kTerminatedMessage : r.terminatedMessage);
    return;
  }
  // printedCount runs over the whole report, so this line appears only when no page has had a body
  // line.
  if (r.printedCount == 0) {
    printLine(r, r.parts.noRecordsLine);
    return;
  }
  // Blank lines fill the page up to pageLength, so the footnote lands at the same height on a
  // short last page as on a full one.
  for (int i = r.linesUsed; i <= r.pageLength - 1; ++i) printLine(r, " ");
  for (const std::string& line : r.parts.footnote) printLine(r, line);
}

void endReport(Report& r) {
  // The destructor releases the channel even when one of the prints below throws. Setting it to 0
  // keeps a second endReport from releasing it again.
  struct ChannelRelease {
    Report& r;
    ~ChannelRelease() {
      if (r.reportChannel > 0) rt::releaseChannel(r.reportChannel);
      r.reportChannel = 0;
    }
  } release{r};
  endPage(r);
  // Written without a line end, so the form feed follows on the same line.
  r.output->print(r.printerNormal);
  printLine(r, r.printerFormFeed);
  r.output->close();
}

void checkKeyboard(Report& r) {
  ReportKeyboard& keys = keyboardOf(r);
  rt::Key key = keys.inkey();
  // What was printed so far is out before the operator decides.
  if ((key == kEsc || key == kF10) && r.output) r.output->flush();
  if (key == kEsc) {
    r.terminatedByOperator = true;
    r.stopPrinting = true;
  } else if (key == kF10) {
    keys.showStatusMessage(r.continueMessage);
    keys.flushKeys();
    // Esc does not terminate while printing is suspended; the operator must first resume with F10.
    while (keys.waitKey() != kF10) {
    }
    keys.showStatusMessage(r.printingMessage);
    keys.flushKeys();
  }
}

}  // namespace koral
