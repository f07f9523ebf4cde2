// A Canvas that keeps every call made on it, for the painting tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "layout/canvas.h"

namespace brivna::test {

// One record per canvas call, appended to RecordingCanvas::calls in call order; only the fields
// named for its kind are set, and the rest keep their defaults.
struct CanvasCall {
  enum class Kind { Fill, Text, Line, Frame, Icon, Picture };
  Kind kind = Kind::Fill;
  layout::Box box;        // fill and frame
  int x = 0, y = 0;       // text and icon; a line's first end
  int x2 = 0, y2 = 0;     // a line's second end
  std::string text;
  layout::LogFont font;   // text
  platform::Colour colour = 0;
  int pen_width = 0;      // frame
  layout::Icon icon = layout::Icon::Bullet1;
};

class RecordingCanvas : public layout::Canvas {
 public:
  // The clip starts as an 800 by 600 box at the origin unless a test passes another; set_clip
  // changes it later.
  explicit RecordingCanvas(layout::Box clip = {0, 0, 800, 600}) : clip_(clip) {}

  void fill_rectangle(const layout::Box& box, platform::Colour colour) override {
    CanvasCall call;
    call.kind = CanvasCall::Kind::Fill;
    call.box = box;
    call.colour = colour;
    calls.push_back(call);
  }
  void draw_text(int x, int y, std::string_view text, const layout::Font& font,
                 platform::Colour colour) override {
    CanvasCall call;
    call.kind = CanvasCall::Kind::Text;
    call.x = x;
    call.y = y;
    call.text = std::string(text);
    // The font's description is copied rather than a reference to the font, so the record stays
    // valid after the font is gone.
    call.font = font.description();
    call.colour = colour;
    calls.push_back(call);
  }
  void draw_line(int x1, int y1, int x2, int y2, platform::Colour colour) override {
    CanvasCall call;
    call.kind = CanvasCall::Kind::Line;
    call.x = x1;
    call.y = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.colour = colour;
    calls.push_back(call);
  }
  void draw_frame(const layout::Box& box, int pen_width, platform::Colour colour) override {
    CanvasCall call;
    call.kind = CanvasCall::Kind::Frame;
    call.box = box;
    call.pen_width = pen_width;
    call.colour = colour;
    calls.push_back(call);
  }
  void draw_picture(const images::Picture& picture, const layout::Box& box) override {
    CanvasCall call;
    call.kind = CanvasCall::Kind::Picture;
    call.box = box;
    // Picture calls reuse x and y: x holds the picture's width and y its rows_ready, so a test can
    // check how much of a partly loaded picture was drawn.
    call.x = picture.width;
    call.y = picture.rows_ready;
    calls.push_back(call);
  }
  void draw_icon(layout::Icon icon, int x, int y) override {
    CanvasCall call;
    call.kind = CanvasCall::Kind::Icon;
    call.icon = icon;
    call.x = x;
    call.y = y;
    calls.push_back(call);
  }
  layout::Size icon_size(layout::Icon icon) const override {
    auto it = icon_sizes.find(icon);
    // Icons not listed in icon_sizes measure 32 by 32; with the defaults below, only ImageLoading
    // and ImageFailed measure 26 by 26.
    return it == icon_sizes.end() ? layout::Size{32, 32} : it->second;
  }
  layout::Box clip() const override { return clip_; }
  void set_clip(layout::Box clip) { clip_ = clip; }

  // Returns copies in recording order, so the result is unaffected by later calls.
  std::vector<CanvasCall> of_kind(CanvasCall::Kind kind) const {
    std::vector<CanvasCall> out;
    for (const CanvasCall& call : calls)
      if (call.kind == kind) out.push_back(call);
    return out;
  }
  std::vector<CanvasCall> texts() const { return of_kind(CanvasCall::Kind::Text); }
  // The first text call drawing exactly `text`, or nullptr.
  const CanvasCall* text(std::string_view text) const {
    // The pointer is into calls and is no longer valid once calls grows or is cleared.
    for (const CanvasCall& call : calls)
      if (call.kind == CanvasCall::Kind::Text && call.text == text) return &call;
    return nullptr;
  }

  // Public so tests can inspect or clear it between paints.
  std::vector<CanvasCall> calls;
  // The placeholders are the layout's default placeholder size; bullets 32.
  std::map<layout::Icon, layout::Size> icon_sizes{{layout::Icon::ImageLoading, {26, 26}},
                                                  {layout::Icon::ImageFailed, {26, 26}}};

 private:
  layout::Box clip_;
};

}  // namespace brivna::test
