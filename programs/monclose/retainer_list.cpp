// Writing the retainer list into the exception file.
#include "programs/monclose/retainer_list.h"

#include "common/picture.h"
#include "common/program.h"
#include "common/reportprinter.h"
#include "runtime/channels.h"

namespace koral::monclose {

namespace {

// Builds the list lazily: the first add opens the file and prints a heading, later ones add detail
// lines and start pages as needed, and finish writes the end line. With no retainer added, the
// file is never touched. The caller must call finish after the last add, since only that writes
// the end line and releases the channel.
constexpr const char* kTitle = "RETAINERS NOT BILLED LIST";
constexpr int kWidth = 80;
constexpr int kMargin = 1;

}  // namespace

std::string retainerDetailLine(const RetainerLine& l) {
  // The last field spans 50 columns, two backslashes and the 48 blanks between them, matching the
  // dashes of the heading.
  return formatPicture(" \\  \\ \\  \\ \\ \\  \\   \\   \\" + std::string(48, ' ') + "\\",
                       {l.clientNo, l.jobNo, l.categoryCode, l.entryNo, l.description});
}

RetainerList::RetainerList(std::string path, std::string periodText, std::string moduleCode,
                           std::string company)
    : path_(std::move(path)),
      periodText_(std::move(periodText)),
      moduleCode_(std::move(moduleCode)),
      company_(std::move(company)) {}

void RetainerList::open() {
  int status = 0;
  rt::allocateChannel(channel_, status);
  if (status != 0) raiseError(246);
  // Append mode keeps what the file already holds, and binary mode leaves the written CR LF
  // unchanged.
  out_.open(path_, std::ios::binary | std::ios::app);
  if (!out_) raiseError(75, "cannot open " + path_);
  pageNumber_ = 0;
  Report clock;
  setReportDateTime(clock);
  date_ = clock.reportDate;
  time_ = clock.reportTime;
  HeadingLines heading = makeHeading(kTitle, kMargin, moduleCode_.substr(0, 2), company_, kWidth);
  headLine1_ = heading.headLine1;
  headLine2_ = heading.headLine2;
}

void RetainerList::write(const std::string& line) {
  out_ << line << "\r\n";
  if (!out_) raiseError(61, "cannot write " + path_);
}

void RetainerList::startPage() {
  ++pageNumber_;
  write(formatPicture(headLine1_, {date_.substr(0, 7), time_, pageNumber_}));
  write(headLine2_);
  write(formatPicture("  PB                               For \\     \\", {periodText_}));
  write("");
  write(" Clnt Job  Cat. Ser. #  Description");
  write(" ---- ---- ---  ------  --------------------------------------------------");
  // Counting from 7 up to 61 leaves room for 54 detail lines; the 55th starts a new page.
  linesUsed_ = 7;
}

void RetainerList::add(const RetainerLine& line) {
  if (listed_ == 0) {
    open();
    startPage();
  } else if (linesUsed_ + 1 > kPageLength) {
    startPage();
  }
  write(retainerDetailLine(line));
  ++linesUsed_;
  ++listed_;
}

void RetainerList::finish() {
  if (listed_ == 0) return;
  write("$$END " + periodText_);
  out_.close();
  // Buffered text may reach the disk only at the close, so a full disk can first show here.
  if (!out_) raiseError(61, "cannot write " + path_);
  rt::releaseChannel(channel_);
  channel_ = 0;
}

}  // namespace koral::monclose
