#include "layout/painter.h"

#include <algorithm>
#include <optional>
#include <string>

#include "html/model/form_records.h"
#include "html/model/image_record.h"
#include "html/model/list_markers.h"
#include "html/model/winbrivna_doc.h"

namespace brivna::layout {

namespace {

constexpr std::string_view BUILT_IN_IMAGE = "brivna-internal";

constexpr bool is_trailing_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view without_trailing_white(std::string_view text) {
  while (!text.empty() && is_trailing_white(text.back())) text.remove_suffix(1);
  return text;
}

// An ALT element's text is kept as "{" ALT "}"; a placeholder shows it bare.
std::string_view without_braces(std::string_view text) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
    return text.substr(1, text.size() - 2);
  return text;
}

bool background_arriving(const html::CWinbrivnaDoc& doc) {
  const html::ImageRecord* background = doc.background_image();
  return background && background->loading;
}

// Where the tile that covers device coordinate edge starts, the tiles being
// laid from the document's origin: the background scrolls with the page.
int first_tile(int scroll, int edge, int size) {
  const long long document = static_cast<long long>(scroll) + edge;
  return edge - static_cast<int>(((document % size) + size) % size);
}

// The tiled background picture, once some of its rows have come. The brush
// goes under it where the picture lets the page through (its transparent
// pixels, the rows still to come).
bool paint_background_image(Canvas& canvas, const html::CWinbrivnaDoc& doc,
                            const html::ImageRecord& image, const Box& box, Size scroll,
                            platform::Colour page_colour) {
  const std::shared_ptr<const images::Picture>& picture = image.picture;
  if (!picture || picture->width <= 0 || picture->height <= 0 || picture->rows_ready <= 0)
    return false;
  if (box.right <= box.left || box.bottom <= box.top) return true;
  if (picture->has_transparency || picture->rows_ready < picture->height)
    canvas.fill_rectangle(box, doc.background_brush().value_or(page_colour));
  canvas.tile_picture(picture, image.loaded, box,
                      first_tile(scroll.width, box.left, picture->width),
                      first_tile(scroll.height, box.top, picture->height));
  return true;
}

class Painter {
 public:
  Painter(Canvas& canvas, const html::CWinbrivnaDoc& doc, const LayoutEnvironment& env,
          const PaintSettings& settings, Size scroll, HitTables& hits,
          const LineLayout* layout = nullptr, std::optional<SpotRange> selected = {})
      : layout_(layout),
        selected_(selected),
        canvas_(canvas),
        doc_(doc),
        env_(env),
        settings_(settings),
        scroll_(scroll),
        hits_(hits),
        text_colour_(text_colour(doc)),
        normal_(env.styles->find_style("Normal")) {}

  void paint(const CLineList& n) {
    switch (n.kind) {
      case PieceKind::Text: paint_text(n); break;
      case PieceKind::Marker: paint_marker(n); break;
      case PieceKind::Rule: paint_rule(n); break;
      case PieceKind::Image: paint_image(n); break;
      // A control is a window of its own, placed by the view after layout.
      case PieceKind::Control: break;
    }
  }

 private:
  int device_x(int x) const { return x - scroll_.width; }
  int device_y(int y) const { return y - scroll_.height; }

  // A piece without a style of its own is in "Normal".
  const Font* font(const LayoutStyle* style, int flags) {
    if (!style) style = normal_;
    if (!style) return nullptr;
    return &env_.styles->font_for(*style, flags, *env_.measurer, env_.scale);
  }
  const LayoutStyle* style_of(const html::CDocElement& e, const LayoutStyle* fallback) const {
    const LayoutStyle* style = e.style ? env_.styles->style_for(e.style) : nullptr;
    return style ? style : fallback;
  }
  const FontMetrics& metrics(const Font& f) { return font_metrics(*env_.measurer, f); }
  int px(int value) const { return scaled(value, env_); }

  static bool linked(const CLineList& n) { return n.element && n.element->href; }
  platform::Colour link_colour_of(const CLineList& n) const {
    return link_colour(doc_, n.element->href->address(), settings_);
  }

