#include "layout/line_builder.h"

#include <algorithm>

#include "html/model/image_record.h"

namespace brivna::layout {

namespace {

bool is_break(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The room a piece's style keeps free at the right edge of the view.
int right_margin_of(const CLineList& n, const LayoutEnvironment& env) {
  return scaled(n.style ? n.style->right_margin : DEFAULT_MARGIN, env);
}

}  // namespace

LineBuilder::LineBuilder(std::vector<CLineList>& nodes, std::vector<Line>& lines, int view_width,
                         const LayoutEnvironment& env)
    : nodes_(nodes), lines_(lines), view_width_(view_width), env_(env), line_start_(nodes.size()) {}

void LineBuilder::move_down(int dy) { y_ = std::min(MAX_COORDINATE, y_ + dy); }

CLineList& LineBuilder::append(CLineList piece, int advance) {
  piece.x = x_;
  piece.y = y_;
  nodes_.push_back(piece);
  x_ = std::min(MAX_COORDINATE, x_ + advance);
  return nodes_.back();
}

bool LineBuilder::object_wraps(int width, int line_start) const {
  return view_width_ - x_ < width && x_ > 0 && line_start < x_;
}

void LineBuilder::end_line() {
  std::size_t first = line_start_;
  std::size_t count = nodes_.size() - first;
  if (count > 0) {
    // Lines are finished in the whole view width; the alignment keeps each
    // style's right margin.
    int height = finish_line(nodes_.data() + first, nodes_.data() + first + count, y_,
                             view_width_, env_);
    lines_.push_back(Line{first, count, y_, height});
    for (std::size_t i = first; i < first + count; ++i)
      widest_ = std::max(widest_, nodes_[i].bounds.right);
    move_down(height);
  }
  line_start_ = nodes_.size();
  x_ = 0;
}

WordRun fit_words(TextMeasurer& measurer, const Font& font, std::string_view text,
                  std::size_t start, int room, bool at_line_start) {
  // Words are measured one at a time, each with the separator after it.
  std::size_t end = start;
  int width = 0;
  while (end < text.size()) {
    std::size_t word_end = end;
    while (word_end < text.size() && !is_break(text[word_end])) ++word_end;
    if (word_end < text.size()) ++word_end;  // the separator goes with the word
    int word_width = measurer.text_width(font, text.substr(end, word_end - end));
    bool fits = width + word_width <= room;
    if (!fits && (end > start || !at_line_start)) break;
    width += word_width;
    end = word_end;
  }
  // The run's width is the sum of its words' widths, not the run measured
  // again as one string: a finished line costs no measuring of its own, and
  // the word widths are what the measurer has kept. With real fonts the sum
  // can exceed the whole run by the kerning between a separator and the
  // next word (a pixel or two on a line, none in most). It is not less in
  // the faces the GUI tests try (the toolkit's widths are whole pixels, and
  // kerning against a space takes room away), so the text drawn whole stays
  // within its piece and the margin.
  return WordRun{end, width};
}

int finish_line(CLineList* first, CLineList* end, int top, int available_width,
                const LayoutEnvironment& env) {
  // The text line is at least as tall as "A" in the Normal font.
  int text_height = 0;
  if (const LayoutStyle* normal = env.styles->find_style("Normal")) {
    const Font& font = env.styles->font_for(*normal, 0, *env.measurer, env.scale);
    text_height = font_metrics(*env.measurer, font).height_of_a;
  }
  for (CLineList* n = first; n != end; ++n)
    if (n->kind == PieceKind::Text || n->kind == PieceKind::Marker || n->kind == PieceKind::Rule)
      text_height = std::max(text_height, n->height);

  int above = 0, below = 0;
  for (CLineList* n = first; n != end; ++n) {
    if (n->kind == PieceKind::Rule && n->element && n->element->rule) {
      // A percentage is of the room between the rule's start and the right
      // margin: a full-width rule never needs a horizontal scroll bar.
      const html::RuleInfo& rule = *n->element->rule;
      int room = std::max(0, available_width - right_margin_of(*n, env) - n->x);
      n->width = rule.width_is_percent
                     ? room * std::clamp(rule.width, 0, 100) / 100
                     : std::min(scaled(std::clamp(rule.width, 0, MAX_OBJECT_SIZE), env), MAX_OBJECT_SIZE);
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
      int extra = (n->height - text_height + scaled(4, env)) / 2;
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
    int free_space =
        std::max(0, available_width - right_margin_of(*first, env) - (last.x + last.width));
    html::Alignment alignment =
        first->element ? first->element->alignment : html::Alignment::Default;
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
        html::ImageAlignment alignment =
            n->image ? n->image->alignment : html::ImageAlignment::Bottom;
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

}  // namespace brivna::layout
