/*
 * Caches each font's metrics on first use and implements FixedPitchMeasurer, whose widths and
 * metrics all follow from a font's pixel height.
 */
#include "layout/text_measurer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/utf8.h"

namespace brivna::layout {

namespace {
class FixedPitchFont : public Font {
 public:
  explicit FixedPitchFont(const LogFont& description) : Font(description) {}
};
}  // namespace

const FontMetrics& font_metrics(TextMeasurer& measurer, const Font& font) {
  // Asks the measurer only while the font's mutable metrics pointer is empty, then keeps the
  // result there.
  if (!font.metrics) font.metrics = std::make_shared<const FontMetrics>(measurer.metrics(font));
  return *font.metrics;
}

std::unique_ptr<Font> FixedPitchMeasurer::create_font(const LogFont& description) {
  ++fonts_created;
  return std::make_unique<FixedPitchFont>(description);
}

int FixedPitchMeasurer::pixel_height(const LogFont& font) {
  // Height 0 at size_scale 2 gives 32 pixels; height -24 gives 24.
  const int base = font.height == 0 ? 16 : std::abs(font.height);
  return std::max(1, static_cast<int>(std::lround(base * font.size_scale)));
}

int FixedPitchMeasurer::glyph_width(const LogFont& font) {
  // 16 pixels give 8, or 9 in bold.
  return pixel_height(font) / 2 + (font.weight >= 700 ? 1 : 0);
}

int FixedPitchMeasurer::text_width(const Font& font, std::string_view text) {
  // One glyph a character, whatever it is.
  return static_cast<int>(platform::character_count(text)) * glyph_width(font.description());
}

FontMetrics FixedPitchMeasurer::metrics(const Font& font) {
  // In proportion to the size: 2 and 12 at 16 pixels.
  int height = pixel_height(font.description());
  // At 16 pixels: height 16, leading 2, "A" 12 high, and an average width of 8.
  return FontMetrics{height, height / 8, height - height / 4, glyph_width(font.description())};
}

}  // namespace brivna::layout
