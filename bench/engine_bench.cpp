// Times the keyed-file engine against SQLite on the same work: inserts of 185-byte
// records with a 19-byte key, random exact lookups, a full scan in key order and
// updates. Prints operations per second for both and the ratio per line.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/engine_spec.h"
#include "runtime/keyed_engine.h"

namespace {

using koral::rt::KeyedFile;
using koral::rt::OpenMode;

constexpr size_t kRecordLength = 185;
constexpr size_t kKeyLength = 19;

struct Options {
  uint64_t records = 1000000;
  uint64_t updates = 100000;
  std::string dir;
};

// The key of record i: 19 digits, unique, in an order unrelated to i.
std::string keyOf(uint64_t i) {
  uint64_t mixed = (i * 0x9E3779B97F4A7C15ULL) ^ 0x5DEECE66DULL;
  char text[32];
  std::snprintf(text, sizeof text, "%019llu",
                static_cast<unsigned long long>(mixed % 10000000000000000000ULL));
  return std::string(text, kKeyLength);
}

std::string recordOf(uint64_t i, char fill) {
  std::string record = keyOf(i);
  record.resize(kRecordLength, fill);
  std::snprintf(record.data() + kKeyLength, 20, "%019llu", static_cast<unsigned long long>(i));
  record[kKeyLength + 19] = fill;
  return record;
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "engine_bench: %s\n", what.c_str());
  std::exit(1);
}

struct Timings {
  double insert = 0, lookup = 0, scan = 0, update = 0;
};

std::vector<uint64_t> randomOrder(uint64_t count, uint64_t limit, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> out(count);
  for (uint64_t& v : out) v = rng() % limit;
  return out;
}

Timings runEngine(const Options& o) {
  const std::string base = o.dir + "/BENCH";
  koral::rt::FileSpec spec;
  spec.recordLength = kRecordLength;
  spec.key0Unique = true;
  spec.keys = {koral::rt::KeyDefinition{{{1, static_cast<int>(kKeyLength)}}}};
  std::string error;
  if (KeyedFile::create(base, koral::rt::encodeSpec(spec), error) != 0) fail(error);
  Timings t;
  int status = 0;
  auto file = KeyedFile::open(base, OpenMode::kSingleUser, status, error);
  if (!file) fail(error);
  t.insert = seconds([&] {
    for (uint64_t i = 0; i < o.records; ++i)
      if (file->insert(recordOf(i, ' ')) != 0) fail("engine insert");
    if (file->flush() != 0) fail("engine flush");
  });
  std::string record, source(kRecordLength, ' ');
  auto probes = randomOrder(o.records, o.records, 7);
  t.lookup = seconds([&] {
    for (uint64_t i : probes) {
      std::memcpy(source.data(), keyOf(i).data(), kKeyLength);
      if (file->getEqual(0, source, record) != 0) fail("engine lookup");
    }
  });
  uint64_t seen = 0;
  t.scan = seconds([&] {
    for (int s = file->getFirst(0, record); s == 0; s = file->getNext(0, record)) ++seen;
  });
  if (seen != o.records) fail("engine scan");
  auto changes = randomOrder(o.updates, o.records, 11);
  t.update = seconds([&] {
    for (uint64_t i : changes) {
      std::memcpy(source.data(), keyOf(i).data(), kKeyLength);
      if (file->getEqual(0, source, record) != 0) fail("engine update lookup");
      record[kRecordLength - 1] = 'u';
      if (file->update(record) != 0) fail("engine update");
    }
    file->flush();
  });
  file.reset();
  return t;
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) fail(message ? message : sql);
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  return stmt;
}

