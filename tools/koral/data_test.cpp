// The data-directory commands of the koral tool: init, load, dump, check and reindex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "records/arctlgl.h"
#include "records/csv.h"
#include "runtime/engine_index.h"
#include "testing/tmpfs.h"
#include "tools/koral/tool_test_support.h"

namespace koral::tool::test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch directory holding a freshly initialised data directory. Tests
// drive the tool through koral(), which takes the arguments and, where needed, the text for
// standard input, and returns the exit status and both outputs.
class DataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.file("data");
    Result r = koral({"init", dir});
    // A failed init ends the set-up with a fatal failure, so the test body does not run against a
    // half-made directory.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Each raw record is followed by one line feed, so record i starts at i * (record length + 1).
  // For CLIENT, with 302 bytes, the second record is at 303 and the third at 606.
  std::string dump(const std::string& file, bool raw) {
    std::vector<std::string> args{"dump", dir, file};
    if (raw) args.push_back("--raw");
    Result r = koral(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  ScratchDir scratch;
  std::string dir;
};

// The data file names of a directory, without the engine's lock files.
std::vector<std::string> dataFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!name.ends_with("-lock")) names.push_back(name);
  }
  // Directory order is unspecified. Sorting lets two listings, taken before and after a command,
  // be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DataDir, InitMakesEveryFileAndChecksClean) {
  for (const char* f : {"KOIDX", "KOPARM", "PBCONTRL", "ARCTLGL", "PBMASTER", "CLIENT", "JOB"}) {
    EXPECT_TRUE(fs::exists(dir + "/" + f + ".DAT")) << f;
    EXPECT_TRUE(fs::exists(dir + "/" + f + ".IDX")) << f;
  }
  // Files that KOIDX defines but init does not create. The same list is used below to show that
  // their definitions are there all the same.
  const char* notMade[] = {"PBMASTN", "PBINVDET", "PBBILL",   "PBJOBKEY", "PBEOMMAS",
                           "APXREFN", "PBTRINTN", "PBTIMADN", "PBCONTRN"};
  for (const char* f : notMade) EXPECT_FALSE(fs::exists(dir + "/" + f + ".DAT")) << f;
  EXPECT_TRUE(fs::exists(dir + "/PRPOST.DAT"));
  EXPECT_EQ(fs::file_size(dir + "/PRPOST.DAT"), 0u);
  EXPECT_EQ(dump("KOPARM", true), std::string(9, ' ') + "1000 \n");
  EXPECT_EQ(dump("PBCONTRL", true), std::string(496, ' ') + "\n");
  EXPECT_EQ(dump("ARCTLGL", true), std::string(rec::arctlgl::length, ' ') + "\n");
  // KOIDX describes itself and the files made from it.
  std::string koidx = dump("KOIDX", true);
  // The leading line feed ties the match to the start of a line, so the name cannot be found in
  // the middle of another record.
  EXPECT_NE(koidx.find("\nKOIDX    379"), std::string::npos);
  EXPECT_NE(koidx.find("\nPBMASTER 185"), std::string::npos);
  for (const char* f : notMade)  // the working copies are defined too, for reindex and creation
    EXPECT_NE(koidx.find("\n" + (f + std::string(8, ' ')).substr(0, 8)), std::string::npos) << f;
  Result check = koral({"check", dir});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Init must refuse a directory in use, and a lone index file is enough to count as data. The
// missing KOIDX.DAT shows that the refusal came before that file was made.
TEST_F(DataDir, InitRefusesADirectoryWithData) {
  Result again = koral({"init", dir});
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("already holds data files"), std::string::npos) << again.err;
  ScratchDir other;
  writeFile(other.file("OLD.IDX"), "x");
  EXPECT_NE(koral({"init", other.path()}).status, 0);
  EXPECT_FALSE(fs::exists(other.file("KOIDX.DAT")));
}

