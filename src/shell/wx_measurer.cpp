#include "shell/wx_measurer.h"

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace brivna::shell {

namespace {

class WxFont : public layout::Font {
 public:
  WxFont(const layout::LogFont& description, wxFont font)
      : layout::Font(description), font_(std::move(font)) {}
  const wxFont& font() const { return font_; }
  // Pages repeat their words, and a relayout measures the same runs again:
  // asking the toolkit once per run and font keeps a window drag smooth.
  mutable std::unordered_map<std::string, int> widths;

 private:
  wxFont font_;
};

constexpr std::size_t CACHED_RUN_LENGTH = 256;
constexpr std::size_t CACHED_RUNS = 200000;

constexpr int DEFAULT_PIXEL_HEIGHT = 16;

}  // namespace

wxString document_text(std::string_view text) {
  return wxString::FromUTF8(text.data(), text.size());
}

wxFont WxTextMeasurer::make_font(const layout::LogFont& d) {
  int pixels = d.height == 0 ? DEFAULT_PIXEL_HEIGHT : std::abs(d.height);
  // A positive height is the whole cell, of which the characters take about
  // four fifths.
  if (d.height > 0) pixels = std::max(1, pixels * 4 / 5);
  wxFontInfo info(wxSize(0, pixels));
  info.FaceName(wxString::FromUTF8(d.face_name.c_str()));
  if (d.weight >= 600) info.Bold();
  if (d.italic) info.Italic();
  if (d.underline) info.Underlined();
  if (d.strike_out) info.Strikethrough();
  wxFont font(info);
  if (!font.IsOk()) font = wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_MODERN));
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
    if (auto it = widths.find(std::string(text)); it != widths.end()) return it->second;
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
