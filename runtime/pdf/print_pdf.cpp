// PDF output through cairo's PDF surface, with the monospaced font that fontconfig
// matches for "monospace" (DejaVu Sans Mono on Debian).
#include "runtime/pdf/print_pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "runtime/clock.h"
#include "runtime/codepage437.h"
#include "runtime/file_replace.h"
#include "runtime/runtime_error.h"

namespace koral::rt::pdf {

namespace {

// Laid-out pages become PDF bytes here: a stream is split by printedPages, renderPdf opens a cairo
// surface that writes into a string, and drawPage places each page's characters as runs of glyphs.
// The font is matched through fontconfig once and shared by all documents, while the scaled fonts
// made from it live for one page. The page's own x positions decide where glyphs go, not the
// font's advances, so columns stay exact. Failures come back as false with a message, and the
// output string is set only on success.
constexpr double kPointsPerInch = 72.0;
constexpr double kLinePitch = kPointsPerInch / 6;  // 6 lines per inch
constexpr double kLeastMargin = kPointsPerInch / 4;
constexpr double kBaseline = 0.78;  // of the line pitch, from the top of the line

struct PaperSize {
  double width, height;
};

PaperSize sizeOf(Paper paper) {
  return paper == Paper::kA4 ? PaperSize{595.2756, 841.8898} : PaperSize{612, 792};
}

// Only the ASCII letters change, whatever the locale.
std::string lower(std::string_view s) {
  std::string t(s);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

// The monospaced font face, matched once per process.
struct MonoFont {
  cairo_font_face_t* face = nullptr;
  double advancePerPoint = 0;  // glyph advance of a 1-point font
  // Empty means that the face can be used; renderPdf checks this before it draws.
  std::string error;
};

// Measures "M" at 1000 points and divides by 1000. Metric hinting is off because it would round
// the advance to whole units and spoil the column width derived from it. A failure gives 0, which
// matchFont takes as an unusable font.
double advanceOf(cairo_font_face_t* face) {
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, 1000, 1000);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_font_options_destroy(options);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(font, "M", &extents);
  bool ok = cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS;
  cairo_scaled_font_destroy(font);
  return ok ? extents.x_advance / 1000 : 0;
}

MonoFont matchFont() {
  MonoFont font;
  if (!FcInit()) {
    font.error = "fontconfig cannot be initialised";
    return font;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  // Both substitutions must come before FcFontMatch: the first applies the configured aliases,
  // which turn "monospace" into real families, and the second fills in the properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  // fontconfig returns its nearest font even when that one is proportional, so the spacing is
  // checked as well. A match that states no spacing is refused too.
  int spacing = FC_PROPORTIONAL;
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetInteger(match, FC_SPACING, 0, &spacing) != FcResultMatch || spacing < FC_MONO) {
    if (match) FcPatternDestroy(match);
    font.error = "no monospaced font found through fontconfig (install fonts-dejavu-core)";
    return font;
  }
  font.face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);  // the face holds its own reference
  font.advancePerPoint = advanceOf(font.face);
  if (cairo_font_face_status(font.face) != CAIRO_STATUS_SUCCESS || font.advancePerPoint <= 0)
    font.error =
        "the monospaced font " + std::string(reinterpret_cast<char*>(file)) + " cannot be used";
  return font;
}

const MonoFont& monoFont() {
  // The static is initialised on the first call, even with several threads. A failed match is kept
  // as well, so a font installed later is seen only by a new process.
  static const MonoFont font = matchFont();
  return font;
}

// The scaled fonts of one page: one per character width, narrowed by the page's factor.
class PageFonts {
 public:
  PageFonts(const MonoFont& font, double narrowing) : font_(font), narrowing_(narrowing) {
    options_ = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
  }
  ~PageFonts() {
    // Each scaled font made by forAdvance is owned by this object. The cairo context takes its own
    // reference to the font set on it, so releasing them at the end of a page does not take away
    // one still in use there.
    for (auto& [advance, font] : fonts_) cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options_);
  }
  // A copy would release the same fonts and options a second time.
  PageFonts(const PageFonts&) = delete;
  PageFonts& operator=(const PageFonts&) = delete;

  cairo_scaled_font_t* forAdvance(double advance) {
    // Looking up an exact double works because the advances are the two pitch constants copied
    // unchanged, not computed sums.
    auto found = fonts_.find(advance);
    if (found != fonts_.end()) return found->second;
    // The size is chosen so that one glyph advance equals one column. With an advance of 0.6 per
    // point, 7.2 points need a 12-point font and 4.2 points a 7-point one.
    double size = advance / font_.advancePerPoint;
    cairo_matrix_t matrix, identity;
    // Narrowing acts on the horizontal scale alone, so a page that is too wide keeps the height of
    // its letters.
    cairo_matrix_init_scale(&matrix, size * narrowing_, size);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* scaled =
        cairo_scaled_font_create(font_.face, &matrix, &identity, options_);
    fonts_[advance] = scaled;
    return scaled;
  }

 private:
  const MonoFont& font_;
  double narrowing_;
  cairo_font_options_t* options_;
  std::map<double, cairo_scaled_font_t*> fonts_;
};

