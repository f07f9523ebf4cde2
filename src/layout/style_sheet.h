// The style sheet: the fifteen paragraph styles with the font and margins of
// each, read from the settings file, and the cache that turns (style, bold,
// italic, underline) into real fonts.
#pragma once

#include <array>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "html/model/doc_element.h"
#include "html/model/text_style.h"
#include "layout/text_measurer.h"

namespace brivna::layout {

// Font flags are the elements' own (html::FONT_BOLD, FONT_ITALIC, FONT_UNDERLINE).
using html::FONT_BOLD;
using html::FONT_ITALIC;
using html::FONT_UNDERLINE;
constexpr std::size_t FONT_CACHE_SIZE = 50;
// The scales (zoom levels) whose fonts stay cached: stepping the zoom back
// and forth finds its fonts, and the words they measured, again.
constexpr std::size_t KEPT_SCALES = 4;

// A style of the sheet: the builder's style plus what the layout needs.
struct LayoutStyle {
  const html::TextStyle* style;
  LogFont font;
  int left_margin = 20;
  int indent_step = 20;
  int right_margin = 20;
};

class StyleSheet {
 public:
  // Builds the styles and reads "Side Margins" and every style's font
  // section from the settings file; a key that is absent keeps the style's
  // default (default_style_font).
  void load();
  bool loaded() const { return loaded_; }
  // Empties the font cache and reads the fonts again.
  void reload_fonts();
  void free();

  // The style of that exact name (case-sensitive), or nullptr.
  const LayoutStyle* find_style(std::string_view name) const;
  const LayoutStyle* style_for(const html::TextStyle* style) const;

  // The font for a style with FONT_* flags at a scale (the layout's: zoom
  // times the display's scale; its size_scale is the style's times this),
  // most recently used first; at most FONT_CACHE_SIZE fonts are kept for
  // each of the KEPT_SCALES scales used last.
  const Font& font_for(const LayoutStyle& style, int flags, TextMeasurer& measurer,
                       double scale = 1.0);
  // How many fonts are kept, at every scale together.
  std::size_t cached_fonts() const;

 private:
  struct CacheEntry {
    std::string_view style_name;
    int flags;
    std::unique_ptr<Font> font;
  };
  struct ScaleFonts {
    double scale;
    std::list<CacheEntry> fonts;
  };
  std::array<LayoutStyle, html::STYLE_COUNT> styles_{};
  std::list<ScaleFonts> cache_;
  bool loaded_ = false;
};

// The font a style has when its settings section says nothing: body text
// in the desktop's proportional face at its default size, headings bold in
// steps from twice that size down to the body's, Address italic, Example,
// Preformatted and Listing in the desktop's monospaced face.
LogFont default_style_font(std::string_view style_name);

// The font section of a style ("Normal Font") read into a record; keys that
// are absent keep the values of fallback (a Height given replaces the
// fallback's size_scale too: it is the size itself).
LogFont read_style_font(std::string_view style_name, const LogFont& fallback);
// The same over the style's default.
LogFont read_style_font(std::string_view style_name);

// The application's style sheet: loaded by the first HTML builder of the run
// once install_style_sheet_loader() has been called at start-up, freed at
// shut-down.
StyleSheet& style_sheet();
void install_style_sheet_loader();

}  // namespace brivna::layout