TEST_F(DataDir, CsvLoadDumpsBackTheSameCsvAndRawBytes) {
  // The rows are given in descending client number, so the dump can match only if it follows the
  // key order and not the order of loading. The comma in the first name also tests the quoting
  // both ways.
  const std::string csv =
      "clientNo,clientName,addressLine1\n"
      "0002,\"Smith, Jones & Co\",4 Station Road\n"
      "0001,Harbour Foods,12 Quay Street\n";
  Result r = koral({"load", dir, "CLIENT"}, csv);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string outCsv = dump("CLIENT", false);
  std::string header = outCsv.substr(0, outCsv.find('\n'));
  EXPECT_EQ(header.rfind("clientNo,clientName,addressLine1,addressLine2,", 0), 0u) << header;
  std::string rows = outCsv.substr(outCsv.find('\n') + 1);
  // Three fields are filled and 28 are left blank, so a row has 31 columns and ends in 28 commas.
  std::string blanks(28, ',');
  EXPECT_EQ(rows, "0001,Harbour Foods,12 Quay Street" + blanks + "\n" +
                      "0002,\"Smith, Jones & Co\",4 Station Road" + blanks + "\n");
  // The raw dump reloaded into an emptied file gives the same bytes and CSV again.
  std::string raw = dump("CLIENT", true);
  ASSERT_EQ(raw.size(), 2u * 303);
  // The same keys are already in the file, and a plain load would be refused as duplicates. With
  // --replace the old records give way to the new ones.
  ASSERT_EQ(koral({"load", dir, "CLIENT", "--raw", "--replace"}, raw).status, 0);
  EXPECT_EQ(dump("CLIENT", true), raw);
  ASSERT_EQ(koral({"load", dir, "CLIENT", "--replace"}, outCsv).status, 0);
  EXPECT_EQ(dump("CLIENT", false), outCsv);
  EXPECT_EQ(koral({"check", dir, "CLIENT"}).status, 0);
}

TEST_F(DataDir, RelativeFileKeepsItsLineEnds) {
  std::string line = "00010101240312";
  Result r = koral({"load", dir, "PRPOST.DAT", "--raw"}, line + "\r\n" + line + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A stored record is 46 characters and CR LF, 48 bytes in all. The 14 characters of line are
  // filled up with 32 blanks, and the ending is CR LF whichever ending the input line had.
  std::string record = line + std::string(46 - line.size(), ' ') + "\r\n";
  EXPECT_EQ(readFile(dir + "/PRPOST.DAT"), record + record);
  EXPECT_EQ(dump("PRPOST.DAT", true), line + std::string(46 - line.size(), ' ') + "\n" + line +
                                          std::string(46 - line.size(), ' ') + "\n");
  // Without --replace a relative file is added to: a third record, given here without a line end,
  // brings the size to 3 * 48 = 144 bytes.
  ASSERT_EQ(koral({"load", dir, "PRPOST.DAT", "--raw"}, line).status, 0);
  EXPECT_EQ(readFile(dir + "/PRPOST.DAT").size(), 3u * 48);
}

// Each case is refused at a known input line, and CLIENT.DAT must then be byte for byte what it
// was, including under --replace.
TEST_F(DataDir, BadInputStopsTheLoadAndKeepsNothing) {
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo,clientName\n0001,Kept\n").status, 0);
  const std::string before = readFile(dir + "/CLIENT.DAT");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    const char* message;
  } cases[] = {
      {"line too long", {"--raw"}, "0005ok\n" + std::string(303, 'x') + "\n", "line 2"},
      {"unknown field", {}, "clientNo,clientNickname\n0005,x\n", "line 1"},
      {"wrong count", {}, "clientNo,clientName\n0005,a\n0006,b,c\n", "line 3"},
      {"value too long", {}, "clientNo\n000055\n", "line 2"},
      {"duplicate key in the load", {}, "clientNo\n0007\n0008\n0007\n", "line 4"},
      {"duplicate of a kept record", {}, "clientNo\n0009\n0001\n", "line 3"},
      {"duplicate after replace", {"--replace"}, "clientNo\n0003\n0003\n", "line 3"},
      {"letters in a client number",
       {},
       "clientNo,clientName\n0005,a\nAB,b\n",
       "line 3: field clientNo: \"AB\" is not a number"},
      {"NUL in a name",
       {},
       std::string("clientNo,clientName\n0099,Ab\0cd\n", 31),
       "line 2: field clientName: \"Ab\\x00cd\" holds a control character (code 0)"},
      {"line end in a quoted name",
       {},
       "clientNo,clientName\n0099,\"Ab\ncd\"\n0098,x\n",
       "line 2: field clientName: \"Ab\\x0Acd\" holds a control character (code 10)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"load", dir, "CLIENT"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = koral(args, c.input);
    EXPECT_NE(r.status, 0) << c.label;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find("CLIENT"), std::string::npos) << c.label << ": " << r.err;
    EXPECT_EQ(readFile(dir + "/CLIENT.DAT"), before) << c.label;
  }
  EXPECT_EQ(koral({"check", dir}).status, 0);
  // Names that start with KLD would be scratch files of a load. None may remain after the refused
  // loads.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind("KLD", 0), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(dir + "/REPLACE.JNL"));
  // A name that leads out of the data directory must be refused, even though a CLIENT file exists
  // inside it.
  Result unknown = koral({"load", dir, "../CLIENT"}, "clientNo\n0001\n");
  EXPECT_NE(unknown.status, 0);
}

