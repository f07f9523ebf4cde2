#include "layout/line_layout.h"

#include <algorithm>

#include "html/image_record.h"
#include "html/winbrivna_doc.h"

namespace brivna::layout {

namespace {

int clamp_size(int value) { return std::clamp(value, 0, MAX_OBJECT_SIZE); }

bool is_break(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The room a piece's style keeps free at the right edge of the view.
int right_margin_of(const CLineList& n) { return n.style ? n.style->right_margin : DEFAULT_MARGIN; }

}  // namespace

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

int finish_line(CLineList* first, CLineList* end, int top, int available_width,
                const LayoutEnvironment& env) {
  // The text line is at least as tall as "A" in the Normal font.
  int text_height = 0;
  if (const LayoutStyle* normal = env.styles->find_style("Normal"))
    text_height = font_metrics(*env.measurer, env.styles->font_for(*normal, 0, *env.measurer)).height_of_a;
  for (CLineList* n = first; n != end; ++n)
    if (n->kind == PieceKind::Text || n->kind == PieceKind::Marker || n->kind == PieceKind::Rule)
      text_height = std::max(text_height, n->height);

  int above = 0, below = 0;
  for (CLineList* n = first; n != end; ++n) {
    if (n->kind == PieceKind::Rule && n->element && n->element->rule) {
      // A percentage is of the room between the rule's start and the right
      // margin: a full-width rule never needs a horizontal scroll bar.
      const html::RuleInfo& rule = *n->element->rule;
      int room = std::max(0, available_width - right_margin_of(*n) - n->x);
      n->width = rule.width_is_percent ? room * std::clamp(rule.width, 0, 100) / 100
                                       : std::clamp(rule.width, 0, MAX_OBJECT_SIZE);
    }
    if (n->kind == PieceKind::Image) {
      int extra = n->height - text_height;
      switch (n->image ? n->image->alignment : html::ImageAlignment::Bottom) {
        case html::ImageAlignment::Top: below = std::max(below, extra); break;
        case html::ImageAlignment::Middle:
          above = std::max(above, extra / 2);
          below = std::max(below, extra / 2);
          break;
        default: above = std::max(above, extra); break;
      }
    } else if (n->kind == PieceKind::Control) {
      int extra = (n->height - text_height + 4) / 2;
      above = std::max(above, extra);
      below = std::max(below, extra);
    }
  }

  int shift = 0;
  if (first != end) {
    const CLineList& last = *(end - 1);
    // What is left of the line before the right margin: a right-aligned
    // line ends at the margin, a centred one shares it out so that it sits
    // in the middle between the margins.
    int free_space = std::max(0, available_width - right_margin_of(*first) - (last.x + last.width));
    html::Alignment alignment = first->element ? first->element->alignment : html::Alignment::Default;
    if (first->kind == PieceKind::Rule && alignment == html::Alignment::Default)
      alignment = html::Alignment::Center;
    if (alignment == html::Alignment::Right)
      shift = free_space;
    else if (alignment == html::Alignment::Center)
      shift = free_space / 2;
  }

  int line_height = above + text_height + below;
  int text_top = top + above;
  for (CLineList* n = first; n != end; ++n) {
    n->x += shift;
    switch (n->kind) {
      case PieceKind::Image: {
        html::ImageAlignment alignment = n->image ? n->image->alignment : html::ImageAlignment::Bottom;
        if (alignment == html::ImageAlignment::Top)
          n->y = text_top;
        else if (alignment == html::ImageAlignment::Middle)
          n->y = text_top + text_height / 2 - n->height / 2;
        else
          n->y = text_top + text_height - n->height;
        break;
      }
      case PieceKind::Control: n->y = text_top + (text_height - n->height) / 2; break;
      default: n->y = text_top; break;
    }
    n->bounds = Box{n->x, top, n->x + n->width, top + line_height};
  }
  return line_height;
}

// One layout pass over a document.
class LayoutPass {
 public:
  LayoutPass(LineLayout& out, html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env)
      : out_(out), doc_(doc), client_(client), env_(env) {}

