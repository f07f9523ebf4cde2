#include "layout/line_layout.h"

#include <algorithm>
#include <unordered_map>
#include <cmath>

#include "html/model/image_record.h"
#include "html/model/winbrivna_doc.h"
#include "images/image_decoder.h"
#include "layout/line_builder.h"

namespace brivna::layout {

namespace {

int clamp_size(int value) { return std::clamp(value, 0, MAX_OBJECT_SIZE); }

}  // namespace

std::optional<int> top_of_element(const LineLayout& layout, const html::CDocElement* element) {
  if (!element) return std::nullopt;
  // The first line each element shows on; one look at every piece.
  std::unordered_map<const html::CDocElement*, int> tops;
  const auto& lines = layout.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CLineList* nodes = layout.line_nodes(i);
    for (std::size_t n = 0; n < lines[i].count; ++n) tops.try_emplace(nodes[n].element, lines[i].top);
  }
  for (const html::CDocElement* e = element; e; e = e->next)
    if (auto it = tops.find(e); it != tops.end()) return it->second;
  return std::nullopt;
}

int scaled(int value, double scale) {
  if (scale == 1.0 || value == 0) return value;
  const double result = std::round(value * scale);
  const double limit = MAX_COORDINATE;
  const int rounded = static_cast<int>(std::clamp(result, -limit, limit));
  if (rounded == 0) return value > 0 ? 1 : -1;
  return rounded;
}

int tabbed_text_width(TextMeasurer& measurer, const Font& font, std::string_view text) {
  int tab = std::max(1, 8 * font_metrics(measurer, font).average_char_width);
  int x = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\t') continue;
    x += measurer.text_width(font, text.substr(start, i - start));
    if (i < text.size()) x = (x / tab + 1) * tab;
    start = i + 1;
  }
  return x;
}

// One layout pass over a document: walks the element chain, keeps the
// style, margins and indent in effect, and hands pieces to the line builder.
class LayoutPass {
 public:
  LayoutPass(LineLayout& out, html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env)
      : out_(out),
        doc_(doc),
        client_(client),
        env_(env),
        line_(out.nodes_, out.lines_, client.width, env) {}

  void run() {
    // The first HTML builder of the run loads the sheet; without it there
    // are no fonts to measure with, and nothing is laid out.
    if (!env_.styles->loaded()) {
      finish_document();
      return;
    }
    select_style(env_.styles->find_style("Normal"));
    bool first = true;
    for (html::CDocElement* e = doc_.first_element(); e; e = e->next) {
      lay_out_element(*e, first);
      first = false;
    }
    line_.end_line();
    finish_document();
  }

 private:
  const Font& font(int flags) {
    return env_.styles->font_for(*style_, flags, *env_.measurer, env_.scale);
  }
  int px(int value) const { return scaled(value, env_); }
  const Font& font_for(const html::CDocElement& e) { return font(e.font_flags); }
  // Where wrapping text must end: the style's right margin.
  int available_width() const {
    return std::max(0, client_.width - (style_ ? px(style_->right_margin) : 0));
  }
  // Where a line starts when an object or a rule moves to it.
  int line_start() const { return style_ ? indent_ : 0; }

  void select_style(const LayoutStyle* style) {
    style_ = style;
    if (!style_) return;
    line_height_ = font_metrics(*env_.measurer, font(0)).line_height();
    left_margin_ = px(style_->left_margin);
    indent_ = px(style_->indent_step);
  }

  void lay_out_element(html::CDocElement& e, bool first) {
    element_placed_ = false;
    bool breaks = e.rule || e.line_break_before || e.paragraph_break_before;
    if (!first && breaks) {
      line_.end_line();
      if (e.rule || e.paragraph_break_before) line_.move_down(px(PARAGRAPH_GAP));
    }
    if (e.style) select_style(env_.styles->style_for(e.style));
    if (e.rule) {
      lay_out_rule(e);
      return;
    }
    if (e.list_depth > 0 && style_) {
      int steps = e.item_kind == html::ItemKind::Term ? e.list_depth : e.list_depth + 1;
      indent_ = static_cast<int>(
          std::min<long long>(MAX_COORDINATE, static_cast<long long>(steps) * px(style_->indent_step)));
      left_margin_ = indent_;
    }
    if (line_.x() == 0) line_.move_to(left_margin_);
    if (e.list_kind != html::ListKind::None && e.list_kind != html::ListKind::Definition &&
        e.item_number > 0)
      place_marker(e);
    if (e.control)
      place_control(e);
    else if (e.image)
      place_image(e);
    else if (!e.text.empty())
      place_text(e);
    else if (breaks && line_.line_empty())
      line_.move_down(line_height_);
  }

