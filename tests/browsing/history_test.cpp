// The history tree and the Back/Forward list, driven as the view drives
// them: a visit is recorded after each load, Back and Forward go to the node
// they return, Reload records the shown page again.
#include "browsing/history.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace bb = brivna::browsing;
using brivna::retrieval::RequestMethod;

namespace {

// Runs a script of steps separated by spaces:
//   L:x  a link followed to x      T:x  x typed (no link)
//   P:x  a form posted to x        B / F  Back / Forward, then the page loads
//   R    Reload of the shown page
void run(bb::History& history, const std::string& script) {
  std::istringstream steps(script);
  std::string step;
  while (steps >> step) {
    if (step == "B" || step == "F") {
      bb::HistoryNode* node = step == "B" ? history.back() : history.forward();
      // Going to a node is not following a link.
      if (node) history.record_visit(node->url, "", false, node->method);
    } else if (step == "R") {
      const bb::HistoryNode* shown = history.visits().current();
      ASSERT_NE(shown, nullptr) << "reload with nothing shown";
      history.begin_reload();
      history.record_visit(shown->url, "", false, shown->method);
    } else {
      ASSERT_EQ(step.size() > 2 && step[1] == ':', true) << step;
      RequestMethod method = step[0] == 'P' ? RequestMethod::post : RequestMethod::get;
      history.record_visit(step.substr(2), "", step[0] != 'T', method);
    }
  }
}

std::string name(const bb::HistoryNode* node) {
  if (!node) return "-";
  return node->url + (node->method == RequestMethod::post ? "(post)" : "");
}

// The visit list, the current entry in brackets: "a [b] c".
std::string visits(const bb::History& history) {
  std::string out;
  const auto& entries = history.visits().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool current = history.visits().position() == i;
    std::string entry = current ? "[" + name(entries[i]) + "]" : name(entries[i]);
    out += (i ? " " : "") + entry;
  }
  return out;
}

// The whole tree, children in parentheses: "a(b(c)) d".
std::string tree(const std::vector<std::unique_ptr<bb::HistoryNode>>& nodes) {
  std::string out;
  for (const auto& node : nodes) {
    out += (out.empty() ? "" : " ") + name(node.get());
    if (!node->children.empty()) out += "(" + tree(node->children) + ")";
  }
  return out;
}

// The outline list: "url:depth", then "+" for open children, "-" for closed.
std::string rows(const bb::HistoryTree& tree) {
  std::string out;
  for (const bb::OutlineRow& row : tree.rows()) {
    out += (out.empty() ? "" : " ") + row.node->url + ":" + std::to_string(row.depth);
    if (row.has_children) out += row.expanded ? "+" : "-";
  }
  return out;
}

