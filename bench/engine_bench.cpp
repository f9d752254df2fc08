// Times the keyed-file engine on the same work as three baselines: inserts of 185-byte
// records with a 19-byte key, random exact lookups, a full scan in key order and
// updates. Baselines: SQLite with a rowid table and a unique index on the key (two
// B-trees), SQLite with a WITHOUT ROWID table keyed by the record key (one B-tree), and
// LMDB alone (the records as values under their keys in one database, with the engine's
// batching and syncs: the limit of an engine standing on LMDB). Every write phase ends
// on the disk (the engine's flush, SQLite's commit with synchronous=FULL, LMDB's sync).
// Prints operations per second of each and the engine's ratio to the better SQLite and
// to LMDB.
#include <lmdb.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// recordOf lays a record out as 19 key digits at offset 0, the 19 digits of its number at offset
// 19, and fill up to offset 184. All runners store these same bytes, which keeps their timings
// comparable.
constexpr size_t kRecordLength = 185;
constexpr size_t kKeyLength = 19;

struct Options {
  uint64_t records = 1000000;
  uint64_t updates = 100000;
  // Empty means that main makes a scratch directory and removes it at the end.
  std::string dir;
};

// The key of record i: 19 digits, unique, in an order unrelated to i.
std::string keyOf(uint64_t i) {
  // The product wraps at 64 bits. For i = 0 it is 0 and the XOR leaves 25214903917, which prints
  // as 0000000025214903917.
  uint64_t mixed = (i * 0x9E3779B97F4A7C15ULL) ^ 0x5DEECE66DULL;
  char text[32];
  // The remainder is below 10^19, so it has at most 19 digits and the padding gives exactly
  // kKeyLength of them; the string built below relies on that length.
  std::snprintf(text, sizeof text, "%019llu",
                static_cast<unsigned long long>(mixed % 10000000000000000000ULL));
  return std::string(text, kKeyLength);
}

std::string recordOf(uint64_t i, char fill) {
  std::string record = keyOf(i);
  record.resize(kRecordLength, fill);
  // The size 20 covers 19 digits and the terminating null, which lands at offset 38. The next line
  // puts fill over that null. For i = 42, offsets 19 to 37 hold 17 zeros and then 42.
  std::snprintf(record.data() + kKeyLength, 20, "%019llu", static_cast<unsigned long long>(i));
  record[kKeyLength + 19] = fill;
  return record;
}

// Times one whole phase per call, so the indirect call through std::function is paid once and not
// per operation. The steady clock does not jump when the system time is set.
double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "engine_bench: %s\n", what.c_str());
  std::exit(1);
}

// Seconds per phase, not rates; printLine divides the operation counts by them.
struct Timings {
  double insert = 0, lookup = 0, scan = 0, update = 0;
};

