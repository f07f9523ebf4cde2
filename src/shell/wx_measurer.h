// Text measured with real fonts: the layout's TextMeasurer over wx (pango
// and fontconfig underneath; the Liberation faces stand in for the classic
// Courier, Times and Arial with the same metrics). Height 0 is the desktop's
// default text size; "serif", "sans-serif" and "monospace" are the desktop's
// faces of those families, as fontconfig chooses them.
#pragma once

#include <wx/dcmemory.h>
#include <wx/font.h>

#include "layout/text_measurer.h"

namespace brivna::shell {

class WxTextMeasurer : public layout::TextMeasurer {
 public:
  WxTextMeasurer();
  std::unique_ptr<layout::Font> create_font(const layout::LogFont& description) override;
  int text_width(const layout::Font& font, std::string_view text) override;
  layout::FontMetrics metrics(const layout::Font& font) override;

  // The wx font behind a layout font made by this measurer.
  static const wxFont& wx_font(const layout::Font& font);
  // A wx font for a classic font record: pixel sizes, a negative height being
  // the character (em) height and a positive one the cell height, times its
  // size_scale.
  static wxFont make_font(const layout::LogFont& description);
  // The pixel size (96 to the inch) of height 0: the desktop's default GUI
  // font's point size as pixels, and at least 16.
  static double default_pixel_size();
  // The resolution the toolkit turns font points into pixels at (its
  // logical pixels: 96 unless the desktop's font resolution, Xft.dpi, says
  // otherwise); a font of n pixels is asked for as n * 72 / this points.
  static void set_font_resolution(double dots_per_inch);
  static double font_resolution();

 private:
  wxBitmap bitmap_;
  wxMemoryDC dc_;
};

// Document text (UTF-8) as wx text.
wxString document_text(std::string_view text);

}  // namespace brivna::shell
