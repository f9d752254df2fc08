// The keyed-file engine against a plain model: the same seeded random operations on
// both, every result compared. Some cases work through two handles of one pair, each
// with its own current record, the way a program reads a file again in the middle of a
// pass over it.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "runtime/engine_test_util.h"
#include "runtime/keyed_engine.h"

namespace koral::rt {
namespace {

using testing::recordOf;

// Records by number plus, per key, the ordered set of (key bytes, record number); the
// current record of each handle.
class Model {
 public:
  explicit Model(const FileSpec& spec) : spec_(spec), order_(spec.keys.size()) {}

  struct Handle {
    bool hasCurrent = false;
    uint32_t current = 0;
    std::string position;
  };
  // The handle the next operations act through.
  void use(size_t handle) {
    if (handles_.size() <= handle) handles_.resize(handle + 1);
    active_ = handle;
  }
  void forgetPositions() { handles_.assign(handles_.size(), Handle{}); }

  int insert(const std::string& r) {
    if (clash(r, 0)) return kDuplicateKey;
    uint32_t n = free_.empty() ? ++slots_ : *free_.begin();
    free_.erase(n);
    put(n, r);
    return kOk;
  }
  // Through a handle whose record another handle removed: its slot, free or taken again.
  int update(const std::string& r) {
    Handle& h = handles_[active_];
    if (!h.hasCurrent || !records_.count(h.current)) return kNoCurrentRecord;
    if (clash(r, h.current)) return kDuplicateKey;
    uint32_t n = h.current;
    drop(n);
    put(n, r);
    return kOk;
  }
  int remove() {
    Handle& h = handles_[active_];
    if (!h.hasCurrent || !records_.count(h.current)) return kNoCurrentRecord;
    h.position = records_[h.current];
    drop(h.current);
    free_.insert(h.current);
    h.hasCurrent = false;
    return kOk;
  }
  int equal(int k, const std::string& src, std::string& out, bool orGreater) {
    auto it = order_[k].lower_bound({key(k, src), 0});
    if (it == order_[k].end()) return orGreater ? kEndOfFile : kKeyNotFound;
    if (!orGreater && it->first != key(k, src)) return kKeyNotFound;
    return take(it->second, out);
  }
  int first(int k, bool last, std::string& out) {
    if (order_[k].empty()) return kEndOfFile;
    return take(last ? order_[k].rbegin()->second : order_[k].begin()->second, out);
  }
  int next(int k, bool forward, std::string& out) {
    const Handle& h = handles_[active_];
    if (h.position.empty()) return kNoCurrentRecord;
    std::pair<std::string, uint32_t> at{key(k, h.position), h.current};
    const auto& o = order_[k];
    if (forward) {
      auto it = o.upper_bound(at);
      return it == o.end() ? kEndOfFile : take(it->second, out);
    }
    auto it = o.lower_bound(at);
    return it == o.begin() ? kEndOfFile : take(std::prev(it)->second, out);
  }
  int direct(uint32_t n, std::string& out) {
    return records_.count(n) ? take(n, out) : kKeyNotFound;
  }
  size_t size() const { return records_.size(); }
  uint32_t slots() const { return slots_; }
  const Handle& handle() const { return handles_[active_]; }

 private:
  std::string key(int k, const std::string& r) const {
    std::string out;
    for (const KeySegment& s : spec_.keys[k].segments) out += r.substr(s.position - 1, s.length);
    return out;
  }
  bool clash(const std::string& r, uint32_t self) const {
    if (!spec_.key0Unique) return false;
    for (auto it = order_[0].lower_bound({key(0, r), 0});
         it != order_[0].end() && it->first == key(0, r); ++it)
      if (it->second != self) return true;
    return false;
  }
  void put(uint32_t n, const std::string& r) {
    records_[n] = r;
    for (size_t k = 0; k < order_.size(); ++k) order_[k].insert({key(static_cast<int>(k), r), n});
    handles_[active_] = Handle{true, n, r};
  }
  void drop(uint32_t n) {
    for (size_t k = 0; k < order_.size(); ++k)
      order_[k].erase({key(static_cast<int>(k), records_[n]), n});
    records_.erase(n);
  }
  int take(uint32_t n, std::string& out) {
    out = records_[n];
    handles_[active_] = Handle{true, n, out};
    return kOk;
  }

