#include "shell/wx_canvas.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

#include "shell/wx_measurer.h"

namespace brivna::shell {

namespace {

// The bullets sit in a 32-pixel square, as the classic icons did, and are
// drawn small in its middle; the placeholders are the classic 26 pixels.
constexpr int BULLET_BOX = 32;
constexpr int BULLET_SIZE = 6;
constexpr int PLACEHOLDER = 26;

}  // namespace

wxColour wx_colour(platform::Colour colour) {
  return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void WxCanvas::fill_rectangle(const layout::Box& box, platform::Colour colour) {
  if (box.right <= box.left || box.bottom <= box.top) return;
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(wx_colour(colour)));
  dc_.DrawRectangle(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

void WxCanvas::draw_text(int x, int y, std::string_view text, const layout::Font& font,
                         platform::Colour colour) {
  dc_.SetFont(WxTextMeasurer::wx_font(font));
  dc_.SetTextForeground(wx_colour(colour));
  dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc_.DrawText(document_text(text), x, y);
}

namespace {

// The colour and alpha blocks of an image of this many pixels, allocated
// with malloc as wxImage takes them; false (and nothing kept) when memory is
// short.
bool allocate_planes(std::size_t pixels, unsigned char*& rgb, unsigned char*& alpha) {
  rgb = static_cast<unsigned char*>(std::malloc(pixels * 3));
  alpha = static_cast<unsigned char*>(std::malloc(pixels));
  if (rgb && alpha) return true;
  std::free(rgb);
  std::free(alpha);
  rgb = alpha = nullptr;
  return false;
}

// The rows of a picture that have come, as a bitmap of the box's size (their
// share of it while rows are missing); an empty bitmap when there is
// nothing to draw.
wxBitmap picture_bitmap(const images::Picture& picture, const layout::Box& box,
                        double device_scale) {
  const int rows = std::min(picture.rows_ready, picture.height);
  if (picture.width <= 0 || rows <= 0 || box.right <= box.left || box.bottom <= box.top) return {};
  // Split into colour and alpha as wx keeps them (the image takes both
  // blocks, allocated with malloc).
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * rows;
  unsigned char *rgb = nullptr, *alpha = nullptr;
  if (!allocate_planes(pixels, rgb, alpha)) return {};
  const std::uint8_t* from = picture.rgba.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    std::memcpy(rgb + 3 * i, from + 4 * i, 3);
    alpha[i] = from[4 * i + 3];
  }
  wxImage image(picture.width, rows, rgb, alpha, false);
  // Made at the device's pixels: a display that doubles logical pixels draws
  // the bitmap at its logical size without enlarging it.
  const double scale = device_scale > 1 && device_scale <= 4 ? device_scale : 1.0;
  const int width = std::max(1, static_cast<int>(std::lround((box.right - box.left) * scale)));
  const int height = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(box.bottom - box.top) * rows /
                                      picture.height * scale)));
  if (width != picture.width || height != rows) image.Rescale(width, height, wxIMAGE_QUALITY_NORMAL);
  return wxBitmap(image, -1, scale);
}

// Bitmaps of finished pictures at the size they were drawn, kept from one
// paint to the next (scrolling repaints the same pictures again and again),
// least recently used first out beyond a budget. An entry holds its picture
// only weakly: a picture gone frees nothing here until the next look, and
// a new picture at the same address is never taken for it.
class FinishedBitmaps {
 public:
  const wxBitmap& get(const std::shared_ptr<const images::Picture>& picture, const layout::Box& box,
                      double device_scale) {
    const int width = box.right - box.left, height = box.bottom - box.top;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (entry->key != picture.get() || entry->width != width || entry->height != height ||
          entry->device_scale != device_scale)
        continue;
      if (entry->owner.lock() != picture) continue;
      entries_.splice(entries_.begin(), entries_, entry);
      return entries_.front().bitmap;
    }
    ++made_;
    Entry made{picture.get(), picture, width, height, device_scale,
               picture_bitmap(*picture, box, device_scale)};
    made.bytes = static_cast<std::size_t>(std::max(width, 0) * device_scale) *
                 static_cast<std::size_t>(std::max(height, 0) * device_scale) * 4;
    bytes_ += made.bytes;
    entries_.push_front(std::move(made));
    trim();
    return entries_.front().bitmap;
  }
  std::size_t made() const { return made_; }
  void clear() {
    entries_.clear();
    bytes_ = 0;
  }

 private:
  struct Entry {
    const images::Picture* key;
    std::weak_ptr<const images::Picture> owner;
    int width, height;
    double device_scale;
    wxBitmap bitmap;
    std::size_t bytes = 0;
  };
  static constexpr std::size_t BUDGET = std::size_t{64} << 20;
  static constexpr std::size_t MOST = 256;

  void trim() {
    std::erase_if(entries_, [this](const Entry& e) {
      const bool gone = e.owner.expired();
      if (gone) bytes_ -= e.bytes;
      return gone;
    });
    // The newest stays, however large.
    while (entries_.size() > 1 && (bytes_ > BUDGET || entries_.size() > MOST)) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
  }

  std::list<Entry> entries_;
  std::size_t bytes_ = 0;
  std::size_t made_ = 0;
};