  void run() {
    out_.nodes_.clear();
    out_.lines_.clear();
    out_.pending_images_.clear();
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
    end_line();
    finish_document();
  }

 private:
  const Font& font(int flags) { return env_.styles->font_for(*style_, flags, *env_.measurer); }
  int available_width() const { return std::max(0, client_.width - (style_ ? style_->right_margin : 0)); }

  void select_style(const LayoutStyle* style) {
    style_ = style;
    if (!style_) return;
    line_height_ = font_metrics(*env_.measurer, font(0)).line_height();
    left_margin_ = style_->left_margin;
    right_margin_ = style_->right_margin;
    indent_ = style_->indent_step;
  }

  CLineList& add_node(PieceKind kind, html::CDocElement& element) {
    CLineList node;
    node.kind = kind;
    node.element = &element;
    node.style = style_;
    node.x = x_;
    node.y = y_;
    out_.nodes_.push_back(node);
    if (!element_placed_) {
      element.bounds.left = x_;
      element.bounds.top = y_;
      element_placed_ = true;
    }
    return out_.nodes_.back();
  }

  // Finishes the line under way (if it has pieces) and starts the next one.
  void end_line() {
    std::size_t first = line_start_;
    std::size_t count = out_.nodes_.size() - first;
    if (count > 0) {
      // Lines are finished in the whole client width; the alignment keeps
      // each style's right margin.
      int height = finish_line(out_.nodes_.data() + first, out_.nodes_.data() + first + count, y_,
                               client_.width, env_);
      out_.lines_.push_back(Line{first, count, y_, height});
      for (std::size_t i = first; i < first + count; ++i)
        widest_ = std::max(widest_, out_.nodes_[i].bounds.right);
      advance(height);
    }
    line_start_ = out_.nodes_.size();
    x_ = 0;
  }

  void advance(int dy) { y_ = std::min(MAX_COORDINATE, y_ + dy); }

  // A new line for a piece that does not fit: only when the line has
  // something on it already and x is past the indent.
  void wrap_for(int width) {
    if (client_.width - x_ < width && x_ > 0 && (!style_ || indent_ < x_)) {
      end_line();
      x_ = style_ ? indent_ : 0;
    }
  }

  void lay_out_element(html::CDocElement& e, bool first) {
    element_placed_ = false;
    bool breaks = e.rule || e.line_break_before || e.paragraph_break_before;
    if (!first && breaks) {
      end_line();
      if (e.rule || e.paragraph_break_before) advance(PARAGRAPH_GAP);
    }
    if (e.style) select_style(env_.styles->style_for(e.style));
    if (e.rule) {
      lay_out_rule(e);
      return;
    }
    if (e.list_depth > 0 && style_) {
      int steps = e.item_kind == html::ItemKind::Term ? e.list_depth : e.list_depth + 1;
      indent_ = std::min(MAX_COORDINATE, steps * style_->indent_step);
      left_margin_ = indent_;
    }
    if (x_ == 0) x_ = left_margin_;
    if (e.list_kind != html::ListKind::None && e.list_kind != html::ListKind::Definition &&
        e.item_number > 0)
      place_marker(e);
    if (e.control)
      place_control(e);
    else if (e.image)
      place_image(e);
    else if (!e.text.empty())
      place_text(e);
    else if (breaks && line_start_ == out_.nodes_.size())
      advance(line_height_);
  }

  void lay_out_rule(html::CDocElement& e) {
    x_ = style_ ? indent_ : 0;
    CLineList& node = add_node(PieceKind::Rule, e);
    node.height = std::clamp(e.rule->size, 1, MAX_OBJECT_SIZE);
    end_line();  // measures the rule against the width
    advance(PARAGRAPH_GAP);
  }