TEST_F(DataDir, CsvValuesAreWrittenInTheFormOfTheirFields) {
  // "15" is client 0015 and sorts before 0017; a day, hours and an amount in short forms.
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo,clientName\n0017,Later\n15,Short\n").status,
            0);
  // Offset 303 is the start of the second raw line. Without the zeros "15" would sort after
  // "0017", so this checks both the filling up and the order.
  EXPECT_EQ(dump("CLIENT", true).substr(0, 4) + dump("CLIENT", true).substr(303, 4), "00150017");
  // Every value is given shorter than its field, so the assertions below show how each kind is
  // filled up: digits with zeros on the left, amounts to two decimals.
  Result r = koral({"load", dir, "PBMASTER"},
                   "clientNo,jobNo,categoryCode,recordType,entryNo,billingStatus,entryYear,"
                   "entryMonth,entryDay,hours,amount,cost\n"
                   "15,7,100,1,42,B,24,2,29,1.5,12.5,-3\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string record = dump("PBMASTER", true);
  // 15, 7, 100 and 1 become 0015, 0007, 100 and 1, and entry number 42 becomes 00042. Eleven
  // blanks then lead to the status at offset 28.
  EXPECT_EQ(record.substr(0, 30),
            "001500071001"
            "00042" +
                std::string(11, ' ') + "B ");
  // 29 February is accepted because 2024 is a leap year. The month 2 is stored as 02.
  EXPECT_EQ(record.substr(30, 6), "240229");
  EXPECT_EQ(record.substr(89, 6), "1.50  ") << "hours left-justified as entered";
  // In the record cost comes before amount, the reverse of their order in the CSV, so this also
  // shows that values are placed by field name. Both are right-justified, in 9 and 8 characters.
  EXPECT_EQ(record.substr(99, 9), "    -3.00");
  EXPECT_EQ(record.substr(108, 8), "   12.50");
}

TEST_F(DataDir, CsvValuesNotOfTheirFieldsLoadNothing) {
  const std::string before = readFile(dir + "/PBMASTER.DAT");
  const std::string header = "clientNo,jobNo,recordType,entryYear,entryMonth,entryDay,amount\n";
  const std::string good = "0001,0001,1,24,03,01,10.00\n";
  // In the 30 February case year, month and day are each valid alone, so the message names the
  // three fields together. 123456.75 has nine characters, one more than the amount field holds.
  struct Case {
    const char* label;
    std::string row;
    const char* message;
  } cases[] = {
      {"job number with letters", "0001,J1,1,24,03,01,1.00",
       "line 3: field jobNo: \"J1\" is not a number (digits only)"},
      {"month 13", "0001,0001,1,24,13,01,1.00", "line 3: field entryMonth: \"13\" is not a month"},
      {"30 February", "0001,0001,1,24,02,30,1.00",
       "line 3: fields entryYear, entryMonth, entryDay: 24-02-30 is not a date"},
      {"amount with three decimals", "0001,0001,1,24,03,01,1.005",
       "line 3: field amount: \"1.005\" is not an amount"},
      {"amount in words", "0001,0001,1,24,03,01,ten", "line 3: field amount: \"ten\""},
      {"amount too wide", "0001,0001,1,24,03,01,123456.75",
       "line 3: value too long for field amount (8 characters): \"123456.75\""},
  };
  for (const auto& c : cases) {
    Result r = koral({"load", dir, "PBMASTER"}, header + good + c.row + "\n" + good);
    EXPECT_NE(r.status, 0) << c.label;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find("nothing was loaded"), std::string::npos) << c.label << ": " << r.err;
    EXPECT_EQ(readFile(dir + "/PBMASTER.DAT"), before) << c.label;
  }
}

