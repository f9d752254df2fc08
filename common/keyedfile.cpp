// The file routine and the create-block algorithm.
#include "common/keyedfile.h"

#include "common/numbers.h"
#include "common/program.h"
#include "records/koidx.h"
#include "runtime/keyed_engine.h"

namespace koral {

// Runs file operations for many routines through the one parameter block of program(), and creates
// files from their KOIDX definitions. A routine loads its name, handle and channel into the block
// before the record manager is called and takes handle and channel back afterwards, so routines
// can take turns with the block. A closed guard ends an operation with status 0 before the block's
// file fields or the record are touched. Creating a file has a fixed order: find the definition,
// fill the shared create area, then run opCreate.
bool guardOpen(Guard guard) {
  const CommonBlock& b = program().cb;
  switch (guard) {
    case Guard::kNone: return true;
    case Guard::kPb: return b.pbInstalled != 0;
    case Guard::kPbControl: return b.pbInstalled != 0 || b.envCode(161) == '1';
    case Guard::kGl: return b.glInstalled != 0;
    case Guard::kGlPb: return b.glInstalled != 0 && b.pbInstalled != 0;
    case Guard::kProfitPost: return b.profitPostInstalled != 0;
    case Guard::kAr: return b.arInstalled != 0;
    case Guard::kAp: return b.apInstalled != 0;
    case Guard::kTime: return b.timeInstalled != 0;
  }
  // Reached just for a value outside the enumerators, which counts as unguarded.
  return true;
}

// The layout, the text and the name field are kept as pointers, so they must outlive the routine.
// The layout's length holds until an open or create reports the file's own.
KeyedFileRoutine::KeyedFileRoutine(std::string name, const rec::Layout& layout, Guard guard,
                                   const char* notFoundText, const rec::Field* nameField)
    : name_(std::move(name)),
      layout_(&layout),
      guard_(guard),
      notFoundText_(notFoundText),
      nameField_(nameField),
      recordLength_(layout.length) {
  blank();
}

int KeyedFileRoutine::op(int fileOp, int keyNumber) {
  Program& p = program();
  rt::FileBlock& b = p.fb;
  if (!guardOpen(guard_)) {
    b.fileStatus = 0;
    return 0;
  }
  b.fileOp = fileOp;
  b.keyNumber = keyNumber;
  b.fileName = name_;
  b.fileHandle = handle_;
  b.fileChannel = channel_;
  b.holdWrites = holdWrites_;
  b.scratch = scratch_;
  // The position travels in the shared block for these two operations alone: in here for
  // opGetDirect, out below for opGetPosition. Between them each routine keeps its own copy.
  if (fileOp == opGetDirect) b.keyBuffer = keyBuffer;
  rt::recordManager(b, rec);
  // Taken back before the error check, so the routine's state follows the record manager even when
  // an error is thrown.
  handle_ = b.fileHandle;
  channel_ = b.fileChannel;
  if (fileOp == opGetPosition) keyBuffer = b.keyBuffer;
  // A status alone, such as a record not found, is simply returned. An error is thrown, or, when
  // the program resumes after file errors, reported; trap level 2 then sends the next one to
  // secondLevelTrap. The result is nonzero even if the status was 0.
  if (b.fileError != 0) {
    ErrorNumber e{b.fileError, b.detail};
    if (!p.resumeAfterFileError) throw e;
    if (p.trapLevel > 1) secondLevelTrap();
    else reportError(e);
    p.trapLevel = 2;
    return b.fileStatus == 0 ? 1 : b.fileStatus;
  }
  if ((fileOp == opOpen || fileOp == opCreate) && b.fileStatus == 0) {
    recordLength_ = b.recordLength;
    recordNumber_ = b.recordNumber;
    // Keeps what the record holds and cuts it or fills it with blanks to the file's length.
    rec.resize(static_cast<size_t>(recordLength_), ' ');
  }
  if (fileOp == opGetEqual && b.fileStatus != 0 && notFoundText_ && nameField_)
    set(*nameField_, notFoundText_);
  return b.fileStatus;
}

// Reads keyNumber1 onwards as a list: a segment count, then position and length for each segment,
// then the next key, until a count of 0 or less. On false the block may be partly filled.
bool createSpecFromKoidx(const std::string& r, std::array<uint8_t, 256>& spec) {
  spec.fill(0);
  spec[49] = 176;
  spec[50] = 1;
  spec[253] = 2;
  spec[254] = 253;
  auto put16 = [&](size_t at, int v) {
    spec[at] = static_cast<uint8_t>(v & 0xFF);
    spec[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  put16(51, static_cast<int>(rec::number(r, rec::koidx::definedRecordLength)));
  // The flag is stored inverted: "Y" gives 0, anything else 1.
  spec[53] = rec::get(r, rec::koidx::definedFlag) == "Y" ? 0 : 1;
  int next = 1;
  auto take = [&]() {
    // Past keyNumber80, or where the layout has no such field, the value is 0, so a list without a
    // closing 0 still ends.
    const rec::Field* f =
        next <= 80 ? rec::find(rec::koidx::layout, "keyNumber" + std::to_string(next++)) : nullptr;
    return f ? static_cast<int>(rec::number(r, *f)) : 0;
  };
  size_t at = 54;
  int keys = 0, longest = 0;
  // Each write after which the next write offset would lie beyond 249 is refused.
  auto room = [&](size_t width) { return at + width <= 249; };
  for (;;) {
    int segments = take();
    if (segments <= 0) break;
    if (!room(1)) return false;
    spec[at++] = static_cast<uint8_t>(segments);
    int total = 0;
    for (int s = 0; s < segments; ++s) {
      int position = take(), length = take();
      if (!room(2)) return false;
      put16(at, position);
      at += 2;
      if (!room(1)) return false;
      spec[at++] = static_cast<uint8_t>(length);
      total += length;
    }
    ++keys;
    if (total > longest) longest = total;
  }
  if (keys == 0 || longest <= 0) return false;
  // Goes in last because it needs every key: with keys of 3 and 10 + 5 characters it is 15 + 1 =
  // 16.
  put16(5, longest + 1);
  return true;
}

void createFromDefinition(KeyedFileRoutine& koidx, KeyedFileRoutine& target) {
  // The lookup uses the routine's own record buffer, so whatever koidx.rec held before is lost.
  koidx.set(rec::koidx::definedFileName, target.name());
  if (koidx.op(opGetEqual) != 0) raiseError(244, "no definition of " + target.name());
  // opCreate takes the key description from this shared area, so no other create may come between.
  // Both 244 errors are raised before target is touched.
  if (!createSpecFromKoidx(koidx.rec, rt::createArea()))
    raiseError(244, "no usable keys for " + target.name());
  target.op(opCreate);
}

void raisePairError(const std::string& name, int status, int otherwise, const std::string& detail) {
  rt::FileBlock& b = program().fb;
  // Name and status go into the block before the raise, because the report takes the file's name
  // from there.
  b.fileName = name;
  b.fileStatus = status;
  const bool fault = status == rt::kNoSpace || status == rt::kDamaged;
  raiseError(fault ? rt::fileErrorNumber(status) : otherwise, detail);
}

}  // namespace koral
