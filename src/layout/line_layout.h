// Flowing a document's element chain into lines for the width of the view:
// text pieces, images, form controls, list markers and rules placed on lines
// that are then painted and hit-tested. Layout is a pass of its own, run
// before painting when the client size changed or a relayout was asked for.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "html/doc_element.h"
#include "layout/style_sheet.h"
#include "layout/text_measurer.h"

namespace brivna::html {
class CWinbrivnaDoc;
struct ImageRecord;
struct ControlRecord;
}  // namespace brivna::html

namespace brivna::layout {

enum class PieceKind { Text, Image, Control, Marker, Rule };

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// One placed piece of a line.
struct CLineList {
  PieceKind kind = PieceKind::Text;
  std::string_view text;               // text pieces: a slice of the element's text
  html::ImageRecord* image = nullptr;
  html::ControlRecord* control = nullptr;
  int list_marker = 0;                 // item number, or -1 for a bullet
  int x = 0, y = 0;                    // document coordinates
  int width = 0, height = 0;           // measured size of the piece
  html::CDocElement* element = nullptr;
  const LayoutStyle* style = nullptr;
  Box bounds;                          // set when the line is finished
};

struct Line {
  std::size_t first = 0, count = 0;  // its nodes in LineLayout::nodes()
  int top = 0, height = 0;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// What the layout needs from its surroundings.
struct LayoutEnvironment {
  TextMeasurer* measurer = nullptr;
  StyleSheet* styles = nullptr;
  // The user's "Display Inline Images" setting.
  bool inline_images = true;
  // The view's image-loading flag: set while the view loads images itself.
  bool image_loading = false;
  // Height of a horizontal scroll bar, for the scroll-range rule.
  int scroll_bar_height = 16;
  // The placeholder pictures' sizes: images not loaded yet, images that failed.
  Size fast_bitmap{26, 26};
  Size error_bitmap{26, 26};
  // A form control's size until the form model gives real ones.
  Size control_size{100, 24};
  // Posted after a pass that left images to load (the view's WM_LOAD_IMAGES).
  std::function<void(html::CWinbrivnaDoc&, const std::vector<html::ImageRecord*>&)> post_load_images;
  // Posted when the document has a background picture still to load.
  std::function<void(html::CWinbrivnaDoc&, html::ImageRecord&)> post_load_background;
};

constexpr int PARAGRAPH_GAP = 10;
// The right margin of a piece without a style.
constexpr int DEFAULT_MARGIN = 20;
constexpr int IMAGE_FRAME = 8;
constexpr int CONTROL_GAP = 5;
// Coordinates never leave this range, whatever a page asks for.
constexpr int MAX_COORDINATE = 1 << 24;
constexpr int MAX_OBJECT_SIZE = 1 << 14;

class LineLayout {
 public:
  // Lays the document out for a client area when it has a new size or a
  // relayout was requested; returns whether a layout ran.
  bool layout_if_needed(html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env);
  // Lays the document out from the top.
  void layout(html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env);
  // The next layout_if_needed lays everything out; y is the smallest
  // position that changed (-1: everything).
  void request_relayout(int y);
  int relayout_from() const { return relayout_from_; }

  const std::vector<CLineList>& nodes() const { return nodes_; }
  const std::vector<Line>& lines() const { return lines_; }
  Size document_size() const { return document_size_; }
  bool scroll_bars_enabled() const { return scroll_bars_enabled_; }
  const std::vector<html::ImageRecord*>& pending_images() const { return pending_images_; }
  // The nodes of line i.
  const CLineList* line_nodes(std::size_t i) const { return nodes_.data() + lines_[i].first; }

 private:
  friend class LayoutPass;
  std::vector<CLineList> nodes_;
  std::vector<Line> lines_;
  std::vector<html::ImageRecord*> pending_images_;
  Size laid_out_for_{-1, -1};
  Size document_size_;
  bool scroll_bars_enabled_ = false;
  int relayout_from_ = -1;
};

// Finishes the line made of nodes [first, end): measures the pieces, works
// out the space above and below the text, aligns the line horizontally and
// places every piece vertically. available_width is the whole width; right
// and centred alignment and rule percentages keep the style's right margin
// free. Returns the line height. (Printing finishes its lines the same way.)
int finish_line(CLineList* first, CLineList* end, int top, int available_width,
                const LayoutEnvironment& env);

// The width of preformatted text, with tabs at every eight average characters.
int tabbed_text_width(TextMeasurer& measurer, const Font& font, std::string_view text);

}  // namespace brivna::layout