FinishedBitmaps& finished_bitmaps() {
  static FinishedBitmaps bitmaps;
  return bitmaps;
}

// A small background picture drawn copy by copy would take thousands of
// calls a screen: copies are put side by side into one block at least this
// wide and high first.
constexpr int TILE_BLOCK = 256;

// The block of copies; rows that have not come are transparent, so that the
// brush painted under them shows.
wxBitmap tile_block(const images::Picture& picture) {
  const int w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0 || picture.rgba.size() < static_cast<std::size_t>(w) * h * 4) return {};
  const int block_w = w * ((TILE_BLOCK + w - 1) / w), block_h = h * ((TILE_BLOCK + h - 1) / h);
  const std::size_t pixels = static_cast<std::size_t>(block_w) * block_h;
  unsigned char *rgb = nullptr, *alpha = nullptr;
  if (!allocate_planes(pixels, rgb, alpha)) return {};
  const int rows = std::min(picture.rows_ready, h);
  for (int y = 0; y < block_h; ++y) {
    const std::uint8_t* row = picture.row(y % h);
    const bool come = y % h < rows;
    for (int x = 0; x < block_w; ++x) {
      const std::uint8_t* from = row + 4 * (x % w);
      const std::size_t i = static_cast<std::size_t>(y) * block_w + x;
      std::memcpy(rgb + 3 * i, from, 3);
      alpha[i] = come ? from[3] : 0;
    }
  }
  return wxBitmap(wxImage(block_w, block_h, rgb, alpha, false));
}

// The block of the finished background picture last drawn: a page repaints
// the same one at every scroll.
struct KeptTileBlock {
  const images::Picture* key = nullptr;
  std::weak_ptr<const images::Picture> owner;
  wxBitmap block;
};

KeptTileBlock& kept_tile_block() {
  static KeptTileBlock kept;
  return kept;
}

const wxBitmap& finished_tile_block(const std::shared_ptr<const images::Picture>& picture) {
  KeptTileBlock& kept = kept_tile_block();
  if (kept.key != picture.get() || kept.owner.lock() != picture) {
    kept.key = picture.get();
    kept.owner = picture;
    kept.block = tile_block(*picture);
  }
  return kept.block;
}

}  // namespace

std::size_t finished_bitmaps_made() { return finished_bitmaps().made(); }

void forget_finished_bitmaps() {
  finished_bitmaps().clear();
  kept_tile_block() = {};
}

void WxCanvas::tile_picture(const std::shared_ptr<const images::Picture>& picture, bool finished,
                            const layout::Box& box, int origin_x, int origin_y) {
  if (!picture || box.right <= box.left || box.bottom <= box.top) return;
  const wxBitmap fresh = finished ? wxBitmap() : tile_block(*picture);
  const wxBitmap& block = finished ? finished_tile_block(picture) : fresh;
  if (!block.IsOk()) return;
  // A block is a whole number of copies: stepping by blocks keeps the grid.
  wxDCClipper clipper(dc_, wxRect(box.left, box.top, box.right - box.left, box.bottom - box.top));
  for (int y = origin_y; y < box.bottom; y += block.GetHeight())
    for (int x = origin_x; x < box.right; x += block.GetWidth()) dc_.DrawBitmap(block, x, y, true);
}