  FileSpec spec_;
  std::vector<std::set<std::pair<std::string, uint32_t>>> order_;
  std::map<uint32_t, std::string> records_;
  std::set<uint32_t> free_;
  uint32_t slots_ = 0;
  std::vector<Handle> handles_ = std::vector<Handle>(1);
  size_t active_ = 0;
};

// A record whose key bytes come from a small alphabet, so keys collide often; narrow:
// most key bytes fixed, so that a few keys are read, written and read again all the time.
std::string randomRecord(std::mt19937& rng, bool narrow) {
  std::string r(32, ' ');
  for (size_t i = 0; i < r.size(); ++i) r[i] = i < 12 ? "ab"[rng() % 2] : "abc"[rng() % 3];
  if (narrow) {
    for (size_t i : {2, 3, 5, 6, 9, 10, 20, 21}) r[i] = 'a';
  }
  return r;
}

// Key 0 of two segments that follow each other in the record (read as one piece).
FileSpec adjacentKeySpec(bool unique) {
  FileSpec spec = testing::twoKeySpec(unique);
  spec.keys[0] = KeyDefinition{{{1, 2}, {3, 2}, {5, 3}}};
  return spec;
}

struct ModelCase {
  const char* label;
  bool unique;
  OpenMode mode;
  int operations;
  size_t heldBudget = 0;  // hold the writes (a working copy) within this many bytes
  size_t handles = 1;     // handles on the pair, each operation through one at random
  bool narrow = false;    // few distinct keys (see randomRecord)
  bool adjacent = false;  // key 0 of adjacent segments
};

class EngineModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(EngineModel, MatchesTheModel) {
  const ModelCase& c = GetParam();
  testing::ScratchDir dir;
  const FileSpec spec = c.adjacent ? adjacentKeySpec(c.unique) : testing::twoKeySpec(c.unique);
  std::string error;
  ASSERT_EQ(KeyedFile::create(dir.base("M"), encodeSpec(spec), error), kOk) << error;
  std::vector<std::unique_ptr<KeyedFile>> files;
  auto openAll = [&] {
    for (size_t h = 0; h < c.handles; ++h) {
      files.push_back(testing::openOrDie(dir.base("M"), c.mode));
      if (c.heldBudget > 0) files.back()->holdWrites(c.heldBudget);
    }
  };
  openAll();
  Model model(spec);
  model.use(c.handles - 1);
  std::mt19937 rng(1234);
  for (int i = 0; i < c.operations; ++i) {
    const int op = static_cast<int>(rng() % 14), key = static_cast<int>(rng() % 2);
    const size_t h = c.handles > 1 ? rng() % c.handles : 0;
    KeyedFile* file = files[h].get();
    model.use(h);
    std::string src = randomRecord(rng, c.narrow), got, want, pos;
    int a = 0, b = 0;
    switch (op) {
      case 0:
      case 1:
        a = file->insert(src);
        b = model.insert(src);
        break;
      case 2:
        a = file->update(src);
        b = model.update(src);
        break;
      case 3:
        a = file->remove();
        b = model.remove();
        break;
      case 4:
        a = file->getEqual(key, src, got);
        b = model.equal(key, src, want, false);
        break;
      case 5:
        a = file->getGreaterOrEqual(key, src, got);
        b = model.equal(key, src, want, true);
        break;
      case 6:
        a = file->getFirst(key, got);
        b = model.first(key, false, want);
        break;
      case 7:
        a = file->getLast(key, got);
        b = model.first(key, true, want);
        break;
      case 8:
      case 9:
        a = file->getNext(key, got);
        b = model.next(key, true, want);
        break;
      case 10:
        a = file->getPrevious(key, got);
        b = model.next(key, false, want);
        break;
      case 11:
        if (rng() % 4 == 0) {  // now and then everything out to the disk
          a = file->flush();
          b = kOk;
          break;
        }
        [[fallthrough]];
      case 12: {
        uint32_t n = static_cast<uint32_t>(rng() % (model.slots() + 2));
        a = file->getDirect(testing::keyedPosition(n), got);
        b = model.direct(n, want);
        break;
      }
      default:
        a = file->getPosition(pos);
        b = model.handle().hasCurrent ? kOk : kNoCurrentRecord;
        if (a == kOk) {
          EXPECT_EQ(pos, testing::keyedPosition(model.handle().current)) << i;
        }
        break;
    }
    ASSERT_EQ(a, b) << c.label << " operation " << i << " op " << op;
    if (a == kOk) {
      ASSERT_EQ(got, want) << c.label << " operation " << i << " op " << op;
    }
    if (i % 500 == 499) {
      ASSERT_EQ(file->recordCount(), model.size()) << i;
      if (i % 1000 == 999) {  // reopen: the position is lost, the records are not
        files.clear();
        ASSERT_EQ(KeyedFile::check(dir.base("M"), error), kOk) << error;
        openAll();
        model.forgetPositions();
      }
    }
  }
  files.clear();
  EXPECT_EQ(KeyedFile::check(dir.base("M"), error), kOk) << error;
  // An index built again from the data, in place or for a copy, reads as the model does.
  ASSERT_EQ(KeyedFile::rebuildIndex(dir.base("M"), nullptr, error), kOk) << error;
  ASSERT_EQ(KeyedFile::copyPair(dir.base("M"), dir.base("C"), error), kOk) << error;
  for (const char* name : {"M", "C"}) {
    EXPECT_EQ(KeyedFile::check(dir.base(name), error), kOk) << name << ": " << error;
    auto file = testing::openOrDie(dir.base(name), c.mode);
    model.forgetPositions();
    model.use(0);
    for (int key = 0; key < 2; ++key) {
      std::string got, want;
      int a = file->getFirst(key, got), b = model.first(key, false, want);
      for (size_t read = 0; a == kOk && b == kOk; ++read) {
        ASSERT_EQ(got, want) << c.label << " " << name << " key " << key << " entry " << read;
        a = file->getNext(key, got);
        b = model.next(key, true, want);
      }
      EXPECT_EQ(a, b) << c.label << " " << name << " key " << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EngineModel,
    ::testing::Values(
        ModelCase{"unique single-user", true, OpenMode::kSingleUser, 6000},
        ModelCase{"duplicates single-user", false, OpenMode::kSingleUser, 6000},
        ModelCase{"unique held", true, OpenMode::kSingleUser, 6000, 32 * 20},
        ModelCase{"duplicates held", false, OpenMode::kSingleUser, 6000, 32 * 20},
        ModelCase{"unique shared", true, OpenMode::kShared, 2500},
        ModelCase{"duplicates shared", false, OpenMode::kShared, 2500},
        ModelCase{"unique single-user, two handles", true, OpenMode::kSingleUser, 6000, 0, 2},
        ModelCase{"duplicates held, two handles", false, OpenMode::kSingleUser, 6000, 32 * 20, 2},
        ModelCase{"duplicates shared, two handles", false, OpenMode::kShared, 2500, 0, 2},
        ModelCase{"unique single-user, few keys", true, OpenMode::kSingleUser, 6000, 0, 1, true},
        ModelCase{"duplicates single-user, few keys", false, OpenMode::kSingleUser, 6000, 0, 1,
                  true},
        ModelCase{"duplicates held, few keys, two handles", false, OpenMode::kSingleUser, 6000,
                  32 * 20, 2, true},
        ModelCase{"unique single-user, adjacent segments", true, OpenMode::kSingleUser, 6000, 0, 1,
                  false, true}),
    [](const auto& info) {
      return std::string(info.param.unique ? "Unique" : "Duplicates") +
             (info.param.mode == OpenMode::kShared ? "Shared"
              : info.param.heldBudget > 0          ? "Held"
                                                   : "SingleUser") +
             (info.param.handles > 1 ? "TwoHandles" : "") + (info.param.narrow ? "FewKeys" : "") +
             (info.param.adjacent ? "AdjacentSegments" : "");
    });

}  // namespace
}  // namespace koral::rt
