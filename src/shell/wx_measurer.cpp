#include "shell/wx_measurer.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivna::shell {

namespace {

// Runs are looked up by the view of the page's text, not a copy of it.
struct RunHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view run) const noexcept {
    return std::hash<std::string_view>{}(run);
  }
};

class WxFont : public layout::Font {
 public:
  WxFont(const layout::LogFont& description, wxFont font)
      : layout::Font(description), font_(std::move(font)) {}
  const wxFont& font() const { return font_; }
  // Pages repeat their words, and a relayout measures the same runs again:
  // asking the toolkit once per run and font keeps a window drag smooth.
  mutable std::unordered_map<std::string, int, RunHash, std::equal_to<>> widths;

 private:
  wxFont font_;
};

constexpr std::size_t CACHED_RUN_LENGTH = 256;
constexpr std::size_t CACHED_RUNS = 200000;

// Page text is never smaller than this: the desktop's size is that of its
// menus and labels, smaller than text is read at; a larger one (a desktop set
// up for poor sight) is followed.
constexpr double SMALLEST_TEXT_SIZE = 16;

// The generic family a face name stands for, or wxFONTFAMILY_UNKNOWN.
wxFontFamily generic_family(const std::string& face) {
  if (face == "sans-serif" || face == "sans") return wxFONTFAMILY_SWISS;
  if (face == "serif") return wxFONTFAMILY_ROMAN;
  if (face == "monospace") return wxFONTFAMILY_TELETYPE;
  return wxFONTFAMILY_UNKNOWN;
}

}  // namespace

double WxTextMeasurer::default_pixel_size() {
  static const double size = [] {
    const double points = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
    const double pixels = points >= 4 && points <= 72 ? points * 96 / 72 : 0;
    return std::max(pixels, SMALLEST_TEXT_SIZE);
  }();
  return size;
}

wxString document_text(std::string_view text) {
  return wxString::FromUTF8(text.data(), text.size());
}

namespace {
// The resolution fonts are asked for at, dots per inch (the toolkit's).
double& font_resolution_setting() {
  static double dpi = 96;
  return dpi;
}
}  // namespace

void WxTextMeasurer::set_font_resolution(double dots_per_inch) {
  if (dots_per_inch >= 24 && dots_per_inch <= 1000) font_resolution_setting() = dots_per_inch;
}

double WxTextMeasurer::font_resolution() { return font_resolution_setting(); }

wxFont WxTextMeasurer::make_font(const layout::LogFont& d) {
  double size = d.height == 0 ? default_pixel_size() : std::abs(d.height);
  // A positive height is the whole cell, of which the characters take about
  // four fifths.
  if (d.height > 0) size = size * 4 / 5;
  const double scale = d.size_scale > 0 && d.size_scale < 1000 ? d.size_scale : 1.0;
  const double pixels = std::clamp(size * scale, 1.0, 4096.0);
  // Asked by its size in points: a size in pixels makes the toolkit look for
  // a whole point size whose line fits in them, which is neither the size
  // asked for nor in proportion to it.
  const double points = pixels * 72 / font_resolution();
  wxFontInfo info(points);
  if (const wxFontFamily family = generic_family(d.face_name); family != wxFONTFAMILY_UNKNOWN)
    info.Family(family);
  else
    info.FaceName(wxString::FromUTF8(d.face_name.c_str()));
  if (d.weight >= 600) info.Bold();
  if (d.italic) info.Italic();
  if (d.underline) info.Underlined();
  if (d.strike_out) info.Strikethrough();
  wxFont font(info);
  if (!font.IsOk()) font = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_MODERN));
  return font;
}

WxTextMeasurer::WxTextMeasurer() : bitmap_(1, 1), dc_(bitmap_) {}

std::unique_ptr<layout::Font> WxTextMeasurer::create_font(const layout::LogFont& description) {
  return std::make_unique<WxFont>(description, make_font(description));
}

const wxFont& WxTextMeasurer::wx_font(const layout::Font& font) {
  return static_cast<const WxFont&>(font).font();
}

int WxTextMeasurer::text_width(const layout::Font& font, std::string_view text) {
  if (text.empty()) return 0;
  auto& widths = static_cast<const WxFont&>(font).widths;
  bool cacheable = text.size() <= CACHED_RUN_LENGTH;
  if (cacheable) {
    if (auto it = widths.find(text); it != widths.end()) return it->second;
  }
  dc_.SetFont(wx_font(font));
  wxCoord width = 0, height = 0;
  dc_.GetTextExtent(document_text(text), &width, &height);
  if (cacheable) {
    if (widths.size() >= CACHED_RUNS) widths.clear();
    widths.emplace(text, width);
  }
  return width;
}

layout::FontMetrics WxTextMeasurer::metrics(const layout::Font& font) {
  dc_.SetFont(wx_font(font));
  wxFontMetrics m = dc_.GetFontMetrics();
  wxCoord width = 0, a_height = 0;
  dc_.GetTextExtent("A", &width, &a_height);
  return layout::FontMetrics{m.height, m.externalLeading, a_height, m.averageWidth};
}

}  // namespace brivna::shell