TEST_F(DataDir, RawLinesStayByteExact) {
  // Letters in the client number, a NUL and a marker byte: raw lines keep every byte.
  std::string line = "AB01" + std::string("Ab\0cd\xfe", 6);
  line.resize(302, ' ');
  ASSERT_EQ(koral({"load", dir, "CLIENT", "--raw"}, line + "\n").status, 0);
  // A keyed data file holds its records without separators, so a single record makes the whole
  // file equal to line. The line feed appears in the dump only.
  EXPECT_EQ(readFile(dir + "/CLIENT.DAT"), line);
  EXPECT_EQ(dump("CLIENT", true), line + "\n");
  // The CSV dump of such a record does not load back as CSV: raw lines are the way.
  Result back = koral({"load", dir, "CLIENT", "--replace"}, dump("CLIENT", false));
  EXPECT_NE(back.status, 0);
  EXPECT_NE(back.err.find("line 2: field clientNo: \"AB01\" is not a number"), std::string::npos)
      << back.err;
  // The refused load was given --replace, and still the old record must be there unchanged.
  EXPECT_EQ(readFile(dir + "/CLIENT.DAT"), line);
}

TEST_F(DataDir, RelativeFilesAreNamedWithOrWithoutTheirExtension) {
  ASSERT_EQ(koral({"load", dir, "prpost"}, "clientNo,jobNo,postAmount\n1,2,5\n").status, 0);
  // 8 digits, 7 blanks, a 12-character amount and 19 blanks make 46 characters, and CR LF
  // completes the 48 bytes.
  const std::string record =
      "00010002" + std::string(7, ' ') + "        5.00" + std::string(19, ' ') + "\r\n";
  EXPECT_EQ(readFile(dir + "/PRPOST.DAT"), record);
  EXPECT_EQ(dump("PRPOST", false), dump("PRPOST.DAT", false));
  EXPECT_EQ(dump("PRPOST", true), record.substr(0, 46) + "\n");
  // Both commands resolve the name through findDataFile, which turns PRPOST into PRPOST.DAT, and
  // then stop with status 2 as there is no index to work on.
  for (const char* command : {"check", "reindex"}) {
    Result r = koral({command, dir, "PRPOST"});
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_NE(r.err.find("PRPOST.DAT is a relative file; it has no index"), std::string::npos)
        << command << ": " << r.err;
  }
  EXPECT_NE(koral({"dump", dir, "PRPOSTN"}).status, 0) << "the working copy is not there";
  EXPECT_NE(koral({"dump", dir, "CLIENT.DAT"}).status, 0) << "keyed files go by their name";
}

TEST_F(DataDir, AKeyedFileKoidxDefinesIsMadeByItsFirstLoad) {
  for (const char* name : {"PBBILL", "PBMASTN", "PBGLJRLN", "PBEOMMAS", "PB2GLNEW"})
    ASSERT_FALSE(fs::exists(dir + "/" + name + ".DAT")) << name;
  // PBBILL does not exist yet, so this load has to create the pair before it can insert. The short
  // 1,1 becomes 00010001 and comes first in the dump.
  Result r = koral({"load", dir, "PBBILL"}, "clientNo,jobNo,reasonCode\n0002,0001,C\n1,1,A\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 records loaded into PBBILL\n");
  EXPECT_EQ(dump("PBBILL", true), "00010001A\n00020001C\n");
  // Made from its definition: unique key, so a second load of the same job is refused.
  EXPECT_NE(koral({"load", dir, "PBBILL"}, "clientNo,jobNo,reasonCode\n1,1,A\n").status, 0);
  ASSERT_EQ(koral({"load", dir, "PBGLJRLN", "--raw"}, std::string(60, ' ') + "\n").status, 0);
  // Reading by key 1 fails unless the new file got its second key as well as key 0.
  EXPECT_EQ(koral({"dump", dir, "PBGLJRLN", "--key", "1"}).status, 0) << "both keys made";
  EXPECT_EQ(koral({"check", dir}).status, 0);
  // A failed first load leaves no file behind.
  const auto files = dataFiles(dir);
  Result bad = koral({"load", dir, "PBMASTN"}, "clientNo,jobNo\n0001,0001\nXY,0001\n");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
  EXPECT_EQ(dataFiles(dir), files);
}