TEST(VisitList, FollowsTheRecordingRules) {
  struct Case {
    const char* what;
    const char* script;
    const char* visits;
    bool can_back, can_forward;
  } cases[] = {
      {"one visit", "T:a", "[a]", false, false},
      {"Back at the first entry is refused and changes nothing", "T:a L:b B B T:c", "a [c]", true,
       false},
      {"Back with one entry is refused", "T:a B L:b", "a [b]", true, false},
      {"Back and Forward move without adding", "T:a L:b L:c B B F", "a [b] c", true, true},
      {"Forward at the last entry is refused", "T:a L:b F L:c", "a b [c]", true, false},
      {"a new link after Back drops the forward entries", "T:a L:b L:c B B L:d", "a [d]", true,
       false},
      {"a typed address after Back drops them too", "T:a L:b B T:e", "a [e]", true, false},
      {"reloading adds no entry", "T:a L:b R", "a [b]", true, false},
      {"the visit after a reload is added", "T:a L:b R L:c", "a b [c]", true, false},
      {"a reload after Back keeps the forward entries", "T:a L:b B R", "[a] b", false, true},
      {"the same URL twice in a row adds one entry", "T:a L:a", "[a]", false, false},
      {"typed twice in a row, too", "T:a T:a", "[a]", false, false},
      {"the same URL after another is a new entry", "T:a L:b L:a", "a b [a]", true, false},
      {"a link to the current page after Back drops the forward entries", "T:a L:b B L:a", "[a]",
       false, false},
      {"a POST is another visit than a GET", "T:a P:a", "a [a(post)]", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bb::History history;
    run(history, c.script);
    EXPECT_EQ(visits(history), c.visits);
    EXPECT_EQ(history.can_go_back(), c.can_back);
    EXPECT_EQ(history.can_go_forward(), c.can_forward);
    // Every load recorded its visit: nothing is left waiting.
    EXPECT_FALSE(history.visits().navigating());
  }
}

TEST(VisitList, BackAndForwardSetTheFlagAndMoveBeforeTheLoad) {
  bb::History history;
  run(history, "T:a L:b");
  bb::HistoryNode* a = history.tree().find("a", RequestMethod::get);
  EXPECT_EQ(history.forward(), nullptr);
  EXPECT_FALSE(history.visits().navigating());
  EXPECT_EQ(history.back(), a);
  EXPECT_TRUE(history.visits().navigating());
  EXPECT_EQ(history.visits().position(), 0u);
  EXPECT_EQ(history.back(), nullptr);  // refused: the position stays
  EXPECT_EQ(history.visits().position(), 0u);
  // The load failed and recorded nothing: the flag still swallows the next
  // visit, which leaves the list as it is.
  history.record_visit("c", "", true, RequestMethod::get);
  EXPECT_EQ(visits(history), "[a] b");
  EXPECT_FALSE(history.visits().navigating());
}

// The view's way out of a move whose load did not happen: the list names the
// page on view again, and the next visit is recorded as usual.
TEST(VisitList, ACancelledMovePutsThePositionBackAndRecordsTheNextVisit) {
  bb::History history;
  run(history, "T:a L:b L:c");
  const auto before = history.visits().position();
  ASSERT_NE(history.back(), nullptr);
  history.cancel_move(before);
  EXPECT_EQ(visits(history), "a b [c]");
  EXPECT_FALSE(history.visits().navigating());
  history.record_visit("d", "", true, RequestMethod::get);
  EXPECT_EQ(visits(history), "a b c [d]");
}

TEST(HistoryTree, LinksMakeChildrenAndOtherVisitsMakeRoots) {
  struct Case {
    const char* what;
    const char* script;
    const char* tree;
  } cases[] = {
      {"a chain of links", "T:a L:b L:c", "a(b(c))"},
      {"a typed address starts a new root", "T:a L:b T:c L:d", "a(b) c(d)"},
      {"a typed address already visited is found, not added", "T:a L:b T:b L:c", "a(b(c))"},
      {"a link from a page reached by Back", "T:a L:b B L:c", "a(b c)"},
      {"a link back to a visited page adds nothing", "T:a L:b L:c L:a", "a(b(c))"},
      {"a POST is a node of its own", "T:a P:a", "a(a(post))"},
      {"a reload adds nothing", "T:a L:b R R", "a(b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bb::History history;
    run(history, c.script);
    EXPECT_EQ(tree(history.tree().roots()), c.tree);
  }
}

TEST(HistoryTree, NodesKnowWhatWasVisitedBeforeAndAfter) {
  bb::History history;
  run(history, "T:a L:b L:c T:d L:b L:e");
  ASSERT_EQ(tree(history.tree().roots()), "a(b(c e)) d");
  auto node = [&](const char* url) { return history.tree().find(url, RequestMethod::get); };
  struct Case {
    const char* url;
    const char* before;
    const char* after;
  } cases[] = {
      {"a", "-", "b"},
      {"b", "d", "e"},  // the later visits win
      {"c", "b", "-"},
      {"d", "-", "b"},  // typed: nothing before it
      {"e", "b", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ASSERT_NE(node(c.url), nullptr);
    EXPECT_EQ(name(node(c.url)->visited_before), c.before);
    EXPECT_EQ(name(node(c.url)->visited_after), c.after);
  }
  EXPECT_EQ(history.tree().current(), node("e"));
  EXPECT_EQ(node("e")->parent, node("b"));
  EXPECT_EQ(node("d")->parent, nullptr);
}

TEST(HistoryTree, ALinkToTheShownPageMakesItItsOwnNeighbour) {
  bb::History history;
  run(history, "T:a L:a");
  bb::HistoryNode* a = history.tree().find("a", RequestMethod::get);
  EXPECT_EQ(a->visited_before, a);
  EXPECT_EQ(a->visited_after, a);
}

TEST(HistoryTree, TitlesDefaultToTheAddress) {
  bb::History history;
  bb::HistoryNode& untitled =
      history.record_visit("http://a.example/", "", false, RequestMethod::get);
  bb::HistoryNode& titled =
      history.record_visit("http://b.example/", "Bee pages", true, RequestMethod::get);
  EXPECT_EQ(untitled.title, "http://a.example/");
  EXPECT_EQ(titled.title, "Bee pages");
  // A visit found again keeps the node it had.
  bb::HistoryNode& again =
      history.record_visit("http://b.example/", "Renamed", true, RequestMethod::get);
  EXPECT_EQ(&again, &titled);
  EXPECT_EQ(again.title, "Bee pages");
}

TEST(HistoryTree, TheOutlineShowsEachVisitAndSelectsIt) {
  bb::History history;
  run(history, "T:a L:b L:c T:d");
  bb::HistoryTree& tree = history.tree();
  EXPECT_EQ(rows(tree), "a:0+ b:1+ c:2 d:0");
  EXPECT_EQ(name(tree.selected()), "d");
  for (const bb::OutlineRow& row : tree.rows()) EXPECT_FALSE(row.node->is_new) << row.node->url;

  tree.toggle(*tree.find("a", RequestMethod::get));
  EXPECT_EQ(rows(tree), "a:0- d:0");
  // Visiting c again opens the way to its row.
  run(history, "L:c");
  EXPECT_EQ(rows(tree), "a:0+ b:1+ c:2 d:0");
  EXPECT_EQ(name(tree.selected()), "c");

  tree.toggle(*tree.find("b", RequestMethod::get));
  tree.toggle(*tree.find("a", RequestMethod::get));
  EXPECT_EQ(rows(tree), "a:0- d:0");
  run(history, "L:f");
  EXPECT_EQ(rows(tree), "a:0+ b:1+ c:2+ f:3 d:0");
  EXPECT_EQ(name(tree.selected()), "f");

  tree.select(nullptr);
  EXPECT_EQ(tree.selected(), nullptr);
}

}  // namespace
