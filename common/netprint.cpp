// Network print set-up over the print-job options of the printer device.
#include "common/netprint.h"

#include <algorithm>

#include "common/numbers.h"
#include "runtime/printer_device.h"

namespace koral {
namespace {

// Turns the printer fields of the run options into the print-job options for a report. The data
// goes through a request buffer: networkPrinterFields cuts the text, printServiceRequest codes it
// as bytes, and printServices decodes copies, form and banner from those bytes. networkPrintSetup
// runs these in order and first clears the options an earlier report left.
constexpr uint8_t kBannerFlags = 232;
// Differs from the banner value by exactly the banner bit: 232 - 128 = 104.
constexpr uint8_t kPlainFlags = 104;
constexpr uint8_t kBannerBit = 128;

// Characters from..to (from 1) of the text; missing characters are left out.
std::string part(const std::string& text, size_t from, size_t to) {
  // substr throws when the start lies beyond the end, so short options are caught here. An end
  // beyond the text is simply cut.
  if (from > text.size()) return {};
  return text.substr(from - 1, to - from + 1);
}

// A byte of the request: VAL of the field, kept within 0 to 255.
int byteValue(const std::string& field) {
  // Limited before the cast, so "999" gives 255 and "-5" gives 0 instead of wrapping round in a
  // byte.
  return static_cast<int>(std::clamp(val(field), 0.0, 255.0));
}

}  // namespace

NetworkPrinterFields networkPrinterFields(const std::string& runOptions) {
  // For "M" and "E" runs the printer is character 7, copies 8 to 10, banner 26 and form 27 to 29.
  size_t k = !runOptions.empty() && (runOptions[0] == 'M' || runOptions[0] == 'E') ? 7 : 1;
  NetworkPrinterFields f;
  std::string printer = part(runOptions, k, k);
  f.printer = printer.empty() ? ' ' : printer[0];
  f.copies = byteValue(part(runOptions, k + 1, k + 3));
  f.banner = part(runOptions, k + 19, k + 19) == "Y";
  f.form = byteValue(part(runOptions, k + 20, k + 22));
  return f;
}

PrintServiceRequest printServiceRequest(const NetworkPrinterFields& f) {
  PrintServiceRequest r{};
  // The length leaves out its own two bytes: 23 - 2 = 21. The reply's 16 is 18 - 2 in the same
  // way.
  r[0] = 21;  // length, little-endian
  r[1] = 0;
  r[2] = 2;  // set spool flags
  r[3] = f.banner ? kBannerFlags : kPlainFlags;
  r[4] = 8;  // tab size
  r[5] = static_cast<uint8_t>(f.printer >= '0' && f.printer <= '9' ? f.printer - '0' : 0);
  r[6] = static_cast<uint8_t>(f.copies);
  r[7] = static_cast<uint8_t>(f.form);
  r[8] = 0;
  if (f.banner) {
    const char banner[] = "KORAL";
    // Five letters without the closing zero, in bytes 9 to 13. Without a banner these bytes stay
    // 0.
    std::copy(banner, banner + 5, r.begin() + 9);
  }
  return r;
}

PrintServiceReply printServiceReply() {
  PrintServiceReply r{};
  r[0] = 16;
  return r;
}

void lptCapture(int subfunction) {
  if (subfunction == 1) rt::setPrintJobOptions({});
}

void printServices(const PrintServiceRequest& request, PrintServiceReply& /*reply*/) {
  if (request[2] != 2) return;
  rt::PrintJobOptions options;
  options.set = true;
  // 232 has this bit and 104 does not, so the banner choice survives the way through the request.
  options.banner = (request[3] & kBannerBit) != 0;
  options.copies = request[6];
  options.form = request[7];
  rt::setPrintJobOptions(options);
}

void networkPrintSetup(int networkMode, const std::string& runOptions) {
  if (networkMode != 1) return;
  // Comes before the printer is looked at, so a report for the local printer does not inherit the
  // options of the one before.
  lptCapture(1);
  NetworkPrinterFields fields = networkPrinterFields(runOptions);
  if (fields.printer < '0' || fields.printer > '9') return;
  lptCapture(0);
  PrintServiceRequest request = printServiceRequest(fields);
  PrintServiceReply reply = printServiceReply();
  printServices(request, reply);
}

}  // namespace koral