TEST_F(DataDir, AFileWithoutADefinitionIsNotMade) {
  // KOIDX without its PBBILL line.
  std::string koidx = dump("KOIDX", true), kept;
  std::istringstream lines(koidx);
  // The blank after PBBILL keeps longer names that start the same from being dropped, and rfind at
  // position 0 matches at the start of the line only.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("PBBILL ", 0) != 0) kept += line + "\n";
  // Makes sure a line was really removed. Otherwise the load below would succeed and the failure
  // would point to the wrong place.
  ASSERT_LT(kept.size(), koidx.size());
  ASSERT_EQ(koral({"load", dir, "KOIDX", "--raw", "--replace"}, kept).status, 0);
  const auto files = dataFiles(dir);
  // Load relies on the directory's own KOIDX here. That differs from definitionOf in check.cpp,
  // which falls back to the built-in definitions.
  Result r = koral({"load", dir, "PBBILL"}, "clientNo\n0001\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("PBBILL is not in the data directory and cannot be made: KOIDX has no "
                       "definition of PBBILL"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dataFiles(dir), files);
  // Not a data directory at all.
  ScratchDir empty;
  Result none = koral({"load", empty.path(), "PBBILL"}, "clientNo\n0001\n");
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.err.find("the directory has no KOIDX"), std::string::npos) << none.err;
  // is_empty counts every entry, unlike dataFiles, so a lock file left behind would fail this too.
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(DataDir, DamagedFilesRefuseTheLoadAndStayAsTheyAre) {
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo,clientName\n0001,Kept\n").status, 0);
  const std::string data = readFile(dir + "/CLIENT.DAT");
  const std::string index = readFile(dir + "/CLIENT.IDX");
  std::string noise(4096, '\0');
  // A fixed pattern starting 7, 138, 18 that is the same in every run, so a failure can be
  // repeated.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 131 + 7) % 251);
  // One record of 302 bytes and three more give 305, which is not a whole number of records. The
  // second case keeps the data good and damages the index alone.
  struct Case {
    const char* label;
    std::string data, index;
    const char* message;
  } cases[] = {
      {"data not a multiple of the record length", data + "xyz", index,
       "CLIENT.DAT: size 305 is not a multiple of the record length 302"},
      {"index of random bytes", data, noise, "CLIENT.IDX is not an index file"},
  };
  for (const auto& c : cases) {
    // Both halves are written for each case, so damage from the case before does not carry over.
    writeFile(dir + "/CLIENT.DAT", c.data);
    writeFile(dir + "/CLIENT.IDX", c.index);
    const auto files = dataFiles(dir);
    Result r = koral({"load", dir, "CLIENT"}, "clientNo\n0002\n");
    EXPECT_NE(r.status, 0) << c.label;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find("nothing was loaded"), std::string::npos) << c.label << ": " << r.err;
    EXPECT_EQ(readFile(dir + "/CLIENT.DAT"), c.data) << c.label;
    EXPECT_EQ(readFile(dir + "/CLIENT.IDX"), c.index) << c.label;
    EXPECT_EQ(dataFiles(dir), files) << c.label;
  }
}

// A file a running program is writing is between two states: check leaves it for later
// instead of calling it damaged, and checks it once the writer has closed it.
TEST_F(DataDir, CheckLeavesAFileBeingWrittenForLater) {
  int status = 0;
  std::string error;
  auto writer = rt::KeyedFile::open(dir + "/CLIENT", rt::OpenMode::kSingleUser, status, error);
  ASSERT_TRUE(writer) << error;
  // The three inserts are made while the file stays open, so check meets a writer that has not
  // finished.
  for (const char* no : {"0001", "0002", "0003"})
    ASSERT_EQ(writer->insert(std::string(no) + std::string(writer->recordLength() - 4, ' ')), 0);
  Result during = koral({"check", dir});
  // A file in use is counted apart from the bad ones, so it does not turn the exit status to 1.
  EXPECT_EQ(during.status, 0) << during.out;
  EXPECT_NE(during.out.find("CLIENT: not checked: a program that is running is writing it"),
            std::string::npos)
      << during.out;
  EXPECT_NE(during.out.find(" not matching, 1 in use by a run\n"), std::string::npos) << during.out;
  EXPECT_EQ(during.out.find("does not match"), std::string::npos) << during.out;
  // Destroying the writer closes the file. The next check then counts it again, and the part about
  // files in use, printed only above zero, is gone from the summary.
  writer.reset();
  Result after = koral({"check", dir, "CLIENT"});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(after.out, "1 keyed files checked, 0 not matching\n");
}