  // A piece of e in the style in effect, not yet placed.
  CLineList piece(PieceKind kind, html::CDocElement& e) const {
    CLineList node;
    node.kind = kind;
    node.element = &e;
    node.style = style_;
    return node;
  }

  // Places a piece at the pen; an element's position is that of its first piece.
  CLineList& place(const CLineList& piece, int advance) {
    html::CDocElement& element = *piece.element;
    if (!element_placed_) {
      element.bounds.left = line_.x();
      element.bounds.top = line_.y();
      element_placed_ = true;
    }
    return line_.append(piece, advance);
  }
  CLineList& place(const CLineList& piece) { return place(piece, piece.width); }

  // An object too wide for what is left of the line goes on the next one.
  void wrap_object(int width) {
    if (line_.object_wraps(width, line_start())) line_.wrap_to(line_start());
  }

  void lay_out_rule(html::CDocElement& e) {
    line_.move_to(line_start());
    CLineList rule = piece(PieceKind::Rule, e);
    rule.height = std::clamp(px(std::clamp(e.rule->size, 1, MAX_OBJECT_SIZE)), 1, MAX_OBJECT_SIZE);
    place(rule);  // no width until the line is finished
    line_.end_line();  // measures the rule against the width
    line_.move_down(px(PARAGRAPH_GAP));
  }

  void place_marker(html::CDocElement& e) {
    CLineList marker = piece(PieceKind::Marker, e);
    marker.list_marker = e.list_kind == html::ListKind::Bullet ? -1 : e.item_number;
    marker.height = line_height_;
    // The marker is drawn to the left of the item; it takes no room on the line.
    marker.width = 0;
    place(marker);
  }

  void place_control(html::CDocElement& e) {
    if (e.control->type == html::CONTROL_HIDDEN) return;
    Size size = env_.control_size_of ? env_.control_size_of(*e.control) : env_.control_size;
    wrap_object(size.width);
    CLineList control = piece(PieceKind::Control, e);
    control.control = e.control;
    control.width = size.width;
    control.height = size.height;
    place(control, size.width + px(CONTROL_GAP));
  }

  // A size in the page's pixels at the layout's scale.
  Size px(Size size) const {
    return Size{clamp_size(px(size.width)), clamp_size(px(size.height))};
  }

  Size image_size(const html::ImageRecord& image) {
    // Pictures arrive later: until then the page's WIDTH and HEIGHT, or the
    // placeholder's size.
    if (image.width > 0 || image.height > 0) {
      Size given{clamp_size(image.width), clamp_size(image.height)};
      if (given.width == 0) given.width = env_.fast_bitmap.width;
      if (given.height == 0) given.height = env_.fast_bitmap.height;
      given = px(given);
      return image.alt && !picture_shown(image) ? with_room_for_alt(given, *image.alt) : given;
    }
    // A picture whose size is known gives it.
    if (image.picture && image.picture->width > 0 && image.picture->height > 0)
      return px(Size{clamp_size(image.picture->width), clamp_size(image.picture->height)});
    return px(image.failed ? env_.error_bitmap : env_.fast_bitmap);
  }

  // A picture of known size is drawn (as far as it has come) in place of the
  // placeholder; the ALT text stands in only while there is none.
  static bool picture_shown(const html::ImageRecord& image) {
    return image.picture && image.picture->width > 0 && image.picture->height > 0;
  }

  // A placeholder of the page's size shows the icon and the ALT text side by
  // side, so it grows to hold both with 4 pixels to spare; it never shrinks.
  Size with_room_for_alt(Size box, const html::CDocElement& alt) {
    const LayoutStyle* style = alt.style ? env_.styles->style_for(alt.style) : style_;
    if (!style) return box;
    std::string_view text = alt.text;  // "{" ALT "}": measured without the braces
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
      text = text.substr(1, text.size() - 2);
    const Font& f = env_.styles->font_for(*style, alt.font_flags, *env_.measurer, env_.scale);
    const int spare = px(4);
    const Size icon = px(env_.fast_bitmap);
    int width = icon.width + env_.measurer->text_width(f, text) + spare;
    int height = std::max(icon.height, font_metrics(*env_.measurer, f).height) + spare;
    return Size{clamp_size(std::max(box.width, width)), clamp_size(std::max(box.height, height))};
  }

