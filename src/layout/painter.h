// Painting a laid-out document onto a Canvas: the background, text pieces in
// their fonts and colours (links underlined), list markers, rules, image
// placeholders and the places of the form controls' windows. Painting also
// fills the two hit tables through which the view finds the link or the
// image under the mouse: a table holds exactly what the last paint drew, so
// a link scrolled out of view cannot be hit until it is painted again.
//
// Coordinates. The lines are in document coordinates; the canvas is in
// device coordinates, its (0, 0) showing the document point `scroll`. The hit
// tables are in document coordinates, as are the points tested against them.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "layout/canvas.h"
#include "layout/line_layout.h"
#include "layout/selection.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"

namespace brivna::html {
class CWinbrivnaDoc;
class Link;
struct ImageRecord;
}  // namespace brivna::html

namespace brivna::layout {

constexpr platform::Colour BLACK = 0x000000;
constexpr platform::Colour WHITE = 0xFFFFFF;
// The pen of a rule's shaded edges.
constexpr platform::Colour RULE_SHADOW = 0x808080;
// The page's colour with "Grey Background" on.
constexpr platform::Colour LIGHT_GREY = 0xC0C0C0;
// The user's link colours until the preferences say otherwise: blue, and
// purple once visited (#0000EE and #551A8B).
constexpr platform::Colour DEFAULT_ANCHOR_COLOUR = platform::DEFAULT_ANCHOR_COLOR;
constexpr platform::Colour DEFAULT_VISITED_ANCHOR_COLOUR = platform::DEFAULT_VISITED_ANCHOR_COLOR;
// The width of the frame around a linked image.
constexpr int LINK_BORDER_PEN = 3;
// Room kept around an image's ALT text when the placeholder icon goes beside it.
constexpr int ALT_SPARE = 4;

struct PaintSettings {
  platform::Colour anchor_colour = DEFAULT_ANCHOR_COLOUR;          // "Anchor Color"
  platform::Colour visited_anchor_colour = DEFAULT_VISITED_ANCHOR_COLOUR;  // "Visited Anchor Color"
  bool anchor_underline = true;                                    // "Anchor Underline"
  // Whether a link's address counts as visited (the view answers from its
  // global history with the expiry rule); null: no link is visited.
  std::function<bool(std::string_view href)> visited;
  // The selected text, drawn in the desktop's selection colours; none when
  // empty.
  TextRange selection;
  platform::Colour highlight = 0x6A3A1E;       // behind selected text
  platform::Colour highlight_text = WHITE;     // selected text
  // The link the keyboard is on: each of its pieces gets a focus frame.
  const html::Link* focused_link = nullptr;
};

struct HitEntry {
  Box box;  // document coordinates, edges included
  const CLineList* node = nullptr;
};

struct HitTables {
  std::vector<HitEntry> anchors, images;
};

// The lines [first, end) of a layout that meet the band of document rows
// from top to bottom (both included).
struct LineRange {
  std::size_t first = 0, end = 0;
};
// From the first line whose bottom is at or below top, found by binary
// search (lines are stored in increasing top order), up to the first line
// whose top is below bottom.
LineRange lines_meeting(const LineLayout& layout, int top, int bottom);

// Paints the stored lines that meet the canvas clip. scroll is the document
// point shown at the device's (0, 0). Empties hits and fills them with the
// links and images of the lines that meet window (the device box of the
// whole window; without it, the clip), painted or not.
void paint_lines(Canvas& canvas, const html::CWinbrivnaDoc& doc, const LineLayout& layout,
                 const LayoutEnvironment& env, const PaintSettings& settings, Size scroll,
                 HitTables& hits, const Box* window = nullptr);

// Paints the background of a device rectangle: the document's background
// picture and brush (BGCOLOR), or page_colour (the view's: white, or light
// grey with "Grey Background" on) where the document sets none and when no
// document is shown.
void paint_background(Canvas& canvas, const html::CWinbrivnaDoc* doc, const Box& device_box,
                      Size scroll = {}, platform::Colour page_colour = WHITE);

// The document's TEXT colour, unless its background picture is still
// arriving (then black), or black when it set none.
platform::Colour text_colour(const html::CWinbrivnaDoc& doc);
// The document's LINK (or, for a visited address, VLINK) colour under the
// same rule as text_colour, else the user's.
platform::Colour link_colour(const html::CWinbrivnaDoc& doc, std::string_view href,
                             const PaintSettings& settings);

// The first piece in table order whose box holds the document point (x, y),
// edges included; nullptr when none does.
const CLineList* hit_test(const std::vector<HitEntry>& table, int x, int y);

}  // namespace brivna::layout