TEST_F(DataDir, DumpInKeyOrderAndCheckFindsAStaleIndex) {
  // Loaded as 3, 1, 2 to tell key order from load order. The first record in the data file is
  // therefore 0003, and the change below turns that one into 9003.
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo\n0003\n0001\n0002\n").status, 0);
  std::string raw = dump("CLIENT", true);
  EXPECT_EQ(raw.substr(0, 4), "0001");
  EXPECT_EQ(raw.substr(303, 4), "0002");
  EXPECT_NE(koral({"dump", dir, "CLIENT", "--key", "5"}).status, 0);
  // Data changed behind the index's back: check names the file, reindex repairs it.
  std::string data = readFile(dir + "/CLIENT.DAT");
  data[0] = '9';
  writeFile(dir + "/CLIENT.DAT", data);
  Result check = koral({"check", dir});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("CLIENT"), std::string::npos) << check.out;
  ASSERT_EQ(koral({"reindex", dir, "CLIENT"}).status, 0);
  EXPECT_EQ(koral({"check", dir}).status, 0);
  // A lost index comes back from the KOIDX definition.
  fs::remove(dir + "/CLIENT.IDX");
  fs::remove(dir + "/CLIENT.IDX-lock");
  ASSERT_EQ(koral({"reindex", dir, "CLIENT"}).status, 0);
  std::string rebuilt = dump("CLIENT", true);
  // The changed record now sorts last: rebuilding takes the keys from the data as it stands and
  // does not bring back 0003.
  EXPECT_EQ(rebuilt.substr(0, 4) + rebuilt.substr(303, 4) + rebuilt.substr(606, 4), "000100029003");
}

