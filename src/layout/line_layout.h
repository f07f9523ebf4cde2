// Flowing a document's element chain into lines for the width of the view:
// text pieces, images, form controls, list markers and rules placed on lines
// that are then painted and hit-tested. Layout is a pass of its own, run
// before painting.
//
// Relayout. A layout always starts at the first element and rebuilds every
// line: a new width can move every word, and an image that learns its real
// size moves everything after it. layout_if_needed lays out only for a
// client size other than the last one; layout lays out at once (a new
// document, images switched on, an image whose size changed). How pieces go
// on lines and when lines wrap is told in line_builder.h.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "html/model/doc_element.h"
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

// One placed piece of a line: a run of text, an image, a form control, a
// list marker or a rule, with its position and size. The name is the
// classic one and stays, but a CLineList is not a list: the pieces of all
// lines are stored one after another in LineLayout::nodes(), and each Line
// names its own run of them.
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
//
// Scale. Layout and painting work in device pixels; everything a page or the
// style sheet sizes in its own pixels (fonts, margins, indents, gaps, rules,
// pictures and their WIDTH and HEIGHT, the placeholders' sizes below) is
// multiplied by scale: the view's zoom times the display's scale. Form
// controls are windows of the size the toolkit gives them.
struct LayoutEnvironment {
  TextMeasurer* measurer = nullptr;
  StyleSheet* styles = nullptr;
  double scale = 1.0;
  // The user's "Display Inline Images" setting.
  bool inline_images = true;
  // The view's image-loading flag: set while the view loads images itself.
  bool image_loading = false;
  // Height of a horizontal scroll bar, for the scroll-range rule.
  int scroll_bar_height = 16;
  // The placeholder pictures' sizes: images not loaded yet, images that failed.
  Size fast_bitmap{26, 26};
  Size error_bitmap{26, 26};
  // A form control's size: the one its window has (the view makes the
  // window here, outside painting), else control_size. Hidden fields take
  // no room.
  Size control_size{100, 24};
  std::function<Size(html::ControlRecord&)> control_size_of;
  // Posted after a pass that left images to load: the view fetches them
  // after the page is shown, so that layout never waits for a picture.
  std::function<void(html::CWinbrivnaDoc&, const std::vector<html::ImageRecord*>&)> post_load_images;
  // Posted when the document has a background picture still to load.
  std::function<void(html::CWinbrivnaDoc&, html::ImageRecord&)> post_load_background;
};

// A page length at the layout's scale: rounded to whole pixels, and a length
// that is not zero stays at least one pixel.
int scaled(int value, double scale);
inline int scaled(int value, const LayoutEnvironment& env) { return scaled(value, env.scale); }

// Lengths at scale 1.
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
  // Lays the document out for a client area of a size other than the last
  // layout's; returns whether a layout ran.
  bool layout_if_needed(html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env);
  // Lays the document out from the top, whatever the size.
  void layout(html::CWinbrivnaDoc& doc, Size client, const LayoutEnvironment& env);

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
};

// The top of the line that shows element, or when it shows nothing (an
// empty target), of the first element after it in the chain that does;
// nothing when none does.
std::optional<int> top_of_element(const LineLayout& layout, const html::CDocElement* element);

// The width of preformatted text, with tabs at every eight average characters.
int tabbed_text_width(TextMeasurer& measurer, const Font& font, std::string_view text);

}  // namespace brivna::layout
