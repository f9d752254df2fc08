// The run-time error: an error number of the run time (device, file and disk errors)
// on its way to the program's error trap, with a detail text for the report.
#pragma once

#include <string>

namespace koral::rt {

// Error numbers the devices raise.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

struct RuntimeError {
  int number = 0;
  std::string detail;

  // "error N" and the detail, for reports and logs.
  std::string message() const {
    std::string text = "error " + std::to_string(number);
    if (!detail.empty()) text += ": " + detail;
    return text;
  }
};

}  // namespace koral::rt
