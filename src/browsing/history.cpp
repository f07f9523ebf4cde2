/*
 * Records visits in two structures. One is a tree of nodes owned through unique_ptr vectors, in
 * which a page reached by a followed link becomes a child of the page it was followed from. The
 * other is a back/forward list of raw pointers into that tree. record_visit updates the tree first
 * and then hands the resulting node to the list. back and forward set a flag so that the visit
 * their navigation causes moves the position without adding an entry.
 */
#include "browsing/history.h"

#include <utility>

namespace brivna::browsing {

namespace {

// The search is depth first: each node is tested before its children, and its whole subtree before
// the next sibling. The first match wins.
HistoryNode* find_in(const std::vector<std::unique_ptr<HistoryNode>>& nodes, std::string_view url,
                     retrieval::RequestMethod method) {
  for (const auto& node : nodes) {
    if (node->same_visit(url, method)) return node.get();
    if (HistoryNode* found = find_in(node->children, url, method)) return found;
  }
  return nullptr;
}

std::unique_ptr<HistoryNode> make_node(std::string_view url, std::string_view title,
                                       retrieval::RequestMethod method, HistoryNode* parent) {
  auto node = std::make_unique<HistoryNode>();
  node->url = url;
  // An empty title falls back to the address.
  node->title = title.empty() ? url : title;
  node->method = method;
  node->parent = parent;
  node->is_new = true;
  return node;
}

void link(HistoryNode& before, HistoryNode& after) {
  before.visited_after = &after;
  after.visited_before = &before;
}

void add_rows(const std::vector<std::unique_ptr<HistoryNode>>& nodes, int depth,
              std::vector<OutlineRow>& rows) {
  for (const auto& node : nodes) {
    // Only expanded nodes contribute their children, each one level deeper than its parent.
    rows.push_back({node.get(), depth, !node->children.empty(), node->expanded});
    if (node->expanded) add_rows(node->children, depth + 1, rows);
  }
}

}  // namespace

HistoryNode& HistoryTree::record(std::string_view url, std::string_view title, bool from_link,
                                 retrieval::RequestMethod method) {
  // Anything but a followed link starts afresh: no parent, no predecessor.
  if (!from_link) current_ = nullptr;
  HistoryNode* previous = current_;

  // A page already anywhere in the tree is reused rather than added again, so it keeps the parent
  // it first had.
  HistoryNode* node = find(url, method);
  if (node && current_ && current_ != node) link(*current_, *node);
  if (!node) {
    if (current_) {
      current_->children.push_back(make_node(url, title, method, current_));
      node = current_->children.back().get();
    } else {
      roots_.push_back(make_node(url, title, method, nullptr));
      node = roots_.back().get();
    }
  }
  if (previous) link(*previous, *node);
  current_ = node;

  // Expanding every ancestor makes the recorded node appear in rows().
  reveal(*node);
  selected_ = node;
  node->is_new = false;
  return *node;
}

HistoryNode* HistoryTree::find(std::string_view url, retrieval::RequestMethod method) const {
  return find_in(roots_, url, method);
}

std::vector<OutlineRow> HistoryTree::rows() const {
  std::vector<OutlineRow> rows;
  add_rows(roots_, 0, rows);
  return rows;
}

void HistoryTree::reveal(HistoryNode& node) {
  for (HistoryNode* up = node.parent; up; up = up->parent) up->expanded = true;
}

void VisitList::record(HistoryNode& node) {
  // The visit that a Back or Forward caused is skipped, and the same step clears the flag.
  if (std::exchange(navigating_, false)) return;
  // Recording after going back drops the forward entries: [A, B, C] at position 0 becomes [A], and
  // D is then appended at position 1.
  if (position_) entries_.resize(*position_ + 1);
  // Recording the current entry's address and method again, as a reload does, adds nothing.
  if (position_ && entries_[*position_]->same_visit(node.url, node.method)) return;
  entries_.push_back(&node);
  position_ = entries_.size() - 1;
}

HistoryNode* VisitList::back() {
  if (!can_go_back()) return nullptr;
  navigating_ = true;
  return entries_[--*position_];
}

HistoryNode* VisitList::forward() {
  if (!can_go_forward()) return nullptr;
  navigating_ = true;
  return entries_[++*position_];
}

HistoryNode& History::record_visit(std::string_view url, std::string_view title, bool from_link,
                                   retrieval::RequestMethod method) {
  HistoryNode& node = tree_.record(url, title, from_link, method);
  visits_.record(node);
  return node;
}

}  // namespace brivna::browsing
