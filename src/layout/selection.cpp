/*
 * Maps selections kept as element-and-offset positions onto the pieces of one LineLayout and back,
 * and builds the text a selection copies. locate and position_of convert between TextPosition and
 * LayoutSpot, and resolve puts a range's two spots in document order. position_at hit-tests in
 * three steps: it finds the line by y, then the piece by x, then the character boundary with
 * offset_at_x. selected_text walks the resolved pieces in order, takes each piece's bytes from
 * selected_part, and asks Separator for what goes between consecutive text pieces.
 */
#include "layout/selection.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "html/model/doc_element.h"
#include "platform/utf8.h"

namespace brivna::layout {

namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Pieces without an element are skipped by every text walk below, so they can never be located or
// selected.
bool is_text(const CLineList& n) { return n.kind == PieceKind::Text && n.element; }

// Text of a preformatted style keeps its spaces; a piece without a style
// is taken as collapsing text.
bool preformatted(const CLineList& n) {
  return n.style && n.style->style && !n.style->style->collapse;
}

// The line that holds node i (lines store their nodes in order).
std::size_t line_of(const LineLayout& layout, std::size_t node) {
  const std::vector<Line>& lines = layout.lines();
  // Needs lines sorted by node with no gaps. Example: lines {first 0, count 3} and {3, 2}, node 3:
  // the first line ends at 3 <= 3 and the second at 5, so the result is 1. A node past every line
  // gives lines.size().
  auto it = std::partition_point(lines.begin(), lines.end(),
                                 [node](const Line& l) { return l.first + l.count <= node; });
  return static_cast<std::size_t>(it - lines.begin());
}

// The character boundaries of text: 0, each character's start, the end.
std::vector<std::size_t> boundaries(std::string_view text) {
  // For "aé" (é being two bytes) this gives {0, 1, 3}; empty text gives {0}, so the result is
  // never empty.
  std::vector<std::size_t> out{0};
  for (std::size_t i = 0; i < text.size();) {
    platform::next_utf8(text, i);
    out.push_back(i);
  }
  return out;
}

enum class CharClass { Word, Space, Other };

// Every byte of a multibyte character is 0x80 or above, so a non-ASCII character classes as Word
// whichever of its bytes is tested. i must be below text.size().
CharClass class_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
      (c >= 'A' && c <= 'Z'))
    return CharClass::Word;
  return is_space(text[i]) ? CharClass::Space : CharClass::Other;
}

// Returns null without a style sheet or measurer; position_at then puts the position at the
// piece's end. Unstyled pieces use "Normal", and the element's font flags (0 without an element)
// pick bold, italic or underline.
const Font* font_of(const CLineList& n, const LayoutEnvironment& env) {
  if (!env.styles || !env.measurer) return nullptr;
  const LayoutStyle* style = n.style ? n.style : env.styles->find_style("Normal");
  if (!style) return nullptr;
  return &env.styles->font_for(*style, n.element ? n.element->font_flags : 0, *env.measurer,
                                env.scale);
}

TextRange range_in_piece(const LineLayout& layout, std::size_t node, std::size_t begin,
                         std::size_t end) {
  return TextRange{position_of(layout, {node, begin}), position_of(layout, {node, end})};
}

// What separates two text pieces, a before b, in copied text.
class Separator {
 public:
  explicit Separator(const LineLayout& layout) : layout_(layout) {}

  // Preformatted text gives the element bytes between the pieces, or across elements the first
  // piece's tail, then any break, then the second piece's head. Collapsing text gives nothing on
  // one line, one space where an element wrapped, and otherwise the breaks between the elements.
  // Only a tab survives between pieces on the same line.
  std::string between(std::size_t a, std::size_t b) const {
    const CLineList& p = layout_.nodes()[a];
    const CLineList& n = layout_.nodes()[b];
    const bool same_line = line_of(layout_, a) == line_of(layout_, b);
    if (preformatted(p) || preformatted(n)) {
      // Preformatted text: what the elements hold between the two pieces.
      std::string gap;
      if (p.element == n.element) {
        gap = between_in_element(p, n);
      } else {
        gap = after(p);
        // A break between elements replaces the tail of the first element rather than following
        // it.
        if (!same_line) gap = breaks(p.element, n.element, gap);
        gap += before(n);
      }
      std::erase(gap, '\r');
      return gap;
    }
    if (p.element == n.element) return same_line ? "" : " ";
    const std::string lines = breaks(p.element, n.element, "");
    // Cells of a table row side by side keep a tab between them.
    if (same_line) return lines == "\t" ? lines : "";
    // Elements on different lines with no break between them are still joined by one space.
    return lines.empty() ? " " : lines;
  }

