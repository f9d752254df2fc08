// The report printer every report shares: output to the printer or the report file,
// the two heading lines, pages with their headings, body lines, page and report ends,
// and the operator's suspend (F10) and terminate (Esc) keys while a report prints.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/commonblock.h"
#include "common/picture.h"
#include "runtime/console.h"
#include "runtime/printer_device.h"

namespace koral {

inline constexpr char kPrintingMessage[] =
    "Press <F10> to suspend printing.  Press <Esc> to terminate printing.";
inline constexpr char kContinueMessage[] = "Press <F10> to continue printing.";
inline constexpr char kTerminatedMessage[] = "*****  PRINTING TERMINATED BY THE OPERATOR *****";
inline constexpr char kNoRecordsMessage[] = "***** THERE ARE NO RECORDS TO PRINT *****";

// Keys and status lines as the report printer uses them (the console's by default).
class ReportKeyboard {
 public:
  virtual rt::Key inkey() = 0;
  virtual rt::Key waitKey() = 0;
  virtual void flushKeys() = 0;
  virtual void showStatusMessage(const std::string& text) = 0;
  virtual ~ReportKeyboard() = default;
};
ReportKeyboard& consoleReportKeyboard();

// What each report gives: column headings (printed after the three empty lines), the
// line for a report without body lines, and the footnote closing each full page.
struct ReportParts {
  std::vector<std::string> columnHeadings;
  std::string noRecordsLine = kNoRecordsMessage;
  std::vector<std::string> footnote;
};

struct Report {
  int reportChannel = 0;
  std::string reportTarget;
  int pageNumber = 0;
  int linesUsed = 0;
  int lineSpacing = 1;
  int pageLength = 60;
  std::string headLine1, headLine2;
  std::string reportDate, reportTime;
  std::string pageStart;
  int printedCount = 0;
  bool stopPrinting = false;
  bool terminatedByOperator = false;
  std::string printingMessage, continueMessage, terminatedMessage, noRecordsMessage;
  std::string printerFormFeed, printerNormal;

  ReportParts parts;
  std::unique_ptr<rt::PrinterDevice> output;
  ReportKeyboard* keyboard = nullptr;  // null: the console
};

struct HeadingLines {
  std::string headLine1, headLine2;
};
HeadingLines makeHeading(std::string_view title, int margin, std::string_view moduleCode,
                         std::string_view companyText, int width);

// reportDate ("ddMMMyy ") and reportTime ("hh:mm") from the clock.
void setReportDateTime(Report& report);

// Opens the report file dataPath + "REPORT." + companyCode when toReportFile, else the
// printer "LPT1:", on a free channel (error 246 when none), width 154. Takes the printer
// control texts from the block and shows the printing message.
void openReport(Report& report, const CommonBlock& block, const std::string& companyCode,
                bool toReportFile);
void startPage(Report& report);
void bodyLine(Report& report, std::string_view picture, const std::vector<PictureValue>& values);
// A body line already formatted.
void bodyText(Report& report, std::string_view line);
void endPage(Report& report);
void endReport(Report& report);
void checkKeyboard(Report& report);

}  // namespace koral
