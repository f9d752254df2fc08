// File routines: one per file per program. A routine keeps its file's handle and
// channel, honours the installation guard of its file, lays the record layout over
// its buffer, and puts the not-found text in the name field after a failed lookup.
// Errors the record manager reports are raised to the error trap.
#pragma once

#include <string>
#include <string_view>

#include "records/layout.h"
#include "runtime/record_manager.h"

namespace koral {

using rt::opClose;
using rt::opCreate;
using rt::opDelete;
using rt::opGetDirect;
using rt::opGetEqual;
using rt::opGetFirst;
using rt::opGetGreaterOrEqual;
using rt::opGetLast;
using rt::opGetNext;
using rt::opGetPosition;
using rt::opGetPrevious;
using rt::opInsert;
using rt::opOpen;
using rt::opUpdate;

// Which installation flag of the common block a file routine depends on.
enum class Guard {
  kNone,
  kPb,          // pbInstalled
  kPbControl,   // pbInstalled, or environment character 161 = "1"
  kGl,          // glInstalled
  kGlPb,        // glInstalled and pbInstalled
  kProfitPost,  // profitPostInstalled
  kAr,          // arInstalled
  kAp,          // apInstalled
  kTime,        // timeInstalled
};
bool guardOpen(Guard guard);

class KeyedFileRoutine {
 public:
  // name: the file's name (for a working copy its own name, e.g. "PBMASTN").
  KeyedFileRoutine(std::string name, const rec::Layout& layout, Guard guard = Guard::kNone,
                   const char* notFoundText = nullptr, const rec::Field* nameField = nullptr);

  // Performs fileOp with keyNumber; returns the status (also left in the parameter block).
  int op(int fileOp, int keyNumber = 0);

  // The file is a working copy that nothing reads before the program closes it: in
  // single-user mode its writes are held in memory and written out at the close (set
  // before opOpen or opCreate). A scratch copy, which no commit makes live, is never
  // synced.
  void holdWrites(bool scratch = false) {
    holdWrites_ = true;
    scratch_ = scratch;
  }

  const std::string& name() const { return name_; }
  bool isOpen() const { return channel_ > 0; }
  int recordLength() const { return recordLength_; }
  int32_t recordNumber() const { return recordNumber_; }  // after opOpen: record count

  // The record buffer and the position kept for opGetPosition / opGetDirect.
  std::string rec;
  std::string keyBuffer;

  void blank() { rec.assign(static_cast<size_t>(recordLength_), ' '); }
  std::string get(const rec::Field& f) const { return rec::get(rec, f); }
  void set(const rec::Field& f, std::string_view v) { rec::set(rec, f, v); }
  void setRight(const rec::Field& f, std::string_view v) { rec::setRight(rec, f, v); }
  double num(const rec::Field& f) const { return rec::number(rec, f); }

 private:
  std::string name_;
  const rec::Layout* layout_;
  Guard guard_;
  const char* notFoundText_;
  const rec::Field* nameField_;
  bool holdWrites_ = false;
  bool scratch_ = false;
  int handle_ = 0;
  int channel_ = 0;
  int recordLength_ = 0;
  int32_t recordNumber_ = 0;
};

// Creates `target` anew, empty, from its definition in KOIDX (koidx must be open):
// builds the 256-byte create block; error 244 when there is no usable one.
void createFromDefinition(KeyedFileRoutine& koidx, KeyedFileRoutine& target);
// The create block of a KOIDX record; false when it holds no usable keys.
bool createSpecFromKoidx(const std::string& koidxRecord, std::array<uint8_t, 256>& spec);

// Raises the error of a whole-pair operation (copy, rebuild) on the keyed file `name`
// that returned engine status `status`: a full disk and damage as the record manager
// reports them, any other failure as `otherwise`. The report names the file.
[[noreturn]] void raisePairError(const std::string& name, int status, int otherwise,
                                 const std::string& detail);

}  // namespace koral
