/*
 * Builds the Tab order of a laid-out page from its pieces, and moves and scrolls the focus through
 * it. focus_order walks the layout's pieces in order, making one item for each control that is not
 * hidden and one for each link. When a later piece shares a link's target, it widens that link's
 * rows instead of adding an item. The other functions work on the returned vector by index, and
 * find_focus_item maps an element or control back to its index after a relayout rebuilds the
 * vector.
 */
#include "layout/focus_order.h"

#include <algorithm>

#include "html/model/doc_element.h"
#include "html/model/form_records.h"

namespace brivna::layout {

std::vector<FocusItem> focus_order(const LineLayout& layout) {
  std::vector<FocusItem> items;
  for (const CLineList& n : layout.nodes()) {
    const int top = n.y, bottom = n.y + n.height;
    if (n.kind == PieceKind::Control && n.control) {
      if (n.control->type == html::CONTROL_HIDDEN) continue;
      items.push_back(FocusItem{n.element, nullptr, n.control, top, bottom});
      continue;
    }
    if ((n.kind != PieceKind::Text && n.kind != PieceKind::Image) || !n.element ||
        !n.element->href)
      continue;
    const html::Link* link = n.element->href.get();
    // Searching from the back reaches the newest item first, but a match with any earlier item
    // with the same target still merges.
    auto same = std::find_if(items.rbegin(), items.rend(),
                             [link](const FocusItem& item) { return item.link == link; });
    if (same != items.rend()) {
      same->top = std::min(same->top, top);
      same->bottom = std::max(same->bottom, bottom);
      continue;
    }
    items.push_back(FocusItem{n.element, link, nullptr, top, bottom});
  }
  return items;
}

std::optional<std::size_t> step_focus(std::size_t count, std::optional<std::size_t> from,
                                      bool forward) {
  if (count == 0) return std::nullopt;
  // An index past the end counts as no focus: forward gives 0, back gives count - 1.
  if (!from || *from >= count) return forward ? 0 : count - 1;
  // Adding count before subtracting keeps the unsigned value from going below zero: stepping back
  // from 0 of 3 gives (0+3-1)%3 = 2.
  return forward ? (*from + 1) % count : (*from + count - 1) % count;
}

std::optional<std::size_t> starting_focus(const std::vector<FocusItem>& items, int view_top,
                                          int view_bottom, bool forward) {
  if (items.empty()) return std::nullopt;
  if (forward) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].top >= view_top) return i;
    return 0;
  }
  for (std::size_t i = items.size(); i-- > 0;)
    if (items[i].bottom <= view_bottom) return i;
  return items.size() - 1;
}

std::optional<std::size_t> find_focus_item(const std::vector<FocusItem>& items,
                                           const html::CDocElement* element) {
  if (!element) return std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FocusItem& item = items[i];
    if (item.element == element) return i;
    if (item.link && element->href && element->href.get() == item.link) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_focus_item(const std::vector<FocusItem>& items,
                                           const html::ControlRecord* control) {
  if (!control) return std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].control == control) return i;
  return std::nullopt;
}

int scroll_to_reveal(int top, int bottom, int view_top, int client_height, int document_height) {
  int y = view_top;
  // With view_top 100, client_height 50 and rows 160 to 170, bottom 170 exceeds 150, so y becomes
  // 120. The top test comes second, so rows taller than the view show their top.
  if (bottom > view_top + client_height) y = bottom - client_height;
  if (top < y) y = top;
  // This keeps the view within the document, and a document shorter than the view gives 0.
  return std::clamp(y, 0, std::max(0, document_height - client_height));
}

bool rows_visible(int top, int bottom, int view_top, int client_height) {
  return top >= view_top && bottom <= view_top + client_height;
}

}  // namespace brivna::layout