// Draws with replacement: a number can come up twice and another not at all. The fixed seed gives
// each runner the same sequence, 7 for lookups and 11 for updates. The limit must be above 0
// because of the remainder, which parse ensures by refusing 0 records.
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
  // The one key covers the first 19 bytes of the record, where recordOf puts the key digits.
  spec.keys = {koral::rt::KeyDefinition{{{1, static_cast<int>(kKeyLength)}}}};
  std::string error;
  if (KeyedFile::create(base, koral::rt::encodeSpec(spec), error) != 0) fail(error);
  Timings t;
  int status = 0;
  auto file = KeyedFile::open(base, OpenMode::kSingleUser, status, error);
  if (!file) fail(error);
  t.insert = seconds([&] {
    // Building the record is inside the timed loop here and in the other runners, so its cost
    // weighs on all of them alike.
    for (uint64_t i = 0; i < o.records; ++i)
      if (file->insert(recordOf(i, ' ')) != 0) fail("engine insert");
    if (file->flush() != 0) fail("engine flush");
  });
  std::string record, source(kRecordLength, ' ');
  // Drawn before the clock starts, so that generating random numbers does not count as lookup
  // time.
  auto probes = randomOrder(o.records, o.records, 7);
  t.lookup = seconds([&] {
    for (uint64_t i : probes) {
      // getEqual takes the key from a buffer laid out like a record, so only the first 19 bytes
      // change between probes and the rest stays blank.
      std::memcpy(source.data(), keyOf(i).data(), kKeyLength);
      if (file->getEqual(0, source, record) != 0) fail("engine lookup");
    }
  });
  uint64_t seen = 0;
  t.scan = seconds([&] {
    // Any status other than 0 ends the loop, be it the end of the file or an error. The comparison
    // of seen with the record count afterwards tells a full scan from one cut short.
    for (int s = file->getFirst(0, record); s == 0; s = file->getNext(0, record)) ++seen;
  });
  if (seen != o.records) fail("engine scan");
  auto changes = randomOrder(o.updates, o.records, 11);
  t.update = seconds([&] {
    for (uint64_t i : changes) {
      std::memcpy(source.data(), keyOf(i).data(), kKeyLength);
      if (file->getEqual(0, source, record) != 0) fail("engine update lookup");
      // Offset 184 lies beyond the key, so the update changes data and leaves the record's key as
      // it was.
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

// The caller owns the statement and must finalize it before closing the database. Length -1 makes
// SQLite read the text up to its null.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  return stmt;
}

// withoutRowid: the table is its key's B-tree; else a rowid table with a unique index.
Timings runSqlite(const Options& o, bool withoutRowid) {
  const std::string path = o.dir + (withoutRowid ? "/keyed.sqlite" : "/rowid.sqlite");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite open");
  // FULL: a commit is on the disk when it returns, as the engine's flush and LMDB's sync.
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  // There is no IF NOT EXISTS, so the run stops here if the directory already holds this database
  // from an earlier run. In the rowid form SQLite assigns id itself, since the insert names only k
  // and data.
  exec(db, withoutRowid ? "CREATE TABLE rec(k BLOB PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID;"
                        : "CREATE TABLE rec(id INTEGER PRIMARY KEY, k BLOB NOT NULL, data BLOB "
                          "NOT NULL);"
                          "CREATE UNIQUE INDEX rec_k ON rec(k);");
  Timings t;
  sqlite3_stmt* ins = prepare(db, "INSERT INTO rec(k, data) VALUES(?, ?)");
  t.insert = seconds([&] {
    // One transaction spans the phase, and its COMMIT is timed too. Without it each insert would
    // be a transaction of its own with its own sync.
    exec(db, "BEGIN");
    for (uint64_t i = 0; i < o.records; ++i) {
      std::string record = recordOf(i, ' ');
      // SQLITE_TRANSIENT makes SQLite copy the bytes. A reset keeps the bindings, so a borrowed
      // pointer would outlast the record, which dies at the end of each pass.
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
      // The column pointer is good only until the statement is stepped or reset, so the row is
      // copied out before the reset.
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
      // The parameters are numbered as they stand in the UPDATE: data is 1 and the key is 2, the
      // reverse of the INSERT.
      sqlite3_bind_blob(upd, 1, record.data(), kRecordLength, SQLITE_TRANSIENT);
      sqlite3_bind_blob(upd, 2, key.data(), kKeyLength, SQLITE_TRANSIENT);
      if (sqlite3_step(upd) != SQLITE_DONE) fail(sqlite3_errmsg(db));
      sqlite3_reset(upd);
    }
    exec(db, "COMMIT");
  });
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so these go
  // first.
  for (sqlite3_stmt* s : {ins, get, scan, upd}) sqlite3_finalize(s);
  sqlite3_close(db);
  return t;
}

void check(int rc, const char* what) {
  if (rc != 0) fail(std::string("lmdb ") + what + ": " + mdb_strerror(rc));
}

// LMDB alone, set up as the engine sets up its index: one file, the same flags and map
// size rule, write transactions of up to 100,000 operations, a sync at the end of each
// write phase; reads in one read transaction renewed every 10,000 operations.
Timings runLmdb(const Options& o) {
  constexpr int kBatch = 100000, kRenew = 10000;
  const std::string path = o.dir + "/alone.lmdb";
  MDB_env* env = nullptr;
  check(mdb_env_create(&env), "create");
  // Doubles from 1 GiB until the map holds four times the raw record bytes. A million records need
  // 740,000,000 bytes and stay at 1 GiB; ten million need 7.4 billion and get 8 GiB.
  size_t map = size_t{1} << 30;
  while (map < 4 * o.records * kRecordLength) map *= 2;
  check(mdb_env_set_mapsize(env, map), "map size");
  // MDB_NOSUBDIR makes the path the data file itself instead of a directory. MDB_NOMETASYNC lets a
  // commit return before its meta page is synced, which is why both write phases end with a forced
  // mdb_env_sync.
  check(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_NOMETASYNC | MDB_NORDAHEAD,
                     0664),
        "open");
  MDB_txn* txn = nullptr;
  MDB_dbi dbi = 0;
  check(mdb_txn_begin(env, nullptr, 0, &txn), "begin");
  // Opens the unnamed main database in the transaction that the insert phase goes on to use. Once
  // that commits, the handle serves the later transactions too.
  check(mdb_dbi_open(txn, nullptr, 0, &dbi), "dbi");
  Timings t;
  int ops = 0;
  // Counts one operation and, at the batch limit, ends the transaction and puts a new one in txn,
  // which the phases share by reference. With 250,000 inserts it commits after 100,000 and
  // 200,000; the last 50,000 wait for the commit after the loop.
  auto commitEvery = [&](int batch, unsigned flags) {
    if (++ops < batch) return;
    check(mdb_txn_commit(txn), "commit");
    check(mdb_txn_begin(env, nullptr, flags, &txn), "begin");
    ops = 0;
  };
  t.insert = seconds([&] {
    for (uint64_t i = 0; i < o.records; ++i) {
      std::string record = recordOf(i, ' ');
      MDB_val k{kKeyLength, record.data()}, v{kRecordLength, record.data()};
      // MDB_NOOVERWRITE turns a duplicate key into an error, matching the unique keys of the other
      // runners. The key and value both point into record, which can go after the call because
      // LMDB copies them.
      check(mdb_put(txn, dbi, &k, &v, MDB_NOOVERWRITE), "put");
      commitEvery(kBatch, 0);
    }
    check(mdb_txn_commit(txn), "commit");
    check(mdb_env_sync(env, 1), "sync");
  });
  std::string record;
  check(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), "begin");
  // The insert phase can leave a partial batch in the count, which would make the first renewal
  // come early.
  ops = 0;
  auto probes = randomOrder(o.records, o.records, 7);
  t.lookup = seconds([&] {
    for (uint64_t i : probes) {
      std::string key = keyOf(i);
      MDB_val k{kKeyLength, key.data()}, v;
      check(mdb_get(txn, dbi, &k, &v), "get");
      // The value points into the memory map and is good only while the transaction lasts, so it
      // is copied before commitEvery can end that transaction.
      record.assign(static_cast<const char*>(v.mv_data), v.mv_size);
      commitEvery(kRenew, MDB_RDONLY);
    }
  });
  uint64_t seen = 0;
  t.scan = seconds([&] {
    MDB_cursor* cursor = nullptr;
    // The scan runs in the read transaction that the lookups left open and does not renew it.
    check(mdb_cursor_open(txn, dbi, &cursor), "cursor");
    MDB_val k, v;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      record.assign(static_cast<const char*>(v.mv_data), v.mv_size);
      ++seen;
    }
    // A cursor in a read-only transaction is not freed with it, so it is closed before the abort
    // below.
    mdb_cursor_close(cursor);
  });
  if (seen != o.records) fail("lmdb scan");
  mdb_txn_abort(txn);
  auto changes = randomOrder(o.updates, o.records, 11);
  check(mdb_txn_begin(env, nullptr, 0, &txn), "begin");
  ops = 0;
  t.update = seconds([&] {
    for (uint64_t i : changes) {
      std::string key = keyOf(i);
      MDB_val k{kKeyLength, key.data()}, v;
      check(mdb_get(txn, dbi, &k, &v), "update get");
      record.assign(static_cast<const char*>(v.mv_data), v.mv_size);
      record[kRecordLength - 1] = 'u';
      // The map is read-only to the program, so the change is made in the copy and v is turned to
      // point at that copy.
      v = MDB_val{kRecordLength, record.data()};
      check(mdb_put(txn, dbi, &k, &v, 0), "update put");
      commitEvery(kBatch, 0);
    }
    check(mdb_txn_commit(txn), "commit");
    check(mdb_env_sync(env, 1), "sync");
  });
  mdb_env_close(env);
  return t;
}