Timings runSqlite(const Options& o) {
  const std::string path = o.dir + "/bench.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite open");
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  exec(db,
       "CREATE TABLE rec(id INTEGER PRIMARY KEY, k BLOB NOT NULL, data BLOB NOT NULL);"
       "CREATE UNIQUE INDEX rec_k ON rec(k);");
  Timings t;
  sqlite3_stmt* ins = prepare(db, "INSERT INTO rec(k, data) VALUES(?, ?)");
  t.insert = seconds([&] {
    exec(db, "BEGIN");
    for (uint64_t i = 0; i < o.records; ++i) {
      std::string record = recordOf(i, ' ');
      sqlite3_bind_blob(ins, 1, record.data(), kKeyLength, SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 2, record.data(), kRecordLength, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) fail(sqlite3_errmsg(db));
      sqlite3_reset(ins);
    }
    exec(db, "COMMIT");
  });
  sqlite3_stmt* get = prepare(db, "SELECT data FROM rec WHERE k = ?");
  std::string record;
  auto probes = randomOrder(o.records, o.records, 7);
  t.lookup = seconds([&] {
    for (uint64_t i : probes) {
      std::string key = keyOf(i);
      sqlite3_bind_blob(get, 1, key.data(), kKeyLength, SQLITE_TRANSIENT);
      if (sqlite3_step(get) != SQLITE_ROW) fail("sqlite lookup");
      record.assign(static_cast<const char*>(sqlite3_column_blob(get, 0)),
                    sqlite3_column_bytes(get, 0));
      sqlite3_reset(get);
    }
  });
  sqlite3_stmt* scan = prepare(db, "SELECT data FROM rec ORDER BY k");
  uint64_t seen = 0;
  t.scan = seconds([&] {
    while (sqlite3_step(scan) == SQLITE_ROW) {
      record.assign(static_cast<const char*>(sqlite3_column_blob(scan, 0)),
                    sqlite3_column_bytes(scan, 0));
      ++seen;
    }
  });
  if (seen != o.records) fail("sqlite scan");
  sqlite3_stmt* upd = prepare(db, "UPDATE rec SET data = ? WHERE k = ?");
  auto changes = randomOrder(o.updates, o.records, 11);
  t.update = seconds([&] {
    exec(db, "BEGIN");
    for (uint64_t i : changes) {
      std::string key = keyOf(i);
      sqlite3_bind_blob(get, 1, key.data(), kKeyLength, SQLITE_TRANSIENT);
      if (sqlite3_step(get) != SQLITE_ROW) fail("sqlite update lookup");
      record.assign(static_cast<const char*>(sqlite3_column_blob(get, 0)),
                    sqlite3_column_bytes(get, 0));
      sqlite3_reset(get);
      record[kRecordLength - 1] = 'u';
      sqlite3_bind_blob(upd, 1, record.data(), kRecordLength, SQLITE_TRANSIENT);
      sqlite3_bind_blob(upd, 2, key.data(), kKeyLength, SQLITE_TRANSIENT);
      if (sqlite3_step(upd) != SQLITE_DONE) fail(sqlite3_errmsg(db));
      sqlite3_reset(upd);
    }
    exec(db, "COMMIT");
  });
  for (sqlite3_stmt* s : {ins, get, scan, upd}) sqlite3_finalize(s);
  sqlite3_close(db);
  return t;
}

void printLine(const char* name, uint64_t ops, double engine, double sqlite) {
  double e = ops / engine, s = ops / sqlite;
  std::printf("%-22s %14.0f %14.0f %8.2f\n", name, e, s, e / s);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) {
      o.records = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: engine_bench [--records N] [--dir DIRECTORY]\n");
      std::exit(2);
    }
  }
  if (o.records == 0) fail("--records must be above 0");
  o.updates = std::min<uint64_t>(100000, o.records);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  bool own = o.dir.empty();
  if (own) {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
    o.dir = pattern;
  }
  std::printf("records %llu of %zu bytes, key %zu bytes, updates %llu, in %s\n",
              static_cast<unsigned long long>(o.records), kRecordLength, kKeyLength,
              static_cast<unsigned long long>(o.updates), o.dir.c_str());
  std::printf(
      "engine: single-user mode; SQLite %s: WAL, synchronous=NORMAL, one transaction per "
      "write phase\n",
      sqlite3_libversion());
  Timings e = runEngine(o);
  Timings s = runSqlite(o);
  std::printf("%-22s %14s %14s %8s\n", "operation", "engine ops/s", "sqlite ops/s", "ratio");
  printLine("insert", o.records, e.insert, s.insert);
  printLine("getEqual (random)", o.records, e.lookup, s.lookup);
  printLine("scan in key order", o.records, e.scan, s.scan);
  printLine("update (random)", o.updates, e.update, s.update);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident set %ld MiB (both runs, one process)\n", usage.ru_maxrss / 1024);
  if (own) std::filesystem::remove_all(o.dir);
  return 0;
}