  void place_marker(html::CDocElement& e) {
    CLineList& node = add_node(PieceKind::Marker, e);
    node.list_marker = e.list_kind == html::ListKind::Bullet ? -1 : e.item_number;
    node.height = line_height_;
    // The marker is drawn to the left of the item; it takes no room on the line.
    node.width = 0;
  }

  void place_control(html::CDocElement& e) {
    Size size = env_.control_size;
    wrap_for(size.width);
    CLineList& node = add_node(PieceKind::Control, e);
    node.control = e.control;
    node.width = size.width;
    node.height = size.height;
    x_ = std::min(MAX_COORDINATE, x_ + size.width + CONTROL_GAP);
  }

  Size image_size(const html::ImageRecord& image) {
    // Pictures arrive later: until then the page's WIDTH and HEIGHT, or the
    // placeholder's size.
    if (image.width > 0 || image.height > 0) {
      Size given{clamp_size(image.width), clamp_size(image.height)};
      if (given.width == 0) given.width = env_.fast_bitmap.width;
      if (given.height == 0) given.height = env_.fast_bitmap.height;
      return image.alt ? with_room_for_alt(given, *image.alt) : given;
    }
    return env_.fast_bitmap;
  }

  // A placeholder of the page's size shows the icon and the ALT text side by
  // side, so it grows to hold both with 4 pixels to spare; it never shrinks.
  Size with_room_for_alt(Size box, const html::CDocElement& alt) {
    const LayoutStyle* style = alt.style ? env_.styles->style_for(alt.style) : style_;
    if (!style) return box;
    std::string_view text = alt.text;  // "{" ALT "}": measured without the braces
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
    const Font& f = env_.styles->font_for(*style, alt.font_flags, *env_.measurer);
    constexpr int SPARE = 4;
    int width = env_.fast_bitmap.width + env_.measurer->text_width(f, text) + SPARE;
    int height = std::max(env_.fast_bitmap.height, font_metrics(*env_.measurer, f).height) + SPARE;
    return Size{clamp_size(std::max(box.width, width)), clamp_size(std::max(box.height, height))};
  }

  void place_image(html::CDocElement& e) {
    html::ImageRecord& image = *e.image;
    out_.pending_images_.push_back(&image);
    Size size = image_size(image);
    int boxed_width = size.width + IMAGE_FRAME;
    wrap_for(boxed_width);
    CLineList& node = add_node(PieceKind::Image, e);
    node.image = &image;
    node.width = boxed_width;
    node.height = size.height + IMAGE_FRAME;
    x_ = std::min(MAX_COORDINATE, x_ + boxed_width);
    bool sized = image.width > 0 || image.height > 0;
    if (!sized && image.alt) {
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
      place_piece(e, text, font_for(e));
    } else if (!style_->style->collapse) {
      place_preformatted(e, text);
    } else if (!style_->style->wrap) {
      place_piece(e, text, font_for(e));
      end_line();
    } else {
      place_wrapped(e, text);
    }
    e.bounds.right = x_;
    e.bounds.bottom = y_ + line_height_;
  }

  const Font& font_for(const html::CDocElement& e) { return font(e.font_flags); }

  CLineList& place_piece(html::CDocElement& e, std::string_view piece, const Font& f) {
    CLineList& node = add_node(PieceKind::Text, e);
    node.text = piece;
    node.width = env_.measurer->text_width(f, piece);
    node.height = font_metrics(*env_.measurer, f).line_height();
    x_ = std::min(MAX_COORDINATE, x_ + node.width);
    return node;
  }

  void place_preformatted(html::CDocElement& e, std::string_view text) {
    const Font& f = font_for(e);
    // Preformatted text is not wrapped; its line feeds end lines.
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (!part.empty()) {
        CLineList& node = add_node(PieceKind::Text, e);
        node.text = part;
        node.width = tabbed_text_width(*env_.measurer, f, part);
        node.height = font_metrics(*env_.measurer, f).line_height();
        x_ = std::min(MAX_COORDINATE, x_ + node.width);
      }
      if (end == std::string_view::npos) break;
      end_line();
      x_ = left_margin_;
      start = end + 1;
    }
  }

