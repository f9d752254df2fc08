// Pictures of report lines: literal characters and fields filled from a list of values
// (PRINT USING). Text fields "\  \", numeric fields of "#", "," and ".", "_" escapes.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koral {

// A value for a picture field: a text, or a number. A text given to a numeric field is
// read as a decimal text ("-12.50"; anything that is not a number, such as "OVERFLOW",
// prints as zero), so decimal totals print exactly.
struct PictureValue {
  PictureValue(std::string t) : isText(true), text(std::move(t)) {}
  PictureValue(const char* t) : isText(true), text(t) {}
  PictureValue(std::string_view t) : isText(true), text(t) {}
  PictureValue(double x) : number(x) {}
  template <std::integral T>
  PictureValue(T x) : number(static_cast<double>(x)) {}

  bool isText = false;
  std::string text;
  double number = 0;
};

// The formatted line. Fields take the values in order; the line stops where a field
// comes up with no value left, and the picture starts again while values are left.
// A number given to a text field raises RuntimeError 13; values for a picture without
// fields raise 5.
std::string formatPicture(std::string_view picture, const std::vector<PictureValue>& values);

// A picture worked out once for a line printed many times, written value by value into one
// buffer that each line reuses. A line is what formatPicture gives for the same values in
// order, an amount in hundredths standing for its decimal text ("-12.50" for -1250).
class PictureLine {
 public:
  explicit PictureLine(std::string_view picture);
  ~PictureLine();
  PictureLine(const PictureLine&) = delete;
  PictureLine& operator=(const PictureLine&) = delete;

  PictureLine& text(std::string_view value);
  PictureLine& cents(int64_t hundredths);
  // The line, ended as formatPicture ends it; the next value starts the next line. The view
  // holds until then.
  std::string_view line();

  struct Layout;

 private:
  void begin();
  size_t nextField();  // the element of the field the next value fills
  void appendFrom(size_t element);
  std::unique_ptr<Layout> layout_;
  std::string out_;
  size_t at_ = 0;         // the element the next value goes to
  bool started_ = false;  // a line has values
  bool inPlace_ = false;  // the line is written over the whole line in out_
  bool shaped_ = false;   // out_ holds a whole line
};

}  // namespace koral
