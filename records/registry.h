// Which layout each data file has, by the file names the system uses (working copies and
// month-end files included), and which fields a given record of it has: the billing master's
// body depends on its recordType, every other file has one layout for all records.
#pragma once

#include <span>
#include <string_view>

#include "records/layout.h"

namespace koral::rec {

// One body layout of a file whose records come in kinds.
struct Variant {
  const char* code;             // the selector's value, e.g. "1"
  const Layout* layout;         // every field of such a record, in offset order
  std::span<const Field> body;  // the fields that depend on the kind
};

struct FileLayout {
  const char* name;  // the layout's own file name (PBMASTER for PBMASTN too)
  int length;
  bool relative;                           // a relative file such as PRPOST.DAT, not a keyed pair
  const Layout* common;                    // fields every record has (for most files: all of them)
  const Field* selector = nullptr;         // field whose value picks the variant
  std::span<const Variant> variants = {};  // one per selector value
  const Variant* otherVariant = nullptr;   // for any other selector value
  const Field* lineEnd = nullptr;          // fixed end of every record (CR LF), if any
  std::string_view lineEndText = {};
};

// The layout of a file by name (case does not matter), or nullptr for a name the system
// does not use.
const FileLayout* findFileLayout(std::string_view fileName);
// The distinct file layouts, one per layout (aliases not repeated).
std::span<const FileLayout* const> fileLayouts();
// The variant for a selector value; nullptr when the file has no variants.
const Variant* variantFor(const FileLayout& file, std::string_view selectorValue);
// Every field of this record: its variant's layout, or the common layout.
const Layout& recordLayout(const FileLayout& file, std::string_view record);

}  // namespace koral::rec