void WxCanvas::draw_picture(const images::Picture& picture, const layout::Box& box) {
  const wxBitmap bitmap = picture_bitmap(picture, box, dc_.GetContentScaleFactor());
  if (bitmap.IsOk()) dc_.DrawBitmap(bitmap, box.left, box.top, true);
}

void WxCanvas::draw_finished_picture(const std::shared_ptr<const images::Picture>& picture,
                                     const layout::Box& box) {
  const wxBitmap& bitmap = finished_bitmaps().get(picture, box, dc_.GetContentScaleFactor());
  if (bitmap.IsOk()) dc_.DrawBitmap(bitmap, box.left, box.top, true);
}

void WxCanvas::draw_line(int x1, int y1, int x2, int y2, platform::Colour colour) {
  dc_.SetPen(wxPen(wx_colour(colour), 1));
  dc_.DrawLine(x1, y1, x2, y2);
  dc_.DrawPoint(x2, y2);  // wx leaves the last point out
}

void WxCanvas::draw_frame(const layout::Box& box, int pen_width, platform::Colour colour) {
  dc_.SetPen(wxPen(wx_colour(colour), pen_width));
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
  dc_.DrawRectangle(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

void WxCanvas::draw_focus_frame(const layout::Box& box, platform::Colour colour) {
  dc_.SetPen(wxPen(wx_colour(colour), 1, wxPENSTYLE_DOT));
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
  dc_.DrawRectangle(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

int WxCanvas::px(int value) const {
  return std::max(1, static_cast<int>(std::lround(value * scale_)));
}

void WxCanvas::draw_icon(layout::Icon icon, int x, int y) {
  const int middle = px(BULLET_BOX) / 2;
  const int bullet = px(BULLET_SIZE);
  const int box = px(PLACEHOLDER);
  const wxColour ink(0, 0, 0);
  switch (icon) {
    case layout::Icon::Bullet1:  // a filled disc
      dc_.SetPen(wxPen(ink));
      dc_.SetBrush(wxBrush(ink));
      dc_.DrawCircle(x + middle, y + middle, bullet / 2);
      break;
    case layout::Icon::Bullet2:  // a ring
      dc_.SetPen(wxPen(ink, std::max(1, px(1))));
      dc_.SetBrush(*wxTRANSPARENT_BRUSH);
      dc_.DrawCircle(x + middle, y + middle, bullet / 2);
      break;
    case layout::Icon::Bullet3:  // a filled square
      dc_.SetPen(wxPen(ink));
      dc_.SetBrush(wxBrush(ink));
      dc_.DrawRectangle(x + middle - bullet / 2, y + middle - bullet / 2, bullet, bullet);
      break;
    case layout::Icon::ImageLoading:  // a little picture: sky, hill and sun
      dc_.SetPen(wxPen(wxColour(128, 128, 128)));
      dc_.SetBrush(wxBrush(wxColour(192, 220, 255)));
      dc_.DrawRectangle(x + px(3), y + px(3), box - 2 * px(3), box - 2 * px(3));
      dc_.SetBrush(wxBrush(wxColour(64, 160, 64)));
      dc_.DrawRectangle(x + px(3), y + box - px(10), box - 2 * px(3), px(7));
      dc_.SetBrush(wxBrush(wxColour(255, 200, 0)));
      dc_.DrawCircle(x + box - px(9), y + px(9), px(3));
      break;
    case layout::Icon::ImageFailed:  // the picture crossed out
      dc_.SetPen(wxPen(wxColour(128, 128, 128)));
      dc_.SetBrush(wxBrush(wxColour(255, 255, 255)));
      dc_.DrawRectangle(x + px(3), y + px(3), box - 2 * px(3), box - 2 * px(3));
      dc_.SetPen(wxPen(wxColour(200, 0, 0), px(2)));
      dc_.DrawLine(x + px(6), y + px(6), x + box - px(6), y + box - px(6));
      dc_.DrawLine(x + box - px(6), y + px(6), x + px(6), y + box - px(6));
      break;
  }
}

layout::Size WxCanvas::icon_size(layout::Icon icon) const {
  switch (icon) {
    case layout::Icon::ImageLoading:
    case layout::Icon::ImageFailed: return {px(PLACEHOLDER), px(PLACEHOLDER)};
    default: return {px(BULLET_BOX), px(BULLET_BOX)};
  }
}

}  // namespace brivna::shell
