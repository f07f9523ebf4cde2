// What the history window shows and what Back and Forward walk: the tree of
// visited addresses and the visit list.
//
// The tree only grows. A followed link makes the new page a child of the one
// it was followed from; a typed address (or a hotlist entry, a DDE request:
// anything that is not a link) starts a new root. A page visited again is
// found in the tree, not added twice. Each node also remembers the node
// visited just before and just after it.
//
// The visit list is the Back/Forward line. Back, Forward and Reload set its
// navigating flag, so the visit their load records leaves the list alone; any
// other visit drops the entries after the current one and appends itself.
//
// The window draws the tree as an outline list: rows() gives the rows in
// order, with their depth and whether their children are open.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/request.h"

namespace brivna::browsing {

struct HistoryNode {
  std::string url;
  std::string title;  // the URL when the document had no title
  retrieval::RequestMethod method = retrieval::RequestMethod::get;
  std::vector<std::unique_ptr<HistoryNode>> children;  // in visiting order
  HistoryNode* parent = nullptr;                       // none for a root
  // The nodes visited immediately before and after this one. A reload makes
  // a node its own neighbour: whoever walks these links must expect a loop.
  HistoryNode* visited_before = nullptr;
  HistoryNode* visited_after = nullptr;
  // Set while the node has not yet been shown in the outline list.
  bool is_new = false;
  // A visit that answered a form: the body and type of the latest POST,
  // to send again when the answer is no longer held.
  std::string post_data, post_content_type;
  // Whether the outline list shows the children under the node's row.
  bool expanded = false;

  // Two nodes are the same visit when URL and request method are equal.
  bool same_visit(std::string_view other_url, retrieval::RequestMethod other_method) const {
    return url == other_url && method == other_method;
  }
};

// One row of the outline list.
struct OutlineRow {
  HistoryNode* node = nullptr;
  int depth = 0;  // 0 for roots
  bool has_children = false;
  bool expanded = false;
};

class HistoryTree {
 public:
  HistoryTree() = default;
  HistoryTree(const HistoryTree&) = delete;
  HistoryTree& operator=(const HistoryTree&) = delete;

  // Records a visit in the tree and the outline list; the node visited
  // becomes current, and the one selected in the list.
  HistoryNode& record(std::string_view url, std::string_view title, bool from_link,
                      retrieval::RequestMethod method);

  // The first node of the whole tree (roots in order, each depth first)
  // that is this visit; nullptr when none is.
  HistoryNode* find(std::string_view url, retrieval::RequestMethod method) const;

  const std::vector<std::unique_ptr<HistoryNode>>& roots() const { return roots_; }
  HistoryNode* current() const { return current_; }

  // The outline list: every root, and under each row whose node is
  // expanded, that node's children, depth first.
  std::vector<OutlineRow> rows() const;
  // Opens the node's children in the list, or closes them (a double click).
  void toggle(HistoryNode& node) { node.expanded = !node.expanded; }
  // The node whose row is selected (the go-to button goes to it), or none.
  HistoryNode* selected() const { return selected_; }
  void select(HistoryNode* node) { selected_ = node; }

 private:
  // Opens every ancestor of node so that its row is in the list.
  static void reveal(HistoryNode& node);

  std::vector<std::unique_ptr<HistoryNode>> roots_;
  HistoryNode* current_ = nullptr;
  HistoryNode* selected_ = nullptr;
};

class VisitList {
 public:
  // Records a visited node: nothing but clearing the flag while navigating;
  // otherwise the entries after the current one go, and the node is appended
  // and made current unless the current entry is already the same visit.
  void record(HistoryNode& node);

  bool can_go_back() const { return position_ && *position_ > 0; }
  bool can_go_forward() const { return position_ && *position_ + 1 < entries_.size(); }
  // Sets the navigating flag and moves one entry back (forward); returns the
  // node to go to, or nullptr (and nothing changes) when there is none.
  HistoryNode* back();
  HistoryNode* forward();
  // Reload: the visit it records must not add an entry.
  void begin_reload() { navigating_ = true; }
  // A Back, Forward or Reload whose load did not happen: the current entry
  // is the one before the move again, and the next visit is recorded.
  void cancel_move(std::optional<std::size_t> position) {
    position_ = position;
    navigating_ = false;
  }

  bool navigating() const { return navigating_; }
  const std::vector<HistoryNode*>& entries() const { return entries_; }
  // The index of the current entry; none while the list is empty.
  std::optional<std::size_t> position() const { return position_; }
  HistoryNode* current() const { return position_ ? entries_[*position_] : nullptr; }

 private:
  std::vector<HistoryNode*> entries_;
  std::optional<std::size_t> position_;
  bool navigating_ = false;
};

// The tree and the visit list together, as the view keeps them.
class History {
 public:
  // Records a visit: the title is the document's (empty for none); from_link
  // says whether a link was followed to it; method is the request method of
  // the load.
  HistoryNode& record_visit(std::string_view url, std::string_view title, bool from_link,
                            retrieval::RequestMethod method);

  bool can_go_back() const { return visits_.can_go_back(); }
  bool can_go_forward() const { return visits_.can_go_forward(); }
  // The node to navigate to (with its URL and its method), or nullptr.
  HistoryNode* back() { return visits_.back(); }
  HistoryNode* forward() { return visits_.forward(); }
  void begin_reload() { visits_.begin_reload(); }
  void cancel_move(std::optional<std::size_t> position) { visits_.cancel_move(position); }

  HistoryTree& tree() { return tree_; }
  const HistoryTree& tree() const { return tree_; }
  const VisitList& visits() const { return visits_; }

 private:
  HistoryTree tree_;
  VisitList visits_;
};

}  // namespace brivna::browsing
