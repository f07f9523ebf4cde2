// Building lines out of placed pieces, and breaking text into the pieces
// that fit on them.
//
// The model. A line is a row of pieces (text, images, controls, list
// markers, rules) placed left to right at a pen position: y is the top of
// the line under way, x the next free position on it. Appending a piece
// puts it at the pen and moves the pen right; a piece never moves sideways
// after that, except with its whole line. While a line grows nothing is
// aligned: finishing it measures how far its images and controls reach
// above and below the text, gives the line its height, moves each piece down
// to its place, shifts the whole line for its alignment, and moves the pen
// to the top of the next line with x at 0.
//
// Wrapping. A piece is tested before it is placed, and the line is finished
// first when it does not fit:
// - an image or a control that reaches past the right edge of the view goes
//   on a new line, unless the line holds nothing past its start (the
//   indent): an object wider than the view is then placed and overflows;
// - wrapping text is taken a run of whole words at a time, a word with the
//   space or line end that follows it, as many words as fit before the
//   style's right margin; a first word that does not fit goes on a new line,
//   unless the pen is at the indent or the left margin already, where it is
//   placed anyway and overflows;
// - preformatted text is never wrapped; its line feeds end lines.
// Widths are whole pixels, and every position is kept below MAX_COORDINATE
// however much a page asks for.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "layout/line_layout.h"

namespace brivna::layout {

class LineBuilder {
 public:
  // Appends to nodes and lines; lines are finished (aligned) in view_width.
  LineBuilder(std::vector<CLineList>& nodes, std::vector<Line>& lines, int view_width,
              const LayoutEnvironment& env);

  // --- The pen.
  int x() const { return x_; }
  int y() const { return y_; }
  void move_to(int x) { x_ = x; }
  void move_down(int dy);
  // Whether the line under way has no piece yet.
  bool line_empty() const { return nodes_.size() == line_start_; }
  // The right edge of the widest finished line.
  int widest() const { return widest_; }

  // --- Appending a piece.
  // Places piece at the pen and moves the pen right by advance (a control
  // keeps a gap after it; a marker takes no room).
  CLineList& append(CLineList piece, int advance);
  CLineList& append(const CLineList& piece) { return append(piece, piece.width); }

  // --- Deciding a wrap.
  // Whether an object `width` wide must go on a new line: it reaches past
  // the view and the line already holds something past line_start.
  bool object_wraps(int width, int line_start) const;

  // --- Finishing a line.
  // Finishes the line under way, when it has pieces, and moves the pen to
  // the start of the next one (x = 0).
  void end_line();
  // Finishes the line and continues the next one at x.
  void wrap_to(int x) {
    end_line();
    x_ = x;
  }

 private:
  std::vector<CLineList>& nodes_;
  std::vector<Line>& lines_;
  const int view_width_;
  const LayoutEnvironment& env_;
  std::size_t line_start_ = 0;  // the first node of the line under way
  int x_ = 0, y_ = 0, widest_ = 0;
};

// A run of whole words of a text, ready to become a piece.
struct WordRun {
  std::size_t end = 0;  // one past its last character
  int width = 0;
};

// The words of text from `start` that go on a line with `room` pixels left
// before the right margin: as many whole words as fit (a word keeps the
// separator after it). When not even the first word fits, the run is empty
// (end == start) unless `at_line_start`, where the first word is taken
// anyway. The run's width is the sum of its words' widths (no larger
// measurement is made): at least the width of the run drawn whole.
WordRun fit_words(TextMeasurer& measurer, const Font& font, std::string_view text,
                  std::size_t start, int room, bool at_line_start);

// Finishes the line made of nodes [first, end): measures the pieces, works
// out the space above and below the text, aligns the line horizontally and
// places every piece vertically. available_width is the whole width; right
// and centred alignment and rule percentages keep the style's right margin
// free. Returns the line height. (Printing finishes its lines the same way.)
int finish_line(CLineList* first, CLineList* end, int top, int available_width,
                const LayoutEnvironment& env);

}  // namespace brivna::layout
