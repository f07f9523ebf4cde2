// The painter's canvas on a wx device context: the view paints through it
// into its double buffer. The bullets and the image placeholders are drawn
// here, small pictures made of lines and fills.
#pragma once

#include <wx/dc.h>

#include "layout/canvas.h"

namespace brivna::shell {

class WxCanvas : public layout::Canvas {
 public:
  // clip: the part of the device that needs painting. scale: the layout's
  // (zoom times the display's), at which the bullets and the placeholders
  // are drawn. On a display that doubles logical pixels itself (GDK_SCALE)
  // pictures are made at the device's resolution, not enlarged.
  WxCanvas(wxDC& dc, const layout::Box& clip, double scale = 1.0)
      : dc_(dc), clip_(clip), scale_(scale) {}

  void fill_rectangle(const layout::Box& box, platform::Colour colour) override;
  void draw_text(int x, int y, std::string_view text, const layout::Font& font,
                 platform::Colour colour) override;
  void draw_line(int x1, int y1, int x2, int y2, platform::Colour colour) override;
  void draw_frame(const layout::Box& box, int pen_width, platform::Colour colour) override;
  // Dotted.
  void draw_focus_frame(const layout::Box& box, platform::Colour colour) override;
  void draw_icon(layout::Icon icon, int x, int y) override;
  void draw_picture(const images::Picture& picture, const layout::Box& box) override;
  // Kept as a bitmap between paints.
  void draw_finished_picture(const std::shared_ptr<const images::Picture>& picture,
                             const layout::Box& box) override;
  // In blocks of whole copies at least a few hundred pixels wide and high,
  // each drawn once; a finished picture's block is kept for the next paints.
  void tile_picture(const std::shared_ptr<const images::Picture>& picture, bool finished,
                    const layout::Box& box, int origin_x, int origin_y) override;
  layout::Size icon_size(layout::Icon icon) const override;
  layout::Box clip() const override { return clip_; }

 private:
  int px(int value) const;
  wxDC& dc_;
  layout::Box clip_;
  double scale_;
};

// How many bitmaps of finished pictures have been made so far (each is kept
// for the next paints).
std::size_t finished_bitmaps_made();
// Lets the kept bitmaps go (the last view closes: none may outlive the
// toolkit).
void forget_finished_bitmaps();

// A classic colour (0x00BBGGRR) as wx has it.
wxColour wx_colour(platform::Colour colour);

}  // namespace brivna::shell