  // Draws text at a device point with tabs at every eight average character
  // widths from its start, as tabbed_text_width measures it; returns the width.
  // Only the bytes [from, to) are drawn, where the whole text puts them.
  int draw_tabbed(int x, int y, std::string_view text, const Font& f, platform::Colour colour,
                  std::size_t from = 0, std::size_t to = std::string_view::npos) {
    const int tab = std::max(1, 8 * metrics(f).average_char_width);
    int offset = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\t') continue;
      std::string_view run = text.substr(start, i - start);
      if (!run.empty()) {
        const std::size_t begin = std::clamp(from, start, i), end = std::clamp(to, start, i);
        if (begin == start && end == i) {
          canvas_.draw_text(x + offset, y, run, f, colour);
        } else if (begin < end) {
          const int skip = env_.measurer->text_width(f, run.substr(0, begin - start));
          canvas_.draw_text(x + offset + skip, y, run.substr(begin - start, end - begin), f, colour);
        }
        offset += env_.measurer->text_width(f, run);
      }
      if (i < text.size()) offset = (offset / tab + 1) * tab;
      start = i + 1;
    }
    return offset;
  }

  void paint_text(const CLineList& n) {
    std::string_view text = without_trailing_white(n.text);
    // The highlight covers the spaces between selected words too.
    const std::optional<ByteSpan> part = selected_part_of(n, n.text.size());
    if (text.empty() && !part) return;
    const bool link = linked(n);
    int flags = n.element ? n.element->font_flags : 0;
    if (link && settings_.anchor_underline) flags |= FONT_UNDERLINE;
    const Font* f = font(n.style, flags);
    if (!f) return;
    if (part) fill_selection(n, *f, *part);
    if (text.empty()) return;
    platform::Colour colour = link ? link_colour_of(n) : text_colour_;
    const int x = device_x(n.x), y = device_y(n.y);
    int width = part ? draw_selected(n, text, *f, colour, *part)
                     : draw_tabbed(x, y, text, *f, colour);
    if (!link) return;
    const int height = metrics(*f).height;
    hits_.anchors.push_back({Box{n.x, n.y, n.x + width, n.y + height}, &n});
    if (focused(n)) canvas_.draw_focus_frame(Box{x - 1, y, x + width + 1, y + height + 1}, colour);
  }

  bool focused(const CLineList& n) const {
    return settings_.focused_link && n.element && n.element->href.get() == settings_.focused_link;
  }

  // The part of a piece's shown text that the selection covers.
  std::optional<ByteSpan> selected_part_of(const CLineList& n, std::size_t shown) const {
    if (!selected_ || !layout_) return std::nullopt;
    const auto index = static_cast<std::size_t>(&n - layout_->nodes().data());
    return selected_part(*selected_, index, shown);
  }

  // The highlight behind the selected part of a piece's text.
  void fill_selection(const CLineList& n, const Font& f, ByteSpan part) {
    const int x = device_x(n.x), y = device_y(n.y);
    const int left = tabbed_text_width(*env_.measurer, f, n.text.substr(0, part.begin));
    const int right = tabbed_text_width(*env_.measurer, f, n.text.substr(0, part.end));
    canvas_.fill_rectangle(Box{x + left, y, x + right, y + std::max(n.height, metrics(f).height)},
                           settings_.highlight);
  }

  // Text with a selected part, that part in the highlight's text colour.
  int draw_selected(const CLineList& n, std::string_view text, const Font& f,
                    platform::Colour colour, ByteSpan part) {
    const int x = device_x(n.x), y = device_y(n.y);
    draw_tabbed(x, y, text, f, colour, 0, part.begin);
    draw_tabbed(x, y, text, f, settings_.highlight_text, part.begin, part.end);
    return draw_tabbed(x, y, text, f, colour, part.end);
  }

  void paint_marker(const CLineList& n) {
    const Font* f = font(n.style, 0);
    if (!f || !n.element) return;
    // The marker's size follows the text's, in steps of four pixels.
    const int h = metrics(*f).height / 4 * 4 + 2;
    const int x = device_x(n.x), y = device_y(n.y);
    if (n.list_marker < 0) {
      static constexpr Icon BULLETS[] = {Icon::Bullet1, Icon::Bullet2, Icon::Bullet3};
      int which = ((n.element->list_depth - 1) % 3 + 3) % 3;
      const Size box = canvas_.icon_size(BULLETS[which]);
      canvas_.draw_icon(BULLETS[which], x - 3 * h / 4 - box.width / 2, y + h / 2 - box.height / 2);
      return;
    }
    std::string text = html::list_marker_text(n.element->list_kind, n.list_marker);
    int width = env_.measurer->text_width(*f, text);
    canvas_.draw_text(x - h / 4 - width, y, text, *f, text_colour_);
  }

