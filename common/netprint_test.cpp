// Network print set-up: printer fields of the run options, the request and reply
// buffers, and the print-job options the set-up leaves for the printer.
#include "common/netprint.h"

#include <gtest/gtest.h>

#include "runtime/printer_device.h"

namespace koral {
namespace {

// Printer fields from position k: printer, copies (3), 15 other characters, banner,
// form (3).
std::string fieldsText(char printer, const char* copies, char banner, const char* form) {
  // The 15 blanks put the banner at k + 19: one printer character, three for copies, then the
  // filler. Copies and form must be three characters each, or what follows them shifts.
  return std::string(1, printer) + copies + std::string(15, ' ') + std::string(1, banner) + form;
}

TEST(NetPrint, PrinterFieldsOfTheRunOptions) {
  // Six characters in front put the fields at position 7 for "M" and "E" runs. With "m" the fields
  // are read from position 1, so the printer is 'm' itself and copies are characters 2 to 4, "9
  // ", which give 9.
  struct Case {
    const char* label;
    std::string runOptions;
    char printer;
    int copies;
    bool banner;
    int form;
  } cases[] = {
      {"month-end run", "MYYYYY" + fieldsText('2', "  3", 'Y', " 12"), '2', 3, true, 12},
      {"E run", "EYYYYY" + fieldsText('0', "001", 'N', "  0"), '0', 1, false, 0},
      {"other runs from 1", fieldsText('7', " 10", 'Y', "  5"), '7', 10, true, 5},
      {"lower-case m is not a month-end run", "m" + fieldsText('9', "  1", ' ', "   "), 'm', 9,
       false, 0},
      {"short options", "M", ' ', 0, false, 0},
      {"copies beyond a byte", fieldsText('1', "999", ' ', "-5 "), '1', 255, false, 0},
  };
  for (const Case& c : cases) {
    NetworkPrinterFields f = networkPrinterFields(c.runOptions);
    EXPECT_EQ(f.printer, c.printer) << c.label;
    EXPECT_EQ(f.copies, c.copies) << c.label;
    EXPECT_EQ(f.banner, c.banner) << c.label;
    EXPECT_EQ(f.form, c.form) << c.label;
  }
}

TEST(NetPrint, RequestAndReplyBytes) {
  PrintServiceRequest withBanner = printServiceRequest({'3', 2, true, 7});
  // Bytes not listed are zero and the comparison covers the whole array, so this also checks that
  // nothing follows the banner text. Printer '3' becomes the number 3.
  PrintServiceRequest expected{21, 0, 2, 232, 8, 3, 2, 7, 0, 'K', 'O', 'R', 'A', 'L'};
  EXPECT_EQ(withBanner, expected);
  PrintServiceRequest plain = printServiceRequest({'0', 1, false, 0});
  // Without a banner the flag byte is 104 and the text area stays empty.
  PrintServiceRequest expectedPlain{21, 0, 2, 104, 8, 0, 1, 0, 0};
  EXPECT_EQ(plain, expectedPlain);
  PrintServiceReply reply{16};
  EXPECT_EQ(printServiceReply(), reply);
}

TEST(NetPrint, SetUpHandsCopiesFormAndBannerToThePrintJob) {
  // The print-job options are shared by the whole process, so the test clears them first and again
  // at the end.
  rt::setPrintJobOptions({});
  networkPrintSetup(1, "MNNNNN" + fieldsText('1', "  4", 'Y', "  9"));
  rt::PrintJobOptions o = rt::printJobOptions();
  EXPECT_TRUE(o.set);
  EXPECT_EQ(o.copies, 4);
  EXPECT_EQ(o.form, 9);
  EXPECT_TRUE(o.banner);
  rt::setPrintJobOptions({});
}

TEST(NetPrint, LocalPrinterEndsTheCaptureAndStartsNone) {
  // Starts with options in place, so the check can tell dropped options from options that were not
  // there.
  rt::setPrintJobOptions({true, 2, 1, false});
  // 'A' is no digit, so the set-up stops after ending the capture. The copies, banner and form in
  // the text are valid but must not be handed on.
  networkPrintSetup(1, fieldsText('A', "  2", 'Y', "  1"));
  EXPECT_FALSE(rt::printJobOptions().set);
}

// Outside mode 1 the set-up returns before it ends the capture, so the earlier options stay:
// copies remain 2 and do not become the 5 of the run options.
TEST(NetPrint, NothingOutsideNetworkMode) {
  rt::setPrintJobOptions({true, 2, 1, false});
  networkPrintSetup(0, fieldsText('1', "  5", 'Y', "  3"));
  rt::PrintJobOptions o = rt::printJobOptions();
  EXPECT_TRUE(o.set);
  EXPECT_EQ(o.copies, 2);
  rt::setPrintJobOptions({});
}

}  // namespace
}  // namespace koral
