#include "layout/find.h"

#include <algorithm>
#include <string>
#include <vector>

#include "html/model/doc_element.h"
#include "layout/selection.h"
#include "platform/utf8.h"

namespace brivna::layout {

namespace {

constexpr std::size_t NOT_FOUND = std::string_view::npos;

bool character_boundary(std::string_view text, std::size_t i) {
  return i >= text.size() || platform::utf8_character_start(text, i) == i;
}

// A match: the bytes [begin, end) of the text searched.
struct Match {
  std::size_t begin = NOT_FOUND, end = NOT_FOUND;
  bool found() const { return begin != NOT_FOUND; }
};

// The first occurrence of needle in text at or after byte `from` that starts
// and ends on character boundaries.
Match find_exact(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t at = text.find(needle, from); at != NOT_FOUND; at = text.find(needle, at + 1))
    if (character_boundary(text, at) && character_boundary(text, at + needle.size()))
      return Match{at, at + needle.size()};
  return {};
}

// The text from `from` on, case-folded one character at a time, with the
// offset in the original text of each folded character's first byte. A
// character may fold to another length ("İ" to "i"), so folded offsets are
// mapped back through origin, never used as they are.
struct FoldedText {
  static constexpr std::size_t INSIDE = static_cast<std::size_t>(-1);
  std::string text;
  std::vector<std::size_t> origin;  // one per byte of text, and one for its end
};

FoldedText fold_from(std::string_view text, std::size_t from) {
  FoldedText out;
  out.text.reserve(text.size() - from);
  out.origin.reserve(text.size() - from + 1);
  std::size_t i = from;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.text.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      out.origin.push_back(i++);
      continue;
    }
    std::size_t next = i;
    platform::next_utf8(text, next);
    std::string folded = platform::fold_case(text.substr(i, next - i));
    out.text += folded;
    out.origin.push_back(i);
    out.origin.insert(out.origin.end(), folded.size() - 1, FoldedText::INSIDE);
    i = next;
  }
  out.origin.push_back(text.size());
  return out;
}

// The first place at or after `from` where text matches the folded needle
// ignoring case, as byte offsets in text.
Match find_folded(std::string_view text, std::string_view folded_needle, std::size_t from) {
  const std::string_view rest = text.substr(from);
  if (platform::ascii_prefix_length(rest) == rest.size()) {
    // ASCII folds byte for byte: offsets stay as they are.
    std::string lowered(rest);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    std::size_t at = std::string_view(lowered).find(folded_needle);
    if (at == NOT_FOUND) return {};
    return Match{from + at, from + at + folded_needle.size()};
  }
  const FoldedText folded = fold_from(text, from);
  const std::string_view haystack = folded.text;
  for (std::size_t at = haystack.find(folded_needle); at != NOT_FOUND;
       at = haystack.find(folded_needle, at + 1)) {
    // The match must cover whole characters of the original text.
    if (folded.origin[at] != FoldedText::INSIDE &&
        folded.origin[at + folded_needle.size()] != FoldedText::INSIDE)
      return Match{folded.origin[at], folded.origin[at + folded_needle.size()]};
  }
  return {};
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tabs, line feeds and carriage returns read as spaces.
void append_spaced(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(is_space(c) ? ' ' : c);
}

// The text pieces from a position on, run together into one text as the
// search reads them, with where each piece's part went.
struct RunText {
  struct Part {
    std::size_t at;  // where the part starts in text
    std::size_t line, piece, offset, length;
  };
  std::string text;
  std::vector<Part> parts;

  // The part that holds byte i of text; a space put between two parts
  // belongs to none and gives the next part (or, with `before`, the last).
  const Part* part_at(std::size_t i, bool before) const {
    auto it = std::partition_point(parts.begin(), parts.end(),
                                   [i](const Part& p) { return p.at + p.length <= i; });
    if (it != parts.end() && it->at <= i) return &*it;
    if (before) return it == parts.begin() ? nullptr : &*(it - 1);
    return it == parts.end() ? nullptr : &*it;
  }
};

RunText run_text(const LineLayout& layout, std::size_t line, std::size_t piece, std::size_t offset) {
  RunText out;
  const std::vector<Line>& lines = layout.lines();
  bool gap = false;  // a line end, a picture or a control since the last text
  const html::CDocElement* last = nullptr;  // the element of the last text
  for (; line < lines.size(); ++line, piece = 0, offset = 0, gap = true) {
    const CLineList* nodes = layout.line_nodes(line);
    for (; piece < lines[line].count; ++piece, offset = 0) {
      const CLineList& n = nodes[piece];
      if (n.kind != PieceKind::Text) {
        if (n.kind == PieceKind::Image || n.kind == PieceKind::Control) gap = true;
        continue;
      }
      if (offset >= n.text.size()) continue;
      const std::string_view part = n.text.substr(offset);
      // A phrase never runs on over a line or paragraph break of the page.
      if (last && last != n.element && n.element && breaks_between(*last, *n.element).any_line())
        out.text.push_back('\n');
      else if (gap && !out.text.empty() && out.text.back() != ' ' && !is_space(part.front()))
        out.text.push_back(' ');
      gap = false;
      last = n.element;
      out.parts.push_back(RunText::Part{out.text.size(), line, piece, offset, part.size()});
      append_spaced(out.text, part);
    }
  }
  return out;
}

}  // namespace

FindResult Finder::find(const LineLayout& layout, std::string_view text, bool match_case) {
  const std::vector<Line>& lines = layout.lines();
  if (lines.empty()) {
    reset();
    return FindResult{FindOutcome::NoData};
  }
  if (!in_progress_ || &layout != layout_ || line_ >= lines.size()) {
    line_ = piece_ = offset_ = 0;
    layout_ = &layout;
    in_progress_ = true;
  }
  std::string spaced;
  append_spaced(spaced, text);
  const std::string needle = match_case ? spaced : platform::fold_case(spaced);
  if (!needle.empty()) {
    const RunText run = run_text(layout, line_, piece_, offset_);
    const Match match =
        match_case ? find_exact(run.text, needle, 0) : find_folded(run.text, needle, 0);
    const RunText::Part* first = match.found() ? run.part_at(match.begin, false) : nullptr;
    const RunText::Part* last = match.found() ? run.part_at(match.end - 1, true) : nullptr;
    if (first && last) {
      const std::size_t at = first->offset + (std::max(match.begin, first->at) - first->at);
      const std::size_t end = last->offset + (std::min(match.end, last->at + last->length) - last->at);
      FindResult found{FindOutcome::Found, first->line, lines[first->line].top, first->piece, at,
                       last->line, last->piece, end};
      // The next search may find a match that overlaps this one.
      const std::string_view piece_text = layout.line_nodes(first->line)[first->piece].text;
      std::size_t next = at;
      platform::next_utf8(piece_text, next);
      line_ = first->line;
      piece_ = first->piece;
      offset_ = next;
      return found;
    }
  }
  reset();
  return FindResult{FindOutcome::ReachedEnd};
}

int scroll_for_find(int line_y, int document_height, int client_height) {
  return std::clamp(line_y, 0, std::max(0, document_height - client_height));
}

}  // namespace brivna::layout
