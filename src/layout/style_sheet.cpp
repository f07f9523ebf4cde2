#include "layout/style_sheet.h"

#include "html/hooks.h"

#include "html/builder/html_builder.h"
#include "platform/settings_store.h"

namespace brivna::layout {

StyleSheet& style_sheet() {
  static StyleSheet sheet;
  return sheet;
}

void install_style_sheet_loader() {
  html::html_hooks().style_sheet_loader = [] {
    StyleSheet& sheet = style_sheet();
    if (!sheet.loaded()) sheet.load();
  };
}

LogFont read_style_font(std::string_view style_name) {
  std::string section = std::string(style_name) + " Font";
  using platform::get_int;
  LogFont font;
  font.face_name = platform::get_string(section, "FaceName", "Courier").substr(0, 31);
  if (font.face_name.empty()) font.face_name = "Courier";
  font.height = get_int(section, "Height", 0);
  font.width = get_int(section, "Width", 0);
  font.escapement = get_int(section, "Escapement", 0);
  font.weight = get_int(section, "Weight", 400);
  font.italic = get_int(section, "Italic", 0);
  font.underline = get_int(section, "Underline", 0);
  font.charset = get_int(section, "CharSet", 0);
  font.pitch_and_family = get_int(section, "PitchAndFamily", 0);
  return font;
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
  cache_.clear();
  for (LayoutStyle& style : styles_)
    if (style.style) style.font = read_style_font(style.style->name);
}

void StyleSheet::free() {
  cache_.clear();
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
  return find_style(style->name);
}

const Font& StyleSheet::font_for(const LayoutStyle& style, int flags, TextMeasurer& measurer) {
  std::string_view name = style.style->name;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->style_name != name || it->flags != flags) continue;
    if (it != cache_.begin()) cache_.splice(cache_.begin(), cache_, it);
    return *cache_.front().font;
  }
  LogFont description = style.font;
  if (flags & FONT_BOLD) description.weight = 700;
  if (flags & FONT_ITALIC) description.italic = 1;
  if (flags & FONT_UNDERLINE) description.underline = 1;
  cache_.push_front(CacheEntry{name, flags, measurer.create_font(description)});
  while (cache_.size() > FONT_CACHE_SIZE) cache_.pop_back();
  return *cache_.front().font;
}

}  // namespace brivna::layout