// One line: ops/s of each, then the engine over the better SQLite and over LMDB.
void printLine(const char* name, uint64_t ops, double engine, double rowid, double keyed,
               double lmdb) {
  // At 200,000 ops/s for the engine, 80,000 for rowid and 100,000 for keyed, the SQLite ratio is
  // 2.00. Above 1 means that the engine is faster.
  double e = ops / engine, r = ops / rowid, k = ops / keyed, l = ops / lmdb;
  std::printf("%-18s %12.0f %12.0f %12.0f %12.0f %8.2f %8.2f\n", name, e, r, k, l,
              e / std::max(r, k), e / l);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) {
      // Text that does not start with a number gives 0, which the check after the loop refuses.
      o.records = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else {
      // An option without its value ends up here as well as an unknown one. Status 2 marks wrong
      // usage, where fail exits with 1.
      std::fprintf(stderr, "usage: engine_bench [--records N] [--dir DIRECTORY]\n");
      std::exit(2);
    }
  }
  if (o.records == 0) fail("--records must be above 0");
  // Caps the updates at the number of records: 5,000 records get 5,000 updates.
  o.updates = std::min<uint64_t>(100000, o.records);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  bool own = o.dir.empty();
  if (own) {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters in place, so pattern is the
    // directory's path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
    o.dir = pattern;
  }
  std::printf("records %llu of %zu bytes, key %zu bytes, updates %llu, in %s\n",
              static_cast<unsigned long long>(o.records), kRecordLength, kKeyLength,
              static_cast<unsigned long long>(o.updates), o.dir.c_str());
  std::printf(
      "engine: single-user mode; SQLite %s: WAL, synchronous=FULL, one transaction per "
      "write phase, rowid table + unique index and WITHOUT ROWID table; %s alone\n",
      sqlite3_libversion(), MDB_VERSION_STRING);
  Timings e = runEngine(o);
  Timings r = runSqlite(o, false);
  Timings k = runSqlite(o, true);
  Timings l = runLmdb(o);
  std::printf("%-18s %12s %12s %12s %12s %8s %8s\n", "operation", "engine", "sqlite-rowid",
              "sqlite-keyed", "lmdb", "/sqlite", "/lmdb");
  printLine("insert", o.records, e.insert, r.insert, k.insert, l.insert);
  printLine("getEqual", o.records, e.lookup, r.lookup, k.lookup, l.lookup);
  printLine("scan", o.records, e.scan, r.scan, k.scan, l.scan);
  printLine("update", o.updates, e.update, r.update, k.update, l.update);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, hence the division to MiB. The peak covers the whole process and
  // cannot be split between the runners.
  std::printf("peak resident set %ld MiB (all runs, one process; ops/s, ratios of ops/s)\n",
              usage.ru_maxrss / 1024);
  // Only a directory made here is removed; one named with --dir keeps its database files.
  if (own) std::filesystem::remove_all(o.dir);
  return 0;
}
