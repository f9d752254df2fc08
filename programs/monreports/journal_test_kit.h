// Scenario-test kit of the journal reports: a scratch data directory made by koral, raw
// and CSV loads, a program directory where the programs a report chains to and that are
// not built yet are stand-ins that only log their name, a headless koral run with the
// clock and printer fixed, the printed lines, and helpers to build expected lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_files.h"

namespace koral::journal::testkit {

namespace fs = std::filesystem;

inline std::string binDir() { return koral::testing::builtBin(); }

inline std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  int rc = koral::testing::runShell(command, &out);
  if (status) *status = rc;
  return out;
}

using koral::testing::readFile;
using koral::testing::writeFile;

class DataDir {
 public:
  // The program under test runs for real; the programs it may chain to are stand-ins.
  explicit DataDir(const std::string& programUnderTest) {
    root_ = koral::testing::makeScratchDir("/tmp/koral-journal-XXXXXX");
    dir_ = root_ + "/data/";
    bin_ = root_ + "/bin";
    fs::create_directories(bin_);
    for (const auto& e : fs::directory_iterator(binDir()))
      fs::create_symlink(fs::absolute(e.path()), bin_ + "/" + e.path().filename().string());
    for (std::string name :
         {"KORMENU", "MONCLOSE", "MONACCTG", "MONACCRL", "MONLEDGR", "VORDISPL"}) {
      if (name == programUnderTest) continue;
      std::string path = bin_ + "/" + name;
      fs::remove(path);
      koral::testing::writeStubProgram(path, name);
    }
    if (!ready()) return;
    int status = 0;
    std::string out = shell(koral() + " init " + dir_ + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
  }
  bool ready() const { return fs::exists(bin_ + "/koral"); }
  ~DataDir() { fs::remove_all(root_); }

  std::string koral() const { return "KORAL_BIN=" + bin_ + " " + bin_ + "/koral"; }
  const std::string& dir() const { return dir_; }
  std::string printerPath() const { return root_ + "/printer.txt"; }

  // Raw records, one a line, added to FILE (replacing its records when replace is set).
  void loadRaw(const std::string& file, const std::vector<std::string>& records,
               bool replace = false) {
    std::string src = root_ + "/load.txt", bytes;
    for (const std::string& r : records) bytes += r + "\n";
    writeFile(src, bytes);
    int status = 0;
    std::string out = shell(koral() + " load " + dir_ + " " + file + " --raw" +
                                (replace ? " --replace " : " ") + src + " 2>&1",
                            &status);
    ASSERT_EQ(status, 0) << out;
  }
  void loadCsv(const std::string& file, const std::string& csv) {
    std::string src = root_ + "/load.csv";
    writeFile(src, csv);
    int status = 0;
    std::string out = shell(koral() + " load " + dir_ + " " + file + " " + src + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
  }
  // The control record of period mm-yyyy.
  void setPeriod(const std::string& month, const std::string& year) {
    loadRaw("PBCONTRL", {std::string(221, ' ') + month + year}, true);
  }

  // koral run with the clock fixed at 5 January 1990, 14:30, and the company heading.
  std::string run(const std::string& program, const std::string& arguments, int* status) {
    std::string command = "KORAL_CLOCK='1990-01-05 14:30:00' KORAL_PRINTER=" + printerPath() + " " +
                          koral() + " run " + dir_ + " " + program +
                          " --env-text '130=" + "SAMPLE AGENCY" + std::string(17, ' ') + "' " +
                          arguments + " 2>&1";
    return shell(command, status);
  }

  // The printed lines (CR LF ends each line).
  std::vector<std::string> printed() const {
    std::string bytes = readFile(printerPath());
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(bytes.substr(at, end - at));
    if (at < bytes.size()) lines.push_back(bytes.substr(at) + "<no line end>");
    return lines;
  }
  // The month-end working copy of a keyed file, as the month-end start makes it.
  void copyPair(const std::string& from, const std::string& to) {
    for (const char* ext : {".DAT", ".IDX"})
      fs::copy_file(dir_ + from + ext, dir_ + to + ext, fs::copy_options::overwrite_existing);
  }
  bool exists(const std::string& name) const { return fs::exists(dir_ + name); }

 private:
  std::string root_, dir_, bin_;
};

// Expected-text helpers.
inline std::string blanks(size_t n) { return std::string(n, ' '); }
inline std::string left(const std::string& s, size_t w) {
  std::string t = s.substr(0, w);
  t.resize(w, ' ');
  return t;
}
inline std::string right(const std::string& s, size_t w) {
  return s.size() >= w ? s : blanks(w - s.size()) + s;
}
inline std::string amount(const std::string& s) { return right(s, 13); }  // #########,.##

// Title lines of a 130-column page: date, time, title centred, page; module and company.
inline std::vector<std::string> titleLines(const std::string& title, int page) {
  std::string line1 = "05JAN90  14:30" + blanks(107) + "Page " + right(std::to_string(page), 4);
  size_t at = (130 - title.size()) / 2;
  line1.replace(at, title.size(), title);
  std::string line2 = blanks(130);
  line2.replace(0, 2, "PB");
  std::string company = "SAMPLE AGENCY";
  line2.replace((130 - company.size()) / 2, company.size(), company);
  return {line1, line2};
}
inline std::string finalPeriodLine() { return blanks(57) + "For 12-1989 (Final)"; }
inline std::string asOfPeriodLine() { return blanks(54) + "For 12-1989 as of 01-05-90"; }

// A journal record: account, yy, mm, client, job, invoice, amounts (right-justified).
inline const std::string kMark(5, '\xff');
inline std::string journalRecord(const std::string& account, const std::string& yy,
                                 const std::string& mm, const std::string& client,
                                 const std::string& job, const std::string& invoice,
                                 const std::string& glAmount, const std::string& accrual = "",
                                 const std::string& reversal = "") {
  return left(account, 7) + yy + mm + client + job + left(invoice, 5) + right(glAmount, 12) +
         right(accrual, 12) + right(reversal, 12);
}

inline std::string field(const std::string& runOutput, const std::string& name) {
  std::istringstream in(runOutput);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return "<" + name + " not printed>";
}
inline std::string chainLine(const std::string& runOutput) {
  std::istringstream in(runOutput);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("chain: ", 0) == 0) return line.substr(7);
  return "<no chain line>";
}

inline void expectLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    std::string g = i < got.size() ? got[i] : "<missing>";
    std::string w = i < want.size() ? want[i] : "<none expected>";
    EXPECT_EQ(g, w) << "printed line " << i + 1;
  }
}

}  // namespace koral::journal::testkit