  void place_image(html::CDocElement& e) {
    html::ImageRecord& image = *e.image;
    if (image.waiting()) out_.pending_images_.push_back(&image);
    Size size = image_size(image);
    CLineList picture = piece(PieceKind::Image, e);
    picture.image = &image;
    picture.width = size.width + px(IMAGE_FRAME);
    picture.height = size.height + px(IMAGE_FRAME);
    wrap_object(picture.width);
    place(picture);
    // An image of unknown size shows its ALT text beside the placeholder,
    // not beside its picture.
    bool sized = image.width > 0 || image.height > 0;
    if (!sized && image.alt && !picture_shown(image)) {
      html::CDocElement& alt = *image.alt;
      bool placed = element_placed_;
      element_placed_ = false;
      if (!alt.text.empty()) place_text(alt);
      element_placed_ = placed;
    }
  }

  void place_text(html::CDocElement& e) {
    const std::string_view text = e.text;
    if (!style_) {
      place_whole_text(e, text);
    } else if (!style_->style->collapse) {
      place_preformatted(e, text);
    } else if (!style_->style->wrap) {
      place_whole_text(e, text);
      line_.end_line();
    } else {
      place_wrapped(e, text);
    }
    e.bounds.right = line_.x();
    e.bounds.bottom = line_.y() + line_height_;
  }

  // Every text piece is made here, of a width measured by the caller.
  void place_text_piece(html::CDocElement& e, std::string_view text, const Font& f, int width) {
    CLineList words = piece(PieceKind::Text, e);
    words.text = text;
    words.width = width;
    words.height = font_metrics(*env_.measurer, f).line_height();
    place(words);
  }

  // Text that is not broken into lines: one piece.
  void place_whole_text(html::CDocElement& e, std::string_view text) {
    const Font& f = font_for(e);
    place_text_piece(e, text, f, env_.measurer->text_width(f, text));
  }

  // Preformatted text is not wrapped; its line feeds end lines.
  void place_preformatted(html::CDocElement& e, std::string_view text) {
    const Font& f = font_for(e);
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      std::string_view part =
          text.substr(start, end == std::string_view::npos ? text.npos : end - start);
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (!part.empty()) place_text_piece(e, part, f, tabbed_text_width(*env_.measurer, f, part));
      if (end == std::string_view::npos) break;
      line_.wrap_to(left_margin_);
      start = end + 1;
    }
  }

  void place_wrapped(html::CDocElement& e, std::string_view text) {
    const Font& f = font_for(e);
    const int right_edge = available_width();
    std::size_t pos = 0;
    while (pos < text.size()) {
      bool at_line_start = line_.x() == indent_ || line_.x() == left_margin_;
      WordRun run = fit_words(*env_.measurer, f, text, pos, right_edge - line_.x(), at_line_start);
      if (run.end == pos) {  // not even one word fits here: try it on a new line
        line_.wrap_to(indent_);
        continue;
      }
      place_text_piece(e, text.substr(pos, run.end - pos), f, run.width);
      pos = run.end;
      if (pos < text.size()) line_.wrap_to(indent_);
    }
  }

  void finish_document() {
    Size size{std::max(line_.widest(), client_.width), line_.y() + line_height_ * 5 / 2};
    out_.document_size_ = size;
    out_.scroll_bars_enabled_ = size.height > client_.height + env_.scroll_bar_height;
    if (!out_.scroll_bars_enabled_) out_.document_size_.height = client_.height;
    if (!out_.pending_images_.empty() && !env_.image_loading && env_.post_load_images)
      env_.post_load_images(doc_, out_.pending_images_);
    html::ImageRecord* background = doc_.background_image();
    if (background && env_.inline_images && env_.post_load_background)
      env_.post_load_background(doc_, *background);
  }

  LineLayout& out_;
  html::CWinbrivnaDoc& doc_;
  const Size client_;
  const LayoutEnvironment& env_;
  LineBuilder line_;
  const LayoutStyle* style_ = nullptr;
  int line_height_ = 16, left_margin_ = 0, indent_ = 0;
  // Whether the element being laid out has had its first piece placed.
  bool element_placed_ = false;
};

void LineLayout::layout(html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env) {
  nodes_.clear();
  lines_.clear();
  pending_images_.clear();
  LayoutPass(*this, doc, client, env).run();
  laid_out_for_ = client;
}

bool LineLayout::layout_if_needed(html::CWinbrivnaDoc& doc, Size client,
                                  const LayoutEnvironment& env) {
  if (client == laid_out_for_) return false;
  layout(doc, client, env);
  return true;
}

}  // namespace brivna::layout