 private:
  static std::string_view element_text(const CLineList& n) { return n.element->text; }
  // The element's text after the piece, and before it.
  static std::string after(const CLineList& n) {
    const std::size_t end = element_offset(n) + n.text.size();
    // The min keeps substr from throwing when the piece ends past the element text's size.
    return std::string(element_text(n).substr(std::min(end, element_text(n).size())));
  }
  static std::string before(const CLineList& n) {
    return std::string(element_text(n).substr(0, element_offset(n)));
  }
  static std::string between_in_element(const CLineList& p, const CLineList& n) {
    const std::size_t from = element_offset(p) + p.text.size(), to = element_offset(n);
    // Empty when the pieces touch or overlap.
    return from < to ? std::string(element_text(p).substr(from, to - from)) : std::string();
  }

  // The breaks between the elements: a blank line for a paragraph or a
  // rule, a line break each for line breaks (two at most), a tab for a
  // table cell. Otherwise `otherwise`.
  static std::string breaks(const html::CDocElement* from, const html::CDocElement* to,
                            const std::string& otherwise) {
    const ElementBreaks b = breaks_between(*from, *to);
    if (b.paragraph) return "\n\n";
    // Three or more line breaks still give at most "\n\n".
    if (b.lines > 0) return std::string(std::min(b.lines, 2), '\n');
    if (b.cell) return "\t";
    return otherwise;
  }

  const LineLayout& layout_;
};

}  // namespace

// Walks the next chain from `from` for at most LONGEST_WALK steps. The elements in between count
// only when `to` was reached, and `to` always counts its own breaks. The same element twice gives
// no breaks.
ElementBreaks breaks_between(const html::CDocElement& from, const html::CDocElement& to) {
  constexpr int LONGEST_WALK = 4096;
  ElementBreaks out;
  auto count = [&out](const html::CDocElement& e) {
    out.paragraph = out.paragraph || e.paragraph_break_before || e.rule;
    out.cell = out.cell || e.cell_break_before;
    out.lines += e.line_break_before ? 1 : 0;
  };
  if (&from == &to) return out;
  const html::CDocElement* e = from.next;
  for (int steps = 0; e && e != &to && steps < LONGEST_WALK; ++steps) e = e->next;
  // The elements between count only when the walk got there.
  if (e == &to)
    for (e = from.next; e != &to; e = e->next) count(*e);
  count(to);
  return out;
}

// Derives the offset by pointer difference, so piece.text must view bytes inside element->text.
// std::less gives a total order even for pointers into unrelated storage, and a view outside the
// element's text gives 0.
std::size_t element_offset(const CLineList& piece) {
  if (piece.kind != PieceKind::Text || !piece.element || piece.text.empty()) return 0;
  const std::string& text = piece.element->text;
  const char* at = piece.text.data();
  const std::less<const char*> before;
  if (before(at, text.data()) || before(text.data() + text.size(), at)) return 0;
  return static_cast<std::size_t>(at - text.data());
}

// Scans the element's text pieces in node order. An offset before a piece's start goes to that
// piece's start, so with pieces at 0 (5 bytes) and 6, offset 5 passes the first and becomes
// {second, 0}. An offset past every piece gives the end of the last piece.
std::optional<LayoutSpot> locate(const LineLayout& layout, const TextPosition& position) {
  if (!position.element) return std::nullopt;
  const std::vector<CLineList>& nodes = layout.nodes();
  std::optional<LayoutSpot> last;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CLineList& n = nodes[i];
    if (n.element != position.element || n.kind != PieceKind::Text) continue;
    const std::size_t start = element_offset(n);
    if (position.offset < start) return LayoutSpot{i, 0};
    if (position.offset < start + n.text.size()) return LayoutSpot{i, position.offset - start};
    last = LayoutSpot{i, n.text.size()};
  }
  return last;
}

