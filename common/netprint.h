// Network print set-up of the month-end reports: the printer fields of the run options,
// the print-service request and reply, and the capture and print-service calls. There
// is no print network here: the calls hand copies, form and banner to a piped printer
// command as the print-job options, and do nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace koral {

struct NetworkPrinterFields {
  char printer = ' ';  // "0" to "9" names a network printer; anything else: local printer
  int copies = 0;
  bool banner = false;
  int form = 0;
};

// The fields start at character k = 7 when character 1 is "M" or "E", else at k = 1:
// printer k, copies k+1..k+3, banner k+19 ("Y"), form k+20..k+22.
NetworkPrinterFields networkPrinterFields(const std::string& runOptions);

using PrintServiceRequest = std::array<uint8_t, 23>;
using PrintServiceReply = std::array<uint8_t, 18>;
PrintServiceRequest printServiceRequest(const NetworkPrinterFields& fields);
PrintServiceReply printServiceReply();

// 0 starts the printer capture, 1 ends it (and drops the print-job options).
void lptCapture(int subfunction);
// Set spool flags: copies, form and banner become the print-job options.
void printServices(const PrintServiceRequest& request, PrintServiceReply& reply);

// Before a month-end report opens its output; nothing unless networkMode is 1.
void networkPrintSetup(int networkMode, const std::string& runOptions);

}  // namespace koral
