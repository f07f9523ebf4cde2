// What painting draws on. The window program implements it with wx on a
// double-buffered device context; tests record the calls. Coordinates are
// those of the device (the view subtracts its scroll position before it
// paints), colours are platform::Colour (0x00BBGGRR).
#pragma once

#include <memory>
#include <string_view>

#include "images/image_decoder.h"
#include "layout/line_layout.h"
#include "layout/text_measurer.h"
#include "platform/settings_store.h"

namespace brivna::layout {

// The pictures painting draws that come from the language module: the
// three bullets (by list depth) and the two image placeholders.
enum class Icon { Bullet1, Bullet2, Bullet3, ImageLoading, ImageFailed };

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Fills a rectangle (right and bottom excluded) with a colour.
  virtual void fill_rectangle(const Box& box, platform::Colour colour) = 0;
  // Draws UTF-8 text with its top-left corner at (x, y), transparently, in
  // the font and colour given. Tabs are not expanded here: the painter does.
  virtual void draw_text(int x, int y, std::string_view text, const Font& font,
                         platform::Colour colour) = 0;
  // A straight line of one pixel from (x1, y1) to (x2, y2), both ends drawn.
  virtual void draw_line(int x1, int y1, int x2, int y2, platform::Colour colour) = 0;
  // The outline of a rectangle, pen_width pixels wide, not filled.
  virtual void draw_frame(const Box& box, int pen_width, platform::Colour colour) = 0;
  // The frame that shows where the keyboard is (the link Tab went to): a
  // dotted one where the canvas can, else a frame one pixel wide.
  virtual void draw_focus_frame(const Box& box, platform::Colour colour) {
    draw_frame(box, 1, colour);
  }
  virtual void draw_icon(Icon icon, int x, int y) = 0;
  // The rows of a picture that have arrived, scaled to the box (right and
  // bottom excluded); its transparent pixels let the page show through.
  virtual void draw_picture(const images::Picture& picture, const Box& box) = 0;
  // A picture whose load is over: it will not change any more, and a
  // canvas may keep what it made of it for the next paint.
  virtual void draw_finished_picture(const std::shared_ptr<const images::Picture>& picture,
                                     const Box& box) {
    draw_picture(*picture, box);
  }
  // Covers box with copies of the picture laid side by side, one copy's
  // top-left corner at (origin_x, origin_y): the page's background. Rows not
  // received yet are transparent. finished: as for draw_finished_picture.
  // Draws each copy that meets the box with the picture calls unless a
  // canvas has a faster way; copies may reach past the box.
  virtual void tile_picture(const std::shared_ptr<const images::Picture>& picture, bool finished,
                            const Box& box, int origin_x, int origin_y) {
    const int w = picture->width, h = picture->height;
    if (w <= 0 || h <= 0) return;
    for (int y = origin_y; y < box.bottom; y += h)
      for (int x = origin_x; x < box.right; x += w) {
        const Box tile{x, y, x + w, y + h};
        if (finished)
          draw_finished_picture(picture, tile);
        else
          draw_picture(*picture, tile);
      }
  }
  virtual Size icon_size(Icon icon) const = 0;
  // The part of the device that needs painting, in device coordinates.
  virtual Box clip() const = 0;
};

}  // namespace brivna::layout