TextPosition position_of(const LineLayout& layout, const LayoutSpot& spot) {
  const CLineList& n = layout.nodes()[spot.node];
  // spot.node must index nodes(); an offset past the piece's text is clamped to its end.
  return TextPosition{n.element, element_offset(n) + std::min(spot.offset, n.text.size())};
}

std::optional<SpotRange> resolve(const LineLayout& layout, const TextRange& range) {
  const std::optional<LayoutSpot> a = locate(layout, range.anchor);
  const std::optional<LayoutSpot> b = locate(layout, range.focus);
  if (!a || !b) return std::nullopt;
  // LayoutSpot compares by node and then by offset.
  return *a <= *b ? SpotRange{*a, *b} : SpotRange{*b, *a};
}

std::size_t offset_at_x(TextMeasurer& measurer, const Font& font, std::string_view text, int x) {
  const std::vector<std::size_t> at = boundaries(text);
  // The last boundary whose prefix is no wider than x (widths grow with
  // the prefix), then whichever of it and the next is nearer.
  std::size_t low = 0, high = at.size() - 1;
  // x <= 0 maps to the start without any measuring.
  if (x <= 0) return 0;
  while (low < high) {
    // Rounding middle up makes `low = middle` always advance, so the loop ends.
    const std::size_t middle = (low + high + 1) / 2;
    if (tabbed_text_width(measurer, font, text.substr(0, at[middle])) <= x)
      low = middle;
    else
      high = middle - 1;
  }
  if (low + 1 >= at.size()) return at[low];
  const int left = tabbed_text_width(measurer, font, text.substr(0, at[low]));
  const int right = tabbed_text_width(measurer, font, text.substr(0, at[low + 1]));
  // Ties go to the later boundary. With 8-pixel glyphs and "abc", x = 11 gives low 1 (8 <= 11 <
  // 16), and 3 < 5 gives offset 1; x = 12 gives 4 < 4 false and offset 2.
  return x - left < right - x ? at[low] : at[low + 1];
}

std::optional<TextPosition> position_at(const LineLayout& layout, const LayoutEnvironment& env,
                                        int x, int y) {
  const std::vector<Line>& lines = layout.lines();
  if (lines.empty()) return std::nullopt;
  // The first line whose bottom is below y. A point above all lines gets the first line; one below
  // all of them gets the last.
  auto found = std::partition_point(lines.begin(), lines.end(),
                                    [y](const Line& l) { return l.top + l.height <= y; });
  const std::size_t line =
      found == lines.end() ? lines.size() - 1 : static_cast<std::size_t>(found - lines.begin());
  const std::vector<CLineList>& nodes = layout.nodes();
  // A line without text gives the start of the next text, or the end of the
  // last one.
  auto text_of_line = [&](std::size_t l, std::vector<std::size_t>& out) {
    out.clear();
    for (std::size_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i)
      if (is_text(nodes[i])) out.push_back(i);
  };
  std::vector<std::size_t> pieces;
  text_of_line(line, pieces);
  if (pieces.empty()) {
    for (std::size_t l = line + 1; l < lines.size(); ++l) {
      text_of_line(l, pieces);
      if (!pieces.empty()) return position_of(layout, {pieces.front(), 0});
    }
    // The `l-- > 0` form visits line - 1 down to 0 without wrapping the unsigned index.
    for (std::size_t l = line; l-- > 0;) {
      text_of_line(l, pieces);
      if (!pieces.empty())
        return position_of(layout, {pieces.back(), nodes[pieces.back()].text.size()});
    }
    return std::nullopt;
  }
  for (std::size_t i : pieces) {
    const CLineList& n = nodes[i];
    // A point left of a piece, including a gap between two pieces, goes to that piece's start.
    if (x < n.x) return position_of(layout, {i, 0});
    // The last piece takes every point right of the line's end, and offset_at_x clamps it to the
    // text's end.
    if (x < n.x + n.width || i == pieces.back()) {
      const Font* font = font_of(n, env);
      const std::size_t offset =
          font ? offset_at_x(*env.measurer, *font, n.text, x - n.x) : n.text.size();
      return position_of(layout, {i, offset});
    }
  }
  return std::nullopt;
}

