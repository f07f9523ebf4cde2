// The text search behind the Find dialog: forward through the text pieces of
// the laid-out lines, from where the last match started.
//
// The position is kept as indices (line, piece of the line, byte offset in
// the piece's text), never as pointers into the layout, so a relayout can at
// worst misplace it, never make it read freed lines; the view still calls
// layout_changed() after each relayout so that the search starts over.
//
// A match may run on from one text piece into the next: the next element on
// the line (the text of a link), the next line of a wrapped paragraph. Where
// pieces meet on different lines, or around a picture or a control, and
// neither has white space at its edge, one space stands between them; tabs,
// line feeds and carriage returns count as spaces, in the text searched for
// too. A match never runs over a line or paragraph break of the page (BR,
// P, a heading, a rule). Without
// match case both texts are compared case-folded (platform::fold_case),
// character by character, so a match found in the folded text is a whole run
// of the pieces' own characters even where folding changes a character's
// length.
#pragma once

#include <cstddef>
#include <string_view>

#include "layout/line_layout.h"

namespace brivna::layout {

// The message box texts of the outcomes that are not a match.
inline constexpr std::string_view FIND_CAPTION = "Find";
inline constexpr std::string_view FIND_REACHED_END = "Reached end of document.";
inline constexpr std::string_view FIND_NO_DATA = "Failed to find any data in document.";

enum class FindOutcome {
  Found,
  ReachedEnd,  // no match after the position: the next search starts at the top
  NoData,      // the document has no lines
};

struct FindResult {
  FindOutcome outcome = FindOutcome::NoData;
  // Where the match is, when found: the line and its top, and the match's
  // piece within the line and byte offset within the piece's text.
  std::size_t line = 0;
  int y = 0;
  std::size_t piece = 0;
  std::size_t offset = 0;
  // Where the match ends: the line and piece of its last character, and the
  // byte offset just past it in that piece's text.
  std::size_t end_line = 0, end_piece = 0, end_offset = 0;
};

// Where the next search starts.
struct FindPosition {
  std::size_t line = 0, piece = 0, offset = 0;
  bool operator==(const FindPosition&) const = default;
};

class Finder {
 public:
  // Searches forward from the current position; a match moves the position
  // one character past the match's start, the end moves it back to the top.
  // Empty text matches nothing.
  FindResult find(const LineLayout& layout, std::string_view text, bool match_case);
  // The next search starts at the first line.
  void reset() { in_progress_ = false; }
  // The lines were laid out again: the old position means nothing now.
  void layout_changed() { reset(); }
  bool in_progress() const { return in_progress_; }
  // Meaningful while a search is in progress.
  FindPosition position() const { return FindPosition{line_, piece_, offset_}; }

 private:
  bool in_progress_ = false;
  const LineLayout* layout_ = nullptr;
  std::size_t line_ = 0, piece_ = 0, offset_ = 0;
};

// The scroll position that shows a found line at the top of the view, as far
// as the document lets it scroll.
int scroll_for_find(int line_y, int document_height, int client_height);

}  // namespace brivna::layout
