// Text measured with real fonts: the layout's TextMeasurer over wx (pango
// and fontconfig underneath; the Liberation faces stand in for the classic
// Courier, Times and Arial with the same metrics).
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
  // the character height and a positive one the cell height.
  static wxFont make_font(const layout::LogFont& description);

 private:
  wxBitmap bitmap_;
  wxMemoryDC dc_;
};

// Document text (UTF-8) as wx text.
wxString document_text(std::string_view text);

}  // namespace brivna::shell