// Records lost from a data file behind its index: every reader refuses the file and names
// what is missing, nothing heals it unasked, and koral reindex does when a person asks.
TEST_F(DataDir, LostRecordsAreReportedUntilAPersonReindexes) {
  std::string csv = "clientNo,clientName\n";
  for (int i = 1; i <= 12; ++i) csv += (i < 10 ? "000" : "00") + std::to_string(i) + ",C\n";
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, csv).status, 0);
  const std::string data = readFile(dir + "/CLIENT.DAT");
  const size_t length = data.size() / 12;
  // The cut falls on a record boundary, so the size is still a multiple of the record length and
  // the loss shows only against the index. Seven of twelve records stay, and 8 to 12 are missing.
  fs::resize_file(dir + "/CLIENT.DAT", 7 * length);
  const std::string cut = readFile(dir + "/CLIENT.DAT"), index = readFile(dir + "/CLIENT.IDX");
  const std::string missing =
      "the index lists 5 records the data file no longer holds (records 8-12)";
  Result check = koral({"check", dir});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("CLIENT: index does not match its data: "), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("CLIENT.DAT: " + missing), std::string::npos) << check.out;
  // The lower-case name works because checkCommand upper-cases it before looking it up.
  EXPECT_EQ(koral({"check", dir, "client"}).status, 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", dir, "CLIENT"}, {"load", dir, "CLIENT"}}) {
    Result r = koral(args, "clientNo\n0099\n");
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_NE(r.err.find(missing), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(koral({"check", dir}).status, 1) << "nothing healed the file";
  // Neither the checks nor the refused dump and load may have written to either half, so both are
  // compared byte for byte.
  EXPECT_EQ(readFile(dir + "/CLIENT.DAT"), cut);
  EXPECT_EQ(readFile(dir + "/CLIENT.IDX"), index);
  Result reindex = koral({"reindex", dir, "CLIENT"});
  ASSERT_EQ(reindex.status, 0) << reindex.err;
  EXPECT_EQ(koral({"check", dir}).status, 0);
  // The rebuilt index covers the seven records that are left. Each takes its length and one line
  // feed in the raw dump, and the five lost ones do not come back.
  EXPECT_EQ(dump("CLIENT", true).size(), 7 * (length + 1));
}

TEST_F(DataDir, CheckReportsAPairMissingAHalf) {
  struct Case {
    const char* label;
    const char* removed;
    const char* line;
  } cases[] = {
      {"index deleted", "CLIENT.IDX",
       "CLIENT: the index CLIENT.IDX is missing; koral reindex " /* DIR CLIENT ... */},
      {"data deleted", "CLIENT.DAT", "CLIENT: the data file CLIENT.DAT is missing\n"},
  };
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo\n0001\n").status, 0);
  const std::string data = readFile(dir + "/CLIENT.DAT"), index = readFile(dir + "/CLIENT.IDX");
  // The summary of the undamaged directory, compared after each case to prove that putting both
  // halves back restored the starting state.
  const std::string clean = koral({"check", dir}).out;
  for (const auto& c : cases) {
    fs::remove(dir + "/" + c.removed);
    // A missing half must be found both when the whole directory is checked and when the file is
    // named, as the two take different paths to the list of pairs.
    Result all = koral({"check", dir}), one = koral({"check", dir, "CLIENT"});
    EXPECT_EQ(all.status, 1) << c.label;
    EXPECT_EQ(one.status, 1) << c.label;
    for (const Result* r : {&all, &one})
      EXPECT_NE(r->out.find(c.line), std::string::npos) << c.label << ": " << r->out;
    EXPECT_NE(all.out.find(" keyed files checked, 1 not matching"), std::string::npos) << all.out;
    EXPECT_EQ(all.out.find("PRPOST"), std::string::npos) << "a relative file has no index";
    writeFile(dir + "/CLIENT.DAT", data);
    writeFile(dir + "/CLIENT.IDX", index);
    EXPECT_EQ(koral({"check", dir}).out, clean) << c.label;
  }
  // A name with neither half present is a wrong argument, status 2, and not a damaged file, status
  // 1.
  Result none = koral({"check", dir, "NOSUCH"});
  EXPECT_EQ(none.status, 2);
  // A working copy cut off between its index and its data never held a record.
  std::string error;
  ASSERT_EQ(rt::KeyedFile::copyPair(dir + "/PBMASTER", dir + "/PBMASTN", error), 0) << error;
  fs::remove(dir + "/PBMASTN.DAT");
  // checkCommand asks about the unfinished mark before it reports missing data. Without the mark
  // this lone index would be reported like the "data deleted" case, with status 1.
  ASSERT_EQ(rt::engine::markIndexFile(dir + "/PBMASTN.IDX", true, error), 0) << error;
  Result left = koral({"check", dir});
  EXPECT_EQ(left.status, 0) << left.out;
  EXPECT_NE(left.out.find("PBMASTN: PBMASTN.IDX is left from a copy or create that was cut off"),
            std::string::npos)
      << left.out;
}

TEST_F(DataDir, ReindexRebuildsADamagedIndexFromKoidx) {
  ASSERT_EQ(koral({"load", dir, "CLIENT"}, "clientNo\n0002\n0001\n").status, 0);
  const std::string before = dump("CLIENT", true);
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 131 + 7) % 251);
  // Two ways to lose the stored create block: an index full of noise and one of zero length. In
  // both the rebuild from the index fails first, the message about KOIDX is printed, and the
  // second attempt uses that definition.
  for (const std::string& index : {noise, std::string()}) {
    writeFile(dir + "/CLIENT.IDX", index);
    EXPECT_EQ(koral({"check", dir}).status, 1);
    Result r = koral({"reindex", dir, "CLIENT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("using its KOIDX definition"), std::string::npos) << r.out;
    EXPECT_EQ(koral({"check", dir}).status, 0);
    EXPECT_EQ(dump("CLIENT", true), before);
  }
  // No definition to fall back on: refused, the file left as it was.
  writeFile(dir + "/OTHER.DAT", std::string(10, 'x'));
  writeFile(dir + "/OTHER.IDX", noise);
  Result r = koral({"reindex", dir, "OTHER"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no usable index definition for OTHER"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(dir + "/OTHER.IDX"), noise);
}

// koral check on a full disk (a tmpfs, mounted when the test runs as root): each file it
// cannot open is reported, the run ends with status 1, not a signal, and with room again
// every file checks clean.
TEST(CheckOnAFullDisk, ReportsWhatItCannotCheck) {
  // 4 << 20 is 4 MiB, small enough to be filled quickly. Where it cannot be mounted the test is
  // skipped, not failed.
  koral::testing::Tmpfs fs(uint64_t{4} << 20);
  if (!fs.mounted()) {
    std::cout << "note: " << fs.why() << "; the full-disk check is skipped\n";
    GTEST_SKIP() << fs.why();
  }
  const std::string dir = fs.path() + "/data";
  ASSERT_EQ(koral({"init", dir}).status, 0);
  // The lock files that init left are removed first, so check does not find them already in place
  // once the disk is full.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().string().ends_with("-lock")) fs::remove(e.path());
  fs.leave(0);
  Result full = koral({"check", dir});
  // A file that cannot be opened for lack of space counts as bad, which gives status 1. The
  // message says it cannot be checked, not that its index is wrong.
  EXPECT_EQ(full.status, 1) << full.out << full.err;
  EXPECT_NE(full.out.find("PBMASTER: cannot be checked: " + dir +
                          "/PBMASTER.IDX: cannot open the index: No space left on device"),
            std::string::npos)
      << full.out;
  fs.makeRoom();
  Result roomy = koral({"check", dir});
  EXPECT_EQ(roomy.status, 0) << roomy.out;
}

// Two CSV values that say the same: equal but for blanks around them, or the same number
// ("    1" and "00001", "  6.50" and "6.50", "-80" and "-80.00").
bool sameValue(const std::string& a, const std::string& b) {
  auto trim = [](std::string t) {
    // For a value of blanks alone the search finds nothing and the erase clears the whole string.
    // The next line then adds 1 to npos, which wraps to 0, and erases nothing more.
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  };
  std::string x = trim(a), y = trim(b);
  if (x == y) return true;
  char *endX = nullptr, *endY = nullptr;
  double vx = std::strtod(x.c_str(), &endX), vy = std::strtod(y.c_str(), &endY);
  // Both end pointers must reach the end, so "12ab" is not taken for 12. The tests for empty are
  // needed because strtod returns 0 for an empty string, and a blank field would then equal "0".
  return !x.empty() && !y.empty() && *endX == '\0' && *endY == '\0' && vx == vy;
}

std::vector<std::vector<std::string>> csvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  rec::CsvReader reader(in);
  for (std::vector<std::string> row; reader.next(row);) rows.push_back(row);
  // A reader that stopped at malformed CSV would simply return fewer rows, so its error is checked
  // here. ASSERT_EQ cannot be used in a function that returns a value.
  EXPECT_EQ(reader.error(), "");
  return rows;
}

// Whatever the programs write passes the checks of a CSV load: every file of the sample
// agency after all its runs, dumped as CSV, loads into a new directory (the working files
// made from KOIDX) and says the same there.
TEST(DataRoundTrip, EveryFileTheRunsWroteLoadsBackFromItsCsv) {
  ScratchDir scratch;
  const std::string from = scratch.file("agency"), to = scratch.file("again");
  ASSERT_EQ(koral({"demo", from}).status, 0);
  ASSERT_EQ(koral({"init", to}).status, 0);
  // PRPOST.DAT is named by hand because it has no index, and the loop below collects names from
  // the .IDX files, which gives each pair once.
  std::vector<std::string> names{"PRPOST.DAT"};
  for (const auto& e : fs::directory_iterator(from)) {
    std::string n = e.path().filename().string();
    if (n.ends_with(".IDX")) names.push_back(n.substr(0, n.size() - 4));
  }
  // These must be among the files collected. Otherwise the test could pass without ever loading
  // what the runs produced.
  for (const char* written : {"PBINVDET", "PBBILL", "PBGLJRL", "ARCHARG", "APXREF", "PBEOMMAS"})
    ASSERT_NE(std::find(names.begin(), names.end(), written), names.end()) << written;
  for (const auto& name : names) {
    Result csv = koral({"dump", from, name});
    ASSERT_EQ(csv.status, 0) << name << ": " << csv.err;
    // Init has already put records into some of these files, so --replace is needed to end up with
    // the dumped records alone.
    Result load = koral({"load", to, name, "--replace"}, csv.out);
    ASSERT_EQ(load.status, 0) << name << ": " << load.err;
    const auto before = csvRows(csv.out), after = csvRows(koral({"dump", to, name}).out);
    // The sizes are asserted before the values are compared, as the loops index both tables by the
    // rows and columns of before.
    ASSERT_EQ(after.size(), before.size()) << name;
    for (size_t row = 0; row < before.size(); ++row) {
      ASSERT_EQ(after[row].size(), before[row].size()) << name << " row " << row;
      // Row 0 is the header, so the field names are compared as well, and before[0][col] names the
      // field in a failure message.
      for (size_t col = 0; col < before[row].size(); ++col)
        EXPECT_TRUE(sameValue(before[row][col], after[row][col]))
            << name << " row " << row << " " << before[0][col] << ": \"" << before[row][col]
            << "\" became \"" << after[row][col] << "\"";
    }
  }
  // Equal dumps show that the records agree. This last check shows that the indexes built by the
  // loads match their data too.
  Result check = koral({"check", to});
  EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace
}  // namespace koral::tool::test
