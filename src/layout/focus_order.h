// The order in which Tab and Shift+Tab walk a page: its links and its form
// controls as the lines hold them. A link is one stop however many pieces
// and lines it takes (its elements share one link target); a control is one
// stop. The items are found again after every relayout: what names an item
// is its first element, which a relayout keeps.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "layout/line_layout.h"

namespace brivna::html {
class Link;
}

namespace brivna::layout {

struct FocusItem {
  // The link's first element, or the control's.
  const html::CDocElement* element = nullptr;
  const html::Link* link = nullptr;         // a link's target
  html::ControlRecord* control = nullptr;   // a control
  // From the top of its first piece to the bottom of its last, in document
  // coordinates: what scrolling brings into view.
  int top = 0, bottom = 0;
};

std::vector<FocusItem> focus_order(const LineLayout& layout);

// The item the focus goes to from item `from` (nothing: before the first),
// forward or back; the order wraps round. Nothing when there is no item.
std::optional<std::size_t> step_focus(std::size_t count, std::optional<std::size_t> from,
                                      bool forward);

// Where Tab starts when no item has the focus: forward, the first item
// whose top is at or below the top of the view; back, the last whose bottom
// is at or above the bottom of the view. The reader starts where he reads,
// after a jump to a place in the page too. With no such item, the first
// (last) of all; nothing when there is no item.
std::optional<std::size_t> starting_focus(const std::vector<FocusItem>& items, int view_top,
                                          int view_bottom, bool forward);

// The item that an element starts (or, for a link, any element of it).
std::optional<std::size_t> find_focus_item(const std::vector<FocusItem>& items,
                                           const html::CDocElement* element);
std::optional<std::size_t> find_focus_item(const std::vector<FocusItem>& items,
                                           const html::ControlRecord* control);

// The scroll position that shows document rows [top, bottom] moving the
// view as little as it can from view_top (the top first when the rows are
// taller than the view), within the document.
int scroll_to_reveal(int top, int bottom, int view_top, int client_height, int document_height);
// Whether rows [top, bottom] are all in a view of client_height rows from view_top.
bool rows_visible(int top, int bottom, int view_top, int client_height);

}  // namespace brivna::layout