  // A sunken line: shaded left and bottom edges, white right and top edges.
  void paint_rule(const CLineList& n) {
    const int left = device_x(n.x), top = device_y(n.y);
    const int right = left + n.width, bottom = top + n.height;
    canvas_.draw_line(left, top, left, bottom, RULE_SHADOW);
    canvas_.draw_line(left, bottom, right, bottom, RULE_SHADOW);
    canvas_.draw_line(right, bottom, right, top, WHITE);
    canvas_.draw_line(right, top, left, top, WHITE);
  }

  void paint_image(const CLineList& n) {
    if (!n.image) return;
    const html::ImageRecord& image = *n.image;
    const bool built_in = image.source.starts_with(BUILT_IN_IMAGE);
    const bool link = linked(n);
    const int border = px(std::max(0, image.border));
    // The layout gives the picture's size, a placeholder's when it has none.
    const int frame = px(IMAGE_FRAME);
    const int w = std::max(0, n.width - frame), h = std::max(0, n.height - frame);
    const int x = device_x(n.x), y = device_y(n.y);
    const int inset = px(2);
    if (link && !built_in && border > 0)
      canvas_.draw_frame(
          Box{x + inset, y + inset, x + w + 2 * border - inset, y + h + 2 * border - inset},
          px(LINK_BORDER_PEN), link_colour_of(n));
    const Box area{x + border, y + border, x + border + w, y + border + h};
    if (image.picture && image.picture->rows_ready > 0 && image.loaded)
      canvas_.draw_finished_picture(image.picture, area);
    else if (image.picture && image.picture->rows_ready > 0)
      canvas_.draw_picture(*image.picture, area);
    else
      paint_placeholder(n, image, area);
    Box box{n.x, n.y, n.x + w + 2 * border, n.y + h + 2 * border};
    if (!built_in) hits_.images.push_back({box, &n});
    if (link) hits_.anchors.push_back({box, &n});
    if (link && focused(n))
      canvas_.draw_focus_frame(Box{x - 1, y - 1, x + w + 2 * border + 1, y + h + 2 * border + 1},
                               link_colour_of(n));
  }

  // What stands in for a picture not received: a raised frame around its
  // area, the loading or failed icon, and the ALT text when it fits.
  void paint_placeholder(const CLineList& n, const html::ImageRecord& image, const Box& area) {
    canvas_.draw_line(area.left - 1, area.top - 1, area.right, area.top - 1, WHITE);
    canvas_.draw_line(area.left - 1, area.top - 1, area.left - 1, area.bottom, WHITE);
    canvas_.draw_line(area.left - 1, area.bottom, area.right, area.bottom, BLACK);
    canvas_.draw_line(area.right, area.top - 1, area.right, area.bottom, BLACK);

    const bool failed = image.failed;
    const Icon icon = failed ? Icon::ImageFailed : Icon::ImageLoading;
    const Size icon_size = canvas_.icon_size(icon);
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (icon_size == Size{w, h}) {
      canvas_.draw_icon(icon, area.left, area.top);
      return;
    }
    if (image.alt) {
      paint_alt(n, *image.alt, icon, icon_size, area);
      return;
    }
    // Without ALT text the icon alone shows what is happening, when it fits.
    if (icon_size.width <= w && icon_size.height <= h)
      canvas_.draw_icon(icon, area.left + (w - icon_size.width) / 2,
                        area.top + (h - icon_size.height) / 2);
  }

  // The ALT text centred in the area, with the icon before it when both fit
  // side by side with ALT_SPARE pixels to spare. An area too small for the
  // text shows the frame only (growing it needs a new layout).
  void paint_alt(const CLineList& n, const html::CDocElement& alt, Icon icon, Size icon_size,
                 const Box& area) {
    const Font* f = font(style_of(alt, n.style), alt.font_flags);
    if (!f) return;
    const std::string_view text = without_braces(alt.text);
    const int text_width = env_.measurer->text_width(*f, text);
    const int text_height = metrics(*f).height;
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (text_width > w || text_height > h) return;
    const int spare = px(ALT_SPARE);
    const bool with_icon = icon_size.width + text_width + spare <= w &&
                           std::max(icon_size.height, text_height) + spare <= h;
    const int group = with_icon ? icon_size.width + text_width : text_width;
    int x = area.left + (w - group) / 2;
    if (with_icon) {
      canvas_.draw_icon(icon, x, area.top + (h - icon_size.height) / 2);
      x += icon_size.width;
    }
    canvas_.draw_text(x, area.top + (h - text_height) / 2, text, *f, text_colour_);
  }