  // Words with the separator that follows them, measured once each.
  void place_wrapped(html::CDocElement& e, std::string_view text) {
    const Font& f = font_for(e);
    const int width = available_width();
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t piece_end = pos;
      int piece_width = 0;
      while (piece_end < text.size()) {
        std::size_t word_end = piece_end;
        while (word_end < text.size() && !is_break(text[word_end])) ++word_end;
        if (word_end < text.size()) ++word_end;  // the separator goes with the word
        int word_width = env_.measurer->text_width(f, text.substr(piece_end, word_end - piece_end));
        if (x_ + piece_width + word_width > width && piece_end > pos) break;
        if (x_ + piece_width + word_width > width && piece_end == pos &&
            x_ != indent_ && x_ != left_margin_) {
          break;  // not even one word fits here: try it on a new line
        }
        piece_width += word_width;
        piece_end = word_end;
      }
      if (piece_end == pos) {
        end_line();
        x_ = indent_;
        continue;
      }
      // Word widths were added up; a whole run can measure a pixel wider
      // with real fonts. Measure it whole and give back words that no
      // longer fit (rarely more than one).
      piece_width = env_.measurer->text_width(f, text.substr(pos, piece_end - pos));
      // The first word always stays: it was taken because it fits, or
      // because it must overflow.
      while (x_ + piece_width > width && piece_end - pos >= 2) {
        std::size_t last_word = text.find_last_of(" \r\n", piece_end - 2);
        if (last_word == std::string_view::npos || last_word < pos) break;
        piece_end = last_word + 1;
        piece_width = env_.measurer->text_width(f, text.substr(pos, piece_end - pos));
      }
      CLineList& node = add_node(PieceKind::Text, e);
      node.text = text.substr(pos, piece_end - pos);
      node.width = piece_width;
      node.height = font_metrics(*env_.measurer, f).line_height();
      x_ = std::min(MAX_COORDINATE, x_ + piece_width);
      pos = piece_end;
      if (pos < text.size()) {
        end_line();
        x_ = indent_;
      }
    }
  }

  void finish_document() {
    Size size{std::max(widest_, client_.width), y_ + line_height_ * 5 / 2};
    out_.document_size_ = size;
    out_.scroll_bars_enabled_ = size.height > client_.height + env_.scroll_bar_height;
    if (!out_.scroll_bars_enabled_) out_.document_size_.height = client_.height;
    if (!out_.pending_images_.empty() && !env_.image_loading &&
        env_.post_load_images)
      env_.post_load_images(doc_, out_.pending_images_);
    html::ImageRecord* background = doc_.background_image();
    if (background && env_.inline_images && env_.post_load_background)
      env_.post_load_background(doc_, *background);
  }

  LineLayout& out_;
  html::CWinbrivnaDoc& doc_;
  Size client_;
  const LayoutEnvironment& env_;
  const LayoutStyle* style_ = nullptr;
  int x_ = 0, y_ = 0, widest_ = 0;
  int line_height_ = 16, left_margin_ = 0, right_margin_ = 0, indent_ = 0;
  std::size_t line_start_ = 0;
  bool element_placed_ = false;
};

void LineLayout::layout(html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env) {
  LayoutPass(*this, doc, client, env).run();
  laid_out_for_ = client;
  relayout_from_ = -1;
}

bool LineLayout::layout_if_needed(html::CWinbrivnaDoc& doc, Size client,
                                  const LayoutEnvironment& env) {
  if (client == laid_out_for_) return false;
  layout(doc, client, env);
  return true;
}

void LineLayout::request_relayout(int y) {
  laid_out_for_ = Size{-1, -1};
  if (y >= 0 && (relayout_from_ < 0 || y < relayout_from_)) relayout_from_ = y;
}

}  // namespace brivna::layout
