#include "layout/find.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace brivna::layout {

namespace {

constexpr std::size_t NOT_FOUND = std::string_view::npos;

bool character_boundary(std::string_view text, std::size_t i) {
  return i >= text.size() || platform::utf8_character_start(text, i) == i;
}

// The first occurrence of needle in text at or after byte `from` that starts
// and ends on character boundaries.
std::size_t find_exact(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t at = text.find(needle, from); at != NOT_FOUND; at = text.find(needle, at + 1))
    if (character_boundary(text, at) && character_boundary(text, at + needle.size())) return at;
  return NOT_FOUND;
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

// The first position at or after `from` where text matches the folded
// needle ignoring case, as a byte offset in text.
std::size_t find_folded(std::string_view text, std::string_view folded_needle, std::size_t from) {
  const std::string_view rest = text.substr(from);
  if (platform::ascii_prefix_length(rest) == rest.size()) {
    // ASCII folds byte for byte: offsets stay as they are.
    std::string lowered(rest);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    std::size_t at = std::string_view(lowered).find(folded_needle);
    return at == NOT_FOUND ? NOT_FOUND : from + at;
  }
  const FoldedText folded = fold_from(text, from);
  const std::string_view haystack = folded.text;
  for (std::size_t at = haystack.find(folded_needle); at != NOT_FOUND;
       at = haystack.find(folded_needle, at + 1)) {
    // The match must cover whole characters of the original text.
    if (folded.origin[at] != FoldedText::INSIDE &&
        folded.origin[at + folded_needle.size()] != FoldedText::INSIDE)
      return folded.origin[at];
  }
  return NOT_FOUND;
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
  const std::string needle = match_case ? std::string(text) : platform::fold_case(text);
  if (!needle.empty()) {
    for (; line_ < lines.size(); ++line_, piece_ = 0, offset_ = 0) {
      const CLineList* nodes = layout.line_nodes(line_);
      for (; piece_ < lines[line_].count; ++piece_, offset_ = 0) {
        const CLineList& n = nodes[piece_];
        if (n.kind != PieceKind::Text || offset_ >= n.text.size()) continue;
        const std::size_t at = match_case ? find_exact(n.text, needle, offset_)
                                          : find_folded(n.text, needle, offset_);
        if (at == NOT_FOUND) continue;
        FindResult found{FindOutcome::Found, line_, lines[line_].top, piece_, at};
        // The next search may find a match that overlaps this one.
        std::size_t next = at;
        platform::next_utf8(n.text, next);
        offset_ = next;
        return found;
      }
    }
  }
  reset();
  return FindResult{FindOutcome::ReachedEnd};
}

int scroll_for_find(int line_y, int document_height, int client_height) {
  return std::clamp(line_y, 0, std::max(0, document_height - client_height));
}

}  // namespace brivna::layout
