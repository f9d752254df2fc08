// The output channel of reports: the printer "LPT1:" or a report file.
// "LPT1:" is what KORAL_PRINTER names: a file path (appended to) or "|command", each
// print job (open to close) piped to the command through /bin/sh -c. Default: the data
// path + "LPT1.PRN". Failures raise RuntimeError with the run time's device numbers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace koral::rt {

// Options of the next print job, handed to a piped printer command as the environment
// variables KORAL_COPIES, KORAL_FORM and KORAL_BANNER (never in the command text). Set
// options hold for the programs this one chains to, until one of them sets others.
struct PrintJobOptions {
  bool set = false;  // false: none of the variables is passed
  int copies = 1;
  int form = 0;
  bool banner = false;
};
void setPrintJobOptions(const PrintJobOptions& options);
PrintJobOptions printJobOptions();

class PrinterDevice {
 public:
  // "LPT1:". Test setting KORAL_PRINTER_FAULT="N@n": the n-th write raises error N once.
  static std::unique_ptr<PrinterDevice> openPrinter(const std::string& dataPath);
  // A file opened for output (emptied first).
  static std::unique_ptr<PrinterDevice> openReportFile(const std::string& path);

  void print(std::string_view text);      // no line end
  void printLine(std::string_view text);  // then CR LF
  // WIDTH: after every n characters of a line a CR LF is put in; 0 or 255 = no limit.
  void setWidth(int n);
  // While copy is set, every byte sent to the printer (line breaks of WIDTH included) is
  // also appended to *copy; nullptr stops copying.
  void copyTo(std::string* copy);
  // While held, printed bytes are kept and written in pieces of 64 KiB: when that much is
  // held, at flush(), when holding ends and at close(). A write error then comes from the
  // print or close that writes. Unheld, every print is written at once.
  void holdOutput(bool hold);
  void flush();
  // Ends the print job. A piped job whose command fails is error 25 wherever that is
  // found: at the print it stopped reading for (and at every later print of the job) or
  // here, from the command's exit status. A job that failed so is over: closing it
  // raises nothing more.
  void close();
  bool isOpen() const;
  const std::string& target() const;

  ~PrinterDevice();
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  struct Impl;

 private:
  explicit PrinterDevice(std::unique_ptr<Impl> impl);
  void write(std::string_view text, std::string_view lineEnd);
  std::unique_ptr<Impl> impl_;
};

}  // namespace koral::rt