  const LineLayout* layout_;
  const std::optional<SpotRange> selected_;
  Canvas& canvas_;
  const html::CWinbrivnaDoc& doc_;
  const LayoutEnvironment& env_;
  const PaintSettings& settings_;
  const Size scroll_;
  HitTables& hits_;
  const platform::Colour text_colour_;
  const LayoutStyle* normal_;
};

}  // namespace

LineRange lines_meeting(const LineLayout& layout, int top, int bottom) {
  const std::vector<Line>& lines = layout.lines();
  // Tops increase and lines do not overlap, so bottoms increase too.
  auto first = std::partition_point(lines.begin(), lines.end(),
                                    [top](const Line& l) { return l.top + l.height < top; });
  auto end = std::partition_point(first, lines.end(),
                                   [bottom](const Line& l) { return l.top <= bottom; });
  return LineRange{static_cast<std::size_t>(first - lines.begin()),
                   static_cast<std::size_t>(end - lines.begin())};
}

namespace {

// Draws nothing: the lines of the window outside the part being repainted
// still give their links and pictures to the hit tables.
class HitsOnlyCanvas : public Canvas {
 public:
  explicit HitsOnlyCanvas(const Canvas& real) : real_(real) {}
  void fill_rectangle(const Box&, platform::Colour) override {}
  void draw_text(int, int, std::string_view, const Font&, platform::Colour) override {}
  void draw_line(int, int, int, int, platform::Colour) override {}
  void draw_frame(const Box&, int, platform::Colour) override {}
  void draw_icon(Icon, int, int) override {}
  void draw_picture(const images::Picture&, const Box&) override {}
  Size icon_size(Icon icon) const override { return real_.icon_size(icon); }
  Box clip() const override { return real_.clip(); }

 private:
  const Canvas& real_;
};

}  // namespace

void paint_lines(Canvas& canvas, const html::CWinbrivnaDoc& doc, const LineLayout& layout,
                 const LayoutEnvironment& env, const PaintSettings& settings, Size scroll,
                 HitTables& hits, const Box* window) {
  hits.anchors.clear();
  hits.images.clear();
  if (!env.styles || !env.measurer) return;
  const Box clip = canvas.clip();
  const LineRange range =
      lines_meeting(layout, clip.top + scroll.height, clip.bottom + scroll.height);
  // The window's lines beyond the clip (a partial repaint, after a menu
  // closed over the page, say) are walked for their hits only.
  const LineRange shown = window ? lines_meeting(layout, window->top + scroll.height,
                                                 window->bottom + scroll.height)
                                 : range;
  std::optional<SpotRange> selected;
  if (settings.selection.anchor.element) selected = resolve(layout, settings.selection);
  Painter painter(canvas, doc, env, settings, scroll, hits, &layout, selected);
  HitsOnlyCanvas hits_only(canvas);
  Painter recorder(hits_only, doc, env, settings, scroll, hits);
  for (std::size_t i = std::min(shown.first, range.first); i < std::max(shown.end, range.end); ++i) {
    Painter& p = i >= range.first && i < range.end ? painter : recorder;
    const CLineList* n = layout.line_nodes(i);
    for (std::size_t k = 0; k < layout.lines()[i].count; ++k) p.paint(n[k]);
  }
}

void paint_background(Canvas& canvas, const html::CWinbrivnaDoc* doc, const Box& device_box,
                      Size scroll, platform::Colour page_colour) {
  if (doc)
    if (const html::ImageRecord* image = doc->background_image())
      if (paint_background_image(canvas, *doc, *image, device_box, scroll, page_colour)) return;
  const std::optional<platform::Colour> brush = doc ? doc->background_brush() : std::nullopt;
  canvas.fill_rectangle(device_box, brush.value_or(page_colour));
}

platform::Colour text_colour(const html::CWinbrivnaDoc& doc) {
  const html::DocColor& text = doc.colors().text;
  return text.set && !background_arriving(doc) ? text.value : BLACK;
}

platform::Colour link_colour(const html::CWinbrivnaDoc& doc, std::string_view href,
                             const PaintSettings& settings) {
  const bool visited = settings.visited && settings.visited(href);
  const html::DocColor& own = visited ? doc.colors().visited_link : doc.colors().link;
  if (own.set && !background_arriving(doc)) return own.value;
  return visited ? settings.visited_anchor_colour : settings.anchor_colour;
}

const CLineList* hit_test(const std::vector<HitEntry>& table, int x, int y) {
  for (const HitEntry& entry : table) {
    const Box& b = entry.box;
    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return entry.node;
  }
  return nullptr;
}

}  // namespace brivna::layout
