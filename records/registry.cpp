// The table of data files and their layouts, with the names of copies and working files.
#include "records/registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "records/apxref.h"
#include "records/archarg.h"
#include "records/arctlgl.h"
#include "records/arunapcr.h"
#include "records/billcat.h"
#include "records/client.h"
#include "records/control.h"
#include "records/employee.h"
#include "records/glacctnn.h"
#include "records/job.h"
#include "records/koidx.h"
#include "records/koparm.h"
#include "records/pb2gl.h"
#include "records/pbbill.h"
#include "records/pbgljrl.h"
#include "records/pbinvdet.h"
#include "records/pbjobkey.h"
#include "records/pbmaster.h"
#include "records/pbokjobs.h"
#include "records/pbtax.h"
#include "records/pbtimadj.h"
#include "records/pbtrint.h"
#include "records/prpost.h"

namespace koral::rec {

namespace {

namespace pm = pbmaster;

// Ties file names to record layouts through constant tables, so a lookup needs no setup and the
// pointers handed out stay valid for the whole run and are never freed. findFileLayout goes from a
// name to its FileLayout. For a record of that file, recordLayout reads the selector field and
// lets variantFor choose the kind. Only the billing master has a selector; the other files answer
// with their common layout.
constexpr Variant kMasterVariants[] = {
    {"1", &pm::time::layout, pm::time::fields},
    {"2", &pm::cost::layout, pm::cost::fields},
    {"3", &pm::purchase::layout, pm::purchase::fields},
    {"4", &pm::retainer::layout, pm::retainer::fields},
    {"5", &pm::advance::layout, pm::advance::fields},
    {"6", &pm::summary::layout, pm::summary::fields},
};
constexpr Variant kMasterOther{"", &pm::other::layout, pm::other::fields};

// Fills just the first four members. The defaults leave selector null and variants empty, which
// makes recordLayout return the common layout for every record.
#define KORAL_PLAIN(ns) \
  constexpr FileLayout k_##ns { ns::layout.name, ns::length, false, &ns::layout }

KORAL_PLAIN(control);
KORAL_PLAIN(client);
KORAL_PLAIN(job);
KORAL_PLAIN(employee);
KORAL_PLAIN(glacctnn);
KORAL_PLAIN(koparm);
KORAL_PLAIN(koidx);
KORAL_PLAIN(pbinvdet);
KORAL_PLAIN(pbbill);
KORAL_PLAIN(pbokjobs);
KORAL_PLAIN(pb2gl);
KORAL_PLAIN(pbgljrl);
KORAL_PLAIN(archarg);
KORAL_PLAIN(arctlgl);
KORAL_PLAIN(apxref);
KORAL_PLAIN(billcat);
KORAL_PLAIN(pbtax);
KORAL_PLAIN(pbtimadj);
KORAL_PLAIN(pbtrint);
KORAL_PLAIN(arunapcr);
KORAL_PLAIN(pbjobkey);
#undef KORAL_PLAIN

// kMasterOther catches every recordType outside "1" to "6", so variantFor does not return null for
// this file.
constexpr FileLayout k_pbmaster{pm::layout.name, pm::length,      false,        &pm::layout,
                                &pm::recordType, kMasterVariants, &kMasterOther};
// The null selector, empty variants and null otherVariant are spelled out only because the
// initializer is positional and has to reach lineEnd.
constexpr FileLayout k_prpost{
    prpost::layout.name, prpost::length,     true, &prpost::layout, nullptr, {}, nullptr,
    &prpost::lineEnd,    prpost::lineEndText};

constexpr const FileLayout* kLayouts[] = {
    &k_control, &k_pbmaster, &k_client,   &k_job,      &k_employee, &k_glacctnn,
    &k_koparm,  &k_koidx,    &k_pbinvdet, &k_pbbill,   &k_pbokjobs, &k_pb2gl,
    &k_pbgljrl, &k_archarg,  &k_arctlgl,  &k_prpost,   &k_apxref,   &k_billcat,
    &k_pbtax,   &k_pbtimadj, &k_pbtrint,  &k_arunapcr, &k_pbjobkey,
};

struct Alias {
  const char* fileName;
  const FileLayout* layout;
};

// The result carries the layout's own name, not the name asked for: PBMASTN gives a FileLayout
// named PBMASTER. A new working copy needs a row here to be found.
constexpr Alias kAliases[] = {
    {"PBMASTN", &k_pbmaster},  {"PBEOMMAS", &k_pbmaster}, {"PBEOMJOB", &k_job},
    {"PBGLJRLN", &k_pbgljrl},  {"PB2GLNEW", &k_pb2gl},    {"ARCHNEW", &k_archarg},
    {"PBUNAPCR", &k_arunapcr}, {"PRPOST.DAT", &k_prpost}, {"PRPOSTN.DAT", &k_prpost},
    {"APXREFN", &k_apxref},    {"PBTRINTN", &k_pbtrint},  {"PBTIMADN", &k_pbtimadj},
    {"PBCONTRN", &k_control},
};

bool sameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values, hence the cast for characters above 127.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const FileLayout* findFileLayout(std::string_view fileName) {
  for (const Alias& a : kAliases)
    if (sameName(fileName, a.fileName)) return a.layout;
  // A relative file is found only through its aliases: PRPOST.DAT matches above, while plain
  // PRPOST is skipped here and gives nullptr.
  for (const FileLayout* f : kLayouts)
    if (!f->relative && sameName(fileName, f->name)) return f;
  return nullptr;
}

std::span<const FileLayout* const> fileLayouts() { return kLayouts; }

const Variant* variantFor(const FileLayout& file, std::string_view selectorValue) {
  // Null means the file has no kinds at all, which is different from a value that is not listed.
  if (file.variants.empty() && !file.otherVariant) return nullptr;
  for (const Variant& v : file.variants)
    if (selectorValue == v.code) return &v;
  return file.otherVariant;
}

const Layout& recordLayout(const FileLayout& file, std::string_view record) {
  // Returns before the record is read, so its content and length do not matter for a file with one
  // layout.
  if (!file.selector) return *file.common;
  std::string value = get(std::string(record), *file.selector);
  const Variant* v = variantFor(file, value);
  return v ? *v->layout : *file.common;
}

}  // namespace koral::rec
