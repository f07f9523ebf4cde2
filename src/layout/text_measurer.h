// Fonts as the layout sees them: the classic font record, and an interface
// that turns a record into a font and measures text in it. The window
// program implements it with wx; tests use FixedPitchMeasurer, where every
// glyph has a known width.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace brivna::layout {

// The classic font description, as stored in the settings file, with one
// field of our own: size_scale.
//
// Sizes. Heights are in the page's pixels (96 to the inch); 0 is the
// desktop's default text size, which only the measurer knows. The size that
// height gives is multiplied by size_scale: a style's step from the default
// (a heading twice the body text's size is height 0 with size_scale 2), and
// for the fonts the layout asks for, the view's zoom and the display's
// scale too, so that a font is made at the pixel size it is drawn at.
//
// Faces. Besides a face name, "serif", "sans-serif" and "monospace" name
// the desktop's default faces of those families.
struct LogFont {
  int height = 0;  // negative: character height; positive: cell height; 0: default
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = 400;
  int italic = 0;
  int underline = 0;
  int strike_out = 0;
  int charset = 0;
  int out_precision = 0;
  int clip_precision = 0;
  int quality = 2;
  int pitch_and_family = 0;
  std::string face_name = "sans-serif";  // at most 31 characters
  double size_scale = 1.0;
  bool operator==(const LogFont&) const = default;
};

// A real font made from a LogFont; what it holds is the measurer's business.
struct FontMetrics;

class Font {
 public:
  virtual ~Font() = default;
  const LogFont& description() const { return description_; }
  // Filled by font_metrics() on first use: a font's metrics never change.
  mutable std::shared_ptr<const FontMetrics> metrics;

 protected:
  explicit Font(LogFont description) : description_(std::move(description)) {}

 private:
  LogFont description_;
};

struct FontMetrics {
  int height = 0;            // ascent + descent
  int external_leading = 0;  // space the font asks for between lines
  int height_of_a = 0;       // the height of "A": the text line's minimum height
  int average_char_width = 0;  // tab stops are eight of these apart
  int line_height() const { return height + external_leading; }
};

class TextMeasurer;
// The metrics of a font, asked of the measurer once per font.
const FontMetrics& font_metrics(TextMeasurer& measurer, const Font& font);

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual std::unique_ptr<Font> create_font(const LogFont& description) = 0;
  // Width in pixels of a run of single-byte document text.
  virtual int text_width(const Font& font, std::string_view text) = 0;
  virtual FontMetrics metrics(const Font& font) = 0;
};

// Deterministic: every glyph is glyph_width(font) pixels wide and every
// font's metrics follow from its pixel height alone, in proportion to it
// (at 16 pixels: 2 of leading, "A" 12 high).
class FixedPitchMeasurer : public TextMeasurer {
 public:
  std::unique_ptr<Font> create_font(const LogFont& description) override;
  int text_width(const Font& font, std::string_view text) override;
  FontMetrics metrics(const Font& font) override;

  // 16 pixels for height 0, |height| otherwise, times size_scale (rounded,
  // at least 1).
  static int pixel_height(const LogFont& font);
  // Half the pixel height, one more for bold.
  static int glyph_width(const LogFont& font);
  int fonts_created = 0;
};

}  // namespace brivna::layout