TextRange word_at(const LineLayout& layout, const TextPosition& position) {
  const std::optional<LayoutSpot> spot = locate(layout, position);
  if (!spot) return TextRange{position, position};
  const std::string_view text = layout.nodes()[spot->node].text;
  if (text.empty()) return TextRange{position, position};
  // At the end of the text the word is the one before it.
  std::size_t at = spot->offset < text.size() ? spot->offset : text.size() - 1;
  at = platform::utf8_character_start(text, at);
  const CharClass kind = class_at(text, at);
  std::size_t begin = at, end = at;
  platform::next_utf8(text, end);
  // Punctuation stays one character. Word and space runs grow both ways, but only within this one
  // piece: "foo bar" at offset 5 gives bytes [4, 7).
  if (kind != CharClass::Other) {
    while (begin > 0) {
      const std::size_t previous = platform::utf8_character_start(text, begin - 1);
      if (class_at(text, previous) != kind) break;
      begin = previous;
    }
    while (end < text.size() && class_at(text, end) == kind) platform::next_utf8(text, end);
  }
  return range_in_piece(layout, spot->node, begin, end);
}

TextRange line_at(const LineLayout& layout, const TextPosition& position) {
  const std::optional<LayoutSpot> spot = locate(layout, position);
  if (!spot) return TextRange{position, position};
  const Line& line = layout.lines()[line_of(layout, spot->node)];
  std::optional<std::size_t> first, last;
  for (std::size_t i = line.first; i < line.first + line.count; ++i)
    if (is_text(layout.nodes()[i])) {
      if (!first) first = i;
      last = i;
    }
  // The located node is itself a text piece on this line, so first and last are always set here.
  return TextRange{position_of(layout, {*first, 0}),
                   position_of(layout, {*last, layout.nodes()[*last].text.size()})};
}

TextRange whole_text(const LineLayout& layout) {
  const std::vector<CLineList>& nodes = layout.nodes();
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (is_text(nodes[i])) {
      if (!first) first = i;
      last = i;
    }
  // With no text, the empty range has null elements, which locate rejects.
  if (!first) return {};
  return TextRange{position_of(layout, {*first, 0}),
                   position_of(layout, {*last, nodes[*last].text.size()})};
}

std::optional<ByteSpan> selected_part(const SpotRange& range, std::size_t node,
                                      std::size_t text_size) {
  if (range.empty() || node < range.begin.node || node > range.end.node) return std::nullopt;
  // Inner nodes are covered whole. Example: a range {2, 3} to {4, 1} gives node 3 all of its bytes
  // and node 4 [0, 1), and gives node 2 nothing when its text is 3 bytes.
  ByteSpan span{node == range.begin.node ? range.begin.offset : 0,
                node == range.end.node ? range.end.offset : text_size};
  span.end = std::min(span.end, text_size);
  if (span.begin >= span.end) return std::nullopt;
  return span;
}

std::string selected_text(const LineLayout& layout, const TextRange& range) {
  const std::optional<SpotRange> spots = resolve(layout, range);
  if (!spots || spots->empty()) return {};
  const std::vector<CLineList>& nodes = layout.nodes();
  const Separator separator(layout);
  std::string out;
  std::optional<std::size_t> previous;
  bool ends_piece = false;
  auto trim_line_end = [&out] {
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  };
  // Skipped pieces do not reset previous, so the separator spans them and breaks_between walks
  // over their elements.
  for (std::size_t i = spots->begin.node; i <= spots->end.node && i < nodes.size(); ++i) {
    const CLineList& n = nodes[i];
    if (!is_text(n)) continue;
    const std::optional<ByteSpan> part = selected_part(*spots, i, n.text.size());
    if (!part) continue;
    if (previous) {
      const std::string gap = separator.between(*previous, i);
      // Collapsing text drops the spaces that ended its line.
      if (!preformatted(nodes[*previous]) && !gap.empty()) trim_line_end();
      out += gap;
    }
    out += n.text.substr(part->begin, part->end - part->begin);
    previous = i;
    ends_piece = part->end == n.text.size();
  }
  // A selection that reaches the end of a collapsing line leaves its spaces.
  if (previous && ends_piece && !preformatted(nodes[*previous])) trim_line_end();
  std::erase(out, '\r');
  return out;
}

}  // namespace brivna::layout
