// The sort file MONSTART writes, read back in the form the employee time report reads.
#include "siblings/monstart/sort_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "programs/monreports/sortfile.h"
#include "records/pbmaster.h"

namespace koral::monstart {
namespace {

namespace fs = std::filesystem;
namespace pbm = rec::pbmaster;

// Builds small billing masters in a temporary directory, runs writeSortFile over them and checks
// the bytes it writes. timeEntry makes a blank record of type 1 with its three key fields set;
// records to be left out have another type or are all NUL. The first test spells out the narrow
// form by hand, the second passes 65,535 records to get the wide form, and the last compares 3,000
// mixed records with a stable sort put through sortfile::encode.
std::string timeEntry(const char* client, const char* job, const char* employee) {
  std::string r(pbm::length, ' ');
  rec::set(r, pbm::clientNo, client);
  rec::set(r, pbm::jobNo, job);
  rec::set(r, pbm::recordType, "1");
  rec::set(r, pbm::time::employeeNo, employee);
  return r;
}

struct SortFileTest : ::testing::Test {
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("sortfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const std::string& name) {
    std::stringstream ss;
    ss << std::ifstream(dir / name, std::ios::binary).rdbuf();
    return ss.str();
  }
  fs::path dir;
};

TEST_F(SortFileTest, NarrowFormOrderedByEmployeeClientAndJob) {
  // This becomes record 2 and the NUL slot record 3. Neither is listed, but both count in the
  // numbering, so the entries are 1, 4 and 5.
  std::string other(pbm::length, ' ');
  rec::set(other, pbm::recordType, "2");
  std::ofstream(dir / "PBMASTER.DAT", std::ios::binary)
      << timeEntry("0002", "0001", "200") << other << std::string(pbm::length, '\0')
      << timeEntry("0001", "0003", "200") << timeEntry("0009", "0001", "100");
  std::string error;
  ASSERT_TRUE(writeSortFile((dir / "PBMASTER.DAT").string(), pbm::length,
                            (dir / "SORTKEY.001").string(), error))
      << error;
  // Each entry is the record number, low byte first, then employee, client and job: record 5 is
  // 100, 0009, 0001. The explicit length 2 keeps the NUL byte in the string.
  std::string expected = std::string("\x05\x00", 2) + "10000090001" + std::string("\x04\x00", 2) +
                         "20000010003" + std::string("\x01\x00", 2) + "20000020001";
  EXPECT_EQ(read("SORTKEY.001"), expected);
}

TEST_F(SortFileTest, WideFormBeyond65535Records) {
  const uint64_t count = 70000;
  {
    std::ofstream out(dir / "PBMASTER.DAT", std::ios::binary);
    // Writing only the last record leaves a gap that reads as NULs, so the 69,999 slots before it
    // count as free.
    out.seekp(static_cast<std::streamoff>((count - 1) * pbm::length));
    out << timeEntry("0001", "0001", "100");
  }
  std::string error;
  ASSERT_TRUE(writeSortFile((dir / "PBMASTER.DAT").string(), pbm::length,
                            (dir / "SORTKEY.001").string(), error))
      << error;
  std::string bytes = read("SORTKEY.001");
  sortfile::Format f = sortfile::formatOf(bytes, kSortKeyLength);
  ASSERT_EQ(f.numberWidth, 4);
  // The header fills one record's length and the single entry the other, so the number is read one
  // record length in.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * f.recordLength));
  EXPECT_EQ(sortfile::decodeNumber(bytes.substr(static_cast<size_t>(f.recordLength), 4), 4), count);
}

// Many entries with equal keys keep the master's order among themselves, as a stable sort
// by key gives them.
TEST_F(SortFileTest, EqualKeysInRecordOrder) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<sortfile::Entry> expected;
  {
    std::ofstream out(dir / "PBMASTER.DAT", std::ios::binary);
    for (uint32_t n = 1; n <= 3000; ++n) {
      // 0 is a free slot, 1 a record of another type, and 2 to 9 are time entries.
      int kind = pick(random);
      if (kind == 0) {
        out << std::string(pbm::length, '\0');
        continue;
      }
      // Four employees, three clients and two jobs give at most 24 keys, so equal keys are
      // plentiful.
      std::string employee = std::to_string(100 + pick(random) % 4);
      std::string client = "000" + std::to_string(pick(random) % 3);
      std::string job = "000" + std::to_string(pick(random) % 2);
      std::string r = timeEntry(client.c_str(), job.c_str(), employee.c_str());
      if (kind == 1) rec::set(r, pbm::recordType, "2");
      out << r;
      // n is the position in the master, so it also counts the records left out.
      if (kind != 1) expected.push_back({n, employee + client + job});
    }
  }
  // The comparison looks at the key alone and leaves ties in record order. writeSortFile uses
  // std::sort, which promises no such order, and gets it by comparing record numbers last.
  std::stable_sort(
      expected.begin(), expected.end(),
      [](const sortfile::Entry& a, const sortfile::Entry& b) { return a.key < b.key; });
  std::string error;
  ASSERT_TRUE(writeSortFile((dir / "PBMASTER.DAT").string(), pbm::length,
                            (dir / "SORTKEY.001").string(), error))
      << error;
  EXPECT_EQ(read("SORTKEY.001"), sortfile::encode(expected, kSortKeyLength, 3000));
}

}  // namespace
}  // namespace koral::monstart