// Draws one run of characters of one line and one width.
void drawRun(cairo_t* cr, cairo_scaled_font_t* font, const std::vector<PrintedChar>& run,
             double left, double baseline, double narrowing) {
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  for (const PrintedChar& c : run) {
    std::string one;
    appendUtf8(one, c.ch);
    cairo_glyph_t* found = nullptr;
    int count = 0;
    // Characters are converted one at a time so that each gets its own cluster. One that cannot be
    // converted is left out of the text, the glyphs and the clusters alike, which keeps the three
    // in step.
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, one.data(), static_cast<int>(one.size()),
                                         &found, &count, nullptr, nullptr,
                                         nullptr) != CAIRO_STATUS_SUCCESS)
      continue;
    // Only the glyph index is used; the position comes from the printed character, so gaps left by
    // blanks and tabs need no glyphs and rounding does not add up along the line.
    for (int i = 0; i < count; ++i)
      glyphs.push_back({found[i].index, left + c.x * narrowing, baseline});
    cairo_glyph_free(found);
    clusters.push_back({static_cast<int>(one.size()), count});
    utf8 += one;
  }
  if (glyphs.empty()) return;
  cairo_set_scaled_font(cr, font);
  // The clusters must cover exactly the bytes and glyphs passed. They tie each glyph to its text,
  // which lets a reader of the PDF search and copy it.
  cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(),
                         static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
}

// left: where the lines start, the same on every page of a document.
void drawPage(cairo_t* cr, const MonoFont& font, const PrintedPage& page, PaperSize paper,
              double left) {
  // Letter paper leaves 756 points between the least margins, so its 66 lines are set 11.45 points
  // apart. A4 has room for more than 12 and keeps 12.
  double pitch = std::min(kLinePitch, (paper.height - 2 * kLeastMargin) / kFormLines);
  double top = (paper.height - pitch * kFormLines) / 2;
  // A page 655.2 points wide gets 576 / 655.2, about 0.88. The factor belongs to this page alone;
  // others keep their pitch.
  double narrowing = page.width > kLineWidth ? kLineWidth / page.width : 1.0;
  PageFonts fonts(font, narrowing);
  cairo_set_source_rgb(cr, 0, 0, 0);
  size_t i = 0;
  while (i < page.chars.size()) {
    size_t end = i + 1;
    // A run ends where the line or the character width changes, because one call draws with one
    // scaled font. Characters overprinted after a carriage return stay in the run if their width
    // is the same.
    while (end < page.chars.size() && page.chars[end].line == page.chars[i].line &&
           page.chars[end].advance == page.chars[i].advance)
      ++end;
    std::vector<PrintedChar> run(page.chars.begin() + i, page.chars.begin() + end);
    double baseline = top + (page.chars[i].line + kBaseline) * pitch;
    drawRun(cr, fonts.forAdvance(page.chars[i].advance), run, left, baseline, narrowing);
    i = end;
  }
  cairo_show_page(cr);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The creation date: the clock the programs read (KORAL_CLOCK fixes it).
std::string creationDate() {
  // A clock that cannot be read costs the document its date, not the whole document.
  try {
    ClockTime t = now();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
  } catch (const RuntimeError&) {
    return {};
  }
}

}  // namespace

// On false, paper keeps the value it had.
bool paperNamed(std::string_view name, Paper& paper) {
  std::string n = lower(name);
  if (n == "letter") {
    paper = Paper::kLetter;
  } else if (n == "a4") {
    paper = Paper::kA4;
  } else {
    return false;
  }
  return true;
}

bool defaultPaper(Paper& paper, std::string& error) {
  // Set first, so an unset or empty variable gives letter, and so does a name that is refused.
  paper = Paper::kLetter;
  const char* setting = std::getenv("KORAL_PAPER");
  if (!setting || !*setting || paperNamed(setting, paper)) return true;
  error = "KORAL_PAPER \"" + std::string(setting) + "\" names no paper (a4 or letter)";
  return false;
}

bool renderPdf(const std::vector<PrintedPage>& pages, const PdfSettings& settings, std::string& pdf,
               std::string& error) {
  const MonoFont& font = monoFont();
  if (!font.error.empty()) {
    error = font.error;
    return false;
  }
  PaperSize paper = sizeOf(settings.paper);
  std::string bytes;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &bytes, paper.width, paper.height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "koral");
  if (!settings.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                   cp437ToUtf8(settings.title).c_str());
  if (std::string date = creationDate(); !date.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
  // The document's longest line (at most the 8-inch line) is centred on the paper.
  double widest = 0;
  // Each width is capped because drawPage narrows wider pages to that line. A widest line of 576
  // points on letter paper starts at (612 - 576) / 2 = 18.
  for (const PrintedPage& page : pages) widest = std::max(widest, std::min(page.width, kLineWidth));
  double left = (paper.width - widest) / 2;
  cairo_t* cr = cairo_create(surface);
  for (const PrintedPage& page : pages) drawPage(cr, font, page, paper, left);
  // The drawing status is read while the context still exists. Finishing the surface then writes
  // the rest of the document through appendBytes, so the surface status and the bytes are final
  // only after it.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("the PDF cannot be made: ") + cairo_status_to_string(status);
    return false;
  }
  pdf = std::move(bytes);
  return true;
}

bool streamToPdf(std::string_view stream, const PdfSettings& settings, std::string& pdf,
                 std::string& error, std::vector<int>* pageStartLines) {
  std::vector<PrintedPage> pages = printedPages(stream);
  if (pages.empty()) {
    error = stream.empty() ? "nothing to print: the print stream is empty"
                           : "nothing to print: the print stream has no printable character";
    return false;
  }
  if (pageStartLines) {
    // Filled before rendering, so the list is set even when renderPdf then fails.
    pageStartLines->clear();
    for (const PrintedPage& p : pages) pageStartLines->push_back(p.firstStreamLine);
  }
  return renderPdf(pages, settings, pdf, error);
}

bool writeStreamPdf(std::string_view stream, const std::string& path, const PdfSettings& settings,
                    std::string& error) {
  std::string pdf;
  // The file is touched only after the whole document has been made in memory.
  return streamToPdf(stream, settings, pdf, error) && replaceFileContents(path, pdf, error);
}

}  // namespace koral::rt::pdf
