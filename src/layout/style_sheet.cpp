/*
 * Keeps the process's one StyleSheet, fills it from the builder's built-in styles and the settings
 * file, and caches real fonts. load gives each built-in style the "Side Margins" value for all
 * three margins, then reload_fonts reads each style's font section over its STYLE_DEFAULTS entry.
 * font_for keeps a most-recently-used list of scales, each holding a most-recently-used list of
 * fonts keyed by style name and flags. Styles must be loaded before lookups; the builder hook
 * installed here loads them on demand.
 */
#include "layout/style_sheet.h"

#include <limits>

#include "html/hooks.h"

#include "html/builder/html_builder.h"
#include "platform/settings_store.h"

namespace brivna::layout {

StyleSheet& style_sheet() {
  // A function-local static, constructed on the first call.
  static StyleSheet sheet;
  return sheet;
}

void install_style_sheet_loader() {
  html::html_hooks().style_sheet_loader = [] {
    StyleSheet& sheet = style_sheet();
    // After the first load, later calls do nothing until free() clears loaded_.
    if (!sheet.loaded()) sheet.load();
  };
}

namespace {

struct StyleDefault {
  std::string_view name;
  const char* face;
  double size_scale;
  int weight;
  bool italic;
};

// Sizes are steps from the body text's (the desktop's default size).
constexpr StyleDefault STYLE_DEFAULTS[] = {
    {"Normal", "sans-serif", 1.0, 400, false},
    {"Heading1", "sans-serif", 2.0, 700, false},
    {"Heading2", "sans-serif", 1.5, 700, false},
    {"Heading3", "sans-serif", 1.25, 700, false},
    {"Heading4", "sans-serif", 1.1, 700, false},
    {"Heading5", "sans-serif", 1.0, 700, false},
    {"Heading6", "sans-serif", 1.0, 700, false},
    {"Heading7", "sans-serif", 1.0, 700, false},
    {"Address", "sans-serif", 1.0, 400, true},
    {"Example", "monospace", 1.0, 400, false},
    {"Preformatted", "monospace", 1.0, 400, false},
    {"Listing", "monospace", 1.0, 400, false},
};

}  // namespace

// A name not in the table keeps LogFont's own defaults: sans-serif, weight 400, scale 1.
LogFont default_style_font(std::string_view style_name) {
  LogFont font;
  for (const StyleDefault& d : STYLE_DEFAULTS) {
    if (d.name != style_name) continue;
    font.face_name = d.face;
    font.size_scale = d.size_scale;
    font.weight = d.weight;
    font.italic = d.italic ? 1 : 0;
  }
  return font;
}

LogFont read_style_font(std::string_view style_name, const LogFont& fallback) {
  std::string section = std::string(style_name) + " Font";
  using platform::get_int;
  LogFont font = fallback;
  // A face read back empty falls back to the default face; longer names are cut to 31 characters.
  font.face_name =
      platform::get_string(section, "FaceName", fallback.face_name.c_str()).substr(0, 31);
  if (font.face_name.empty()) font.face_name = fallback.face_name;
  // Height 0 is a real value (the default size), so only this sentinel marks the key as absent. A
  // Height given is absolute, which is why size_scale returns to 1: Heading1 with Height -24 is 24
  // pixels, not 48.
  constexpr int ABSENT = std::numeric_limits<int>::min();
  if (int height = get_int(section, "Height", ABSENT); height != ABSENT) {
    font.height = height;
    font.size_scale = 1.0;
  }
  font.width = get_int(section, "Width", fallback.width);
  font.escapement = get_int(section, "Escapement", fallback.escapement);
  font.weight = get_int(section, "Weight", fallback.weight);
  font.italic = get_int(section, "Italic", fallback.italic);
  font.underline = get_int(section, "Underline", fallback.underline);
  font.charset = get_int(section, "CharSet", fallback.charset);
  font.pitch_and_family = get_int(section, "PitchAndFamily", fallback.pitch_and_family);
  return font;
}

LogFont read_style_font(std::string_view style_name) {
  return read_style_font(style_name, default_style_font(style_name));
}

void StyleSheet::load() {
  int margin = platform::get_int("Default Spacing", "Side Margins", 20);
  const auto& builtin = html::builtin_styles();
  for (std::size_t i = 0; i < builtin.size(); ++i)
    styles_[i] = LayoutStyle{&builtin[i], LogFont{}, margin, margin, margin};
  loaded_ = true;
  reload_fonts();
}

void StyleSheet::reload_fonts() {
  // Cached fonts were built from the old descriptions, so they go first.
  cache_.clear();
  for (LayoutStyle& style : styles_)
    if (style.style) style.font = read_style_font(style.style->name);
}

void StyleSheet::free() {
  cache_.clear();
  // Every slot's style becomes null, so find_style and style_for then find nothing.
  styles_ = {};
  loaded_ = false;
}

const LayoutStyle* StyleSheet::find_style(std::string_view name) const {
  for (const LayoutStyle& style : styles_)
    if (style.style && style.style->name == name) return &style;
  return nullptr;
}

const LayoutStyle* StyleSheet::style_for(const html::TextStyle* style) const {
  if (!style) return nullptr;
  for (const LayoutStyle& entry : styles_)
    if (entry.style == style) return &entry;
  // The pointer match comes first; the name match covers a TextStyle that is not one of the
  // sheet's own.
  return find_style(style->name);
}

std::size_t StyleSheet::cached_fonts() const {
  std::size_t count = 0;
  for (const ScaleFonts& at_scale : cache_) count += at_scale.fonts.size();
  return count;
}

const Font& StyleSheet::font_for(const LayoutStyle& style, int flags, TextMeasurer& measurer,
                                 double scale) {
  // The fonts of this scale, moved to the front.
  auto at_scale = cache_.begin();
  while (at_scale != cache_.end() && at_scale->scale != scale) ++at_scale;
  if (at_scale == cache_.end()) {
    cache_.push_front(ScaleFonts{scale, {}});
    while (cache_.size() > KEPT_SCALES) cache_.pop_back();
  } else if (at_scale != cache_.begin()) {
    // splice moves list nodes without copying them, so fonts handed out earlier stay where they
    // were until they are evicted or the cache is cleared.
    cache_.splice(cache_.begin(), cache_, at_scale);
  }
  std::list<CacheEntry>& cache = cache_.front().fonts;
  // The key views the style's own name and copies nothing.
  std::string_view name = style.style->name;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->style_name != name || it->flags != flags) continue;
    if (it != cache.begin()) cache.splice(cache.begin(), cache, it);
    return *cache.front().font;
  }
  LogFont description = style.font;
  if (flags & FONT_BOLD) description.weight = 700;
  if (flags & FONT_ITALIC) description.italic = 1;
  if (flags & FONT_UNDERLINE) description.underline = 1;
  // Flags override the style's font, and the layout's scale multiplies the style's step:
  // Heading1's 2.0 at scale 1.5 becomes 3.0.
  description.size_scale *= scale;
  cache.push_front(CacheEntry{name, flags, measurer.create_font(description)});
  while (cache.size() > FONT_CACHE_SIZE) cache.pop_back();
  return *cache.front().font;
}

}  // namespace brivna::layout
