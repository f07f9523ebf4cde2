// Selected text: a range between two places in the document's text, each
// an element and a byte offset into that element's text. Places are never
// indices into the laid-out lines, so a selection outlives every relayout
// (a new width, a picture that arrived); it is resolved against the lines
// whenever it is painted or copied.
//
// Positions fall between characters: an offset is always the first byte of
// a character or the end of the text, never inside a multibyte character.
//
// Copying. The selected text comes out as plain UTF-8: a line break before
// an element that starts a new line, a blank line before a paragraph (or a
// rule), a tab between table cells. Text of collapsing styles is joined with
// one space where a line wrapped, without the spaces that ended the line;
// preformatted text keeps its own spaces and line feeds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "layout/line_layout.h"

namespace brivna::layout {

struct TextPosition {
  const html::CDocElement* element = nullptr;
  std::size_t offset = 0;  // bytes into element->text
  bool operator==(const TextPosition&) const = default;
};

// Where the user started (anchor) and where the selection reaches now
// (focus); either may come first in the document.
struct TextRange {
  TextPosition anchor, focus;
  bool operator==(const TextRange&) const = default;
};

// A position resolved in one layout: a piece (its index in
// LineLayout::nodes()) and a byte offset into the piece's text.
struct LayoutSpot {
  std::size_t node = 0, offset = 0;
  auto operator<=>(const LayoutSpot&) const = default;
};

// A resolved range, in document order: from begin up to end.
struct SpotRange {
  LayoutSpot begin, end;
  bool empty() const { return begin == end; }
};

// The breaks that come between two elements of the chain, from after
// `from` up to and with `to` (an element off the chain, an image's ALT text,
// counts its own only).
struct ElementBreaks {
  bool paragraph = false;  // a paragraph break or a rule
  bool cell = false;       // the next cell of a table row
  int lines = 0;           // line breaks
  bool any_line() const { return paragraph || lines > 0; }
};
ElementBreaks breaks_between(const html::CDocElement& from, const html::CDocElement& to);

// How far into its element's text a text piece starts; 0 for any other piece.
std::size_t element_offset(const CLineList& piece);

// The piece that holds a position and the offset in it; an offset between
// two pieces (the line feed that ended a preformatted line) goes to the start
// of the next one. Nothing when the element has no text piece in the layout.
std::optional<LayoutSpot> locate(const LineLayout& layout, const TextPosition& position);
// The position of a spot of the layout.
TextPosition position_of(const LineLayout& layout, const LayoutSpot& spot);
// The range resolved and put in document order; nothing when one end is
// not in the layout.
std::optional<SpotRange> resolve(const LineLayout& layout, const TextRange& range);

// The text position nearest the document point (x, y): on the line at that
// height (the next line when the point is between lines, the first or last
// line above or below them all), between the two characters nearest x, as
// measured in the pieces' fonts. Nothing when the layout has no text.
std::optional<TextPosition> position_at(const LineLayout& layout, const LayoutEnvironment& env,
                                        int x, int y);

// The word around a position (letters, digits, '_' and any non-ASCII
// character); on a run of white space that run, on punctuation the one
// character. Empty when the position is in no piece.
TextRange word_at(const LineLayout& layout, const TextPosition& position);
// The text of the line that holds the position.
TextRange line_at(const LineLayout& layout, const TextPosition& position);
// From the start of the first text piece to the end of the last one.
TextRange whole_text(const LineLayout& layout);

// The selected text as plain UTF-8 (see above); "" for an empty range.
std::string selected_text(const LineLayout& layout, const TextRange& range);

// The bytes [begin, end) of piece `node`'s text that a resolved range
// covers, when it covers any of them.
struct ByteSpan {
  std::size_t begin = 0, end = 0;
};
std::optional<ByteSpan> selected_part(const SpotRange& range, std::size_t node,
                                      std::size_t text_size);

// The offset in text of the character boundary nearest x pixels from the
// text's start, measured with tabs as the layout measures them.
std::size_t offset_at_x(TextMeasurer& measurer, const Font& font, std::string_view text, int x);

}  // namespace brivna::layout
