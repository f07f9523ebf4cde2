// Selected text, hit-testing a point to a place between characters, double-
// click words, painting a selection, and the order Tab walks links and
// controls in. Pages are built through the lexer and laid out with the
// fixed-pitch measurer: 8-pixel glyphs (9 in bold), 18-pixel lines, a
// 20-pixel left margin, tab stops every 64 pixels.
#include "layout/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../html/doc_chain.h"
#include "html/model/form_records.h"
#include "layout/focus_order.h"
#include "layout/line_layout.h"
#include "layout/painter.h"
#include "layout/recording_canvas.h"
#include "platform/settings_store.h"
#include "test_support.h"

namespace bl = brivna::layout;
namespace bh = brivna::html;
namespace bp = brivna::platform;
namespace bt = brivna::test;
using Kind = bt::CanvasCall::Kind;

namespace {

class Selecting : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
  }

  void build(const std::string& html, int width = 600) {
    doc = bt::build(html);
    ASSERT_NE(doc, nullptr);
    layout.layout(*doc, {width, 400}, env);
  }
  // The place just before (or, with after, just past) the first occurrence
  // of `text` in an element's text.
  bl::TextPosition at(std::string_view text, bool after = false) const {
    for (const bh::CDocElement* e = doc->first_element(); e; e = e->next) {
      const std::size_t found = e->text.find(text);
      if (found != std::string::npos) return {e, found + (after ? text.size() : 0)};
    }
    ADD_FAILURE() << "no element holds " << text;
    return {};
  }
  bl::TextRange from_to(std::string_view first, std::string_view last) const {
    return {at(first), at(last, true)};
  }
  // The text piece holding `text`.
  const bl::CLineList& piece(std::string_view text) const {
    for (const bl::CLineList& n : layout.nodes())
      if (n.kind == bl::PieceKind::Text && n.text.find(text) != std::string_view::npos) return n;
    ADD_FAILURE() << "no piece holds " << text;
    return layout.nodes().front();
  }
  // The text that a point hits: what a selection from the piece's start
  // to it holds.
  std::string hit(int x, int y) const {
    const std::optional<bl::TextPosition> p = bl::position_at(layout, env, x, y);
    if (!p) return "<none>";
    return std::string(p->element->text.substr(0, p->offset)) + "|" +
           std::string(p->element->text.substr(p->offset));
  }

  bt::TempDir dir;
  bt::ScopedSettingsPath settings_path{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
  bl::LayoutEnvironment env;
  std::unique_ptr<bh::CWinbrivnaDoc> doc;
  bl::LineLayout layout;
};

TEST_F(Selecting, CopiedTextKeepsLinesParagraphsAndPreformattedSpaces) {
  struct Case {
    const char* page;
    int width;
    const char* first;
    const char* last;
    const char* copied;
  } cases[] = {
      // A wrapped paragraph is joined with single spaces.
      {"<p>alpha beta gamma delta", 100, "beta", "delta", "beta gamma delta"},
      {"<p>alpha beta gamma delta", 100, "lpha", "gam", "lpha beta gam"},
      {"<p>alpha beta gamma delta", 600, "beta", "gamma", "beta gamma"},
      // A blank line at a paragraph break, a line break at BR.
      {"<p>one two<p>three four", 600, "two", "three", "two\n\nthree"},
      {"<p>one<br>two<br>three", 600, "one", "three", "one\ntwo\nthree"},
      {"<p>above<hr><p>below", 600, "above", "below", "above\n\nbelow"},
      // A link's text runs on with its line, wrapped or not.
      {"<p>see <a href=x>the linked words</a> here", 600, "see", "here",
       "see the linked words here"},
      {"<p>see <a href=x>the linked words</a> here", 100, "see", "here",
       "see the linked words here"},
      // Preformatted text keeps its spaces, tabs and empty lines.
      {"<pre>a  b\n\tc\n\nd   e</pre>", 600, "a  b", "d   e", "a  b\n\tc\n\nd   e"},
      {"<pre>x  <a href=l>y  z</a>\nw</pre>", 600, "x", "w", "x  y  z\nw"},
      {"<p>before<pre>  in  pre</pre><p>after", 600, "before", "after",
       "before\n\n  in  pre\n\nafter"},
      // Cells of one row.
      {"<table><tr><td>left<td>right</table>", 600, "left", "right", "left\tright"},
      // UTF-8 whole.
      {"<p>Ωμέγα καλημέρα", 600, "μέγα", "καλη", "μέγα καλη"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + std::string(" at ") + std::to_string(c.width));
    build(c.page, c.width);
    const bl::TextRange range = from_to(c.first, c.last);
    EXPECT_EQ(bl::selected_text(layout, range), c.copied);
    // Dragged the other way, the same text.
    EXPECT_EQ(bl::selected_text(layout, bl::TextRange{range.focus, range.anchor}), c.copied);
  }
}

TEST_F(Selecting, SelectionsOutliveARelayoutAndWholeTextTakesEverything) {
  build("<h1>Title</h1><p>alpha beta gamma delta<p>end", 600);
  const bl::TextRange range = from_to("beta", "delta");
  EXPECT_EQ(bl::selected_text(layout, range), "beta gamma delta");
  layout.layout(*doc, {90, 400}, env);
  ASSERT_GT(layout.lines().size(), 4u);
  EXPECT_EQ(bl::selected_text(layout, range), "beta gamma delta");
  EXPECT_EQ(bl::selected_text(layout, bl::whole_text(layout)),
            "Title\n\nalpha beta gamma delta\n\nend");
  // An empty range copies nothing; one whose element is not laid out neither.
  EXPECT_EQ(bl::selected_text(layout, bl::TextRange{range.anchor, range.anchor}), "");
  bh::CDocElement stray;
  stray.text = "stray";
  EXPECT_EQ(bl::selected_text(layout, bl::TextRange{{&stray, 0}, range.focus}), "");
}

TEST_F(Selecting, APointFallsBetweenTheTwoNearestCharacters) {
  // "abcdef" from x = 20, each glyph 8 pixels: 'c' spans 36 to 44.
  build("<p>abcdef<p>aéb<p>xy<b>bold</b>");
  const int top = piece("abcdef").y + 2;
  struct Case {
    int x;
    const char* split;
  } cases[] = {
      {39, "ab|cdef"}, {40, "abc|def"}, {43, "abc|def"}, {0, "|abcdef"},
      {20, "|abcdef"}, {23, "|abcdef"}, {24, "a|bcdef"}, {67, "abcdef|"},
      {1000, "abcdef|"},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, top), c.split) << "x " << c.x;
  // A two-byte character is never split: its right half ends after it.
  const int second = piece("aéb").y + 2;
  EXPECT_EQ(hit(20 + 8 + 5, second), "aé|b");
  EXPECT_EQ(hit(20 + 8 + 3, second), "a|éb");
  // Bold glyphs are 9 pixels: the piece's own font measures.
  const bl::CLineList& bold = piece("bold");
  EXPECT_EQ(hit(bold.x + 9 + 5, bold.y + 2), "bo|ld");
  EXPECT_EQ(hit(bold.x + 18 + 3, bold.y + 2), "bo|ld");
  // Between paragraphs the next line; above all lines the first, below the last.
  EXPECT_EQ(hit(21, piece("aéb").y - 3), "|aéb");
  EXPECT_EQ(hit(21, -50), "|abcdef");
  EXPECT_EQ(hit(1000, 100000), "bold|");
}

// Zoomed, a point is measured in the zoomed glyphs: at twice the size the
// same character lies under twice the coordinates.
TEST_F(Selecting, AZoomedPageHitsTheCharacterUnderThePoint) {
  env.scale = 2.0;
  build("<p>abcdef", 1200);
  const bl::CLineList& p = piece("abcdef");
  // From x = 40 each glyph is 16 pixels: 'c' spans 72 to 88.
  ASSERT_EQ(p.x, 40);
  struct Case {
    int x;
    const char* split;
  } cases[] = {{79, "ab|cdef"}, {80, "abc|def"}, {87, "abc|def"}, {135, "abcdef|"}};
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, p.y + 4), c.split) << "x " << c.x;
}

TEST_F(Selecting, TabsInPreformattedTextAreMeasuredToTheirStops) {
  // 'a' 20-28, the tab to 84 (a stop every 64 pixels from the piece), 'b' 84-92.
  build("<pre>a\tb</pre>");
  const int y = piece("a\tb").y + 2;
  EXPECT_EQ(hit(20 + 50, y), "a\t|b");
  EXPECT_EQ(hit(20 + 30, y), "a|\tb");
  EXPECT_EQ(hit(20 + 64 + 5, y), "a\tb|");
}

TEST_F(Selecting, DoubleClickWordsAndTripleClickLines) {
  build("<p>hello, wörld_1 foo.bar end");
  struct Case {
    const char* at;  // the position is the start of this text
    const char* word;
  } cases[] = {
      {"hello", "hello"}, {"llo", "hello"}, {", ", ","},     {"wörld", "wörld_1"},
      {"örld", "wörld_1"}, {"_1", "wörld_1"}, {".bar", "."},  {"bar", "bar"},
      {" end", " "},      {"nd", "end"},
  };
  for (const Case& c : cases) {
    const bl::TextRange word = bl::word_at(layout, at(c.at));
    EXPECT_EQ(bl::selected_text(layout, word), c.word) << c.at;
  }
  // At the very end of the text the last word.
  const bh::CDocElement* e = at("end").element;
  EXPECT_EQ(bl::selected_text(layout, bl::word_at(layout, {e, e->text.size()})), "end");

  build("<p>alpha beta gamma delta", 100);
  EXPECT_EQ(bl::selected_text(layout, bl::line_at(layout, at("amma"))), "gamma");
}

TEST_F(Selecting, TheSelectionIsPaintedInTheHighlightColours) {
  build("<body text=#405060><p>abcdef<p>xyz");
  bl::PaintSettings settings;
  settings.highlight = 0x112233;
  settings.highlight_text = 0x445566;
  settings.selection = bl::TextRange{at("cd"), at("y")};
  bt::RecordingCanvas canvas;
  bl::HitTables hits;
  bl::paint_lines(canvas, *doc, layout, env, settings, {}, hits);
  const bl::CLineList& first = piece("abcdef");
  const bl::CLineList& second = piece("xyz");
  // The highlight goes behind the selected characters, before their text.
  std::vector<std::string> calls;
  for (const bt::CanvasCall& call : canvas.calls) {
    if (call.kind == Kind::Fill && call.colour == 0x112233)
      calls.push_back("fill " + std::to_string(call.box.left) + "-" +
                      std::to_string(call.box.right) + " at " + std::to_string(call.box.top));
    if (call.kind == Kind::Text)
      calls.push_back(call.text + " " + std::to_string(call.x) +
                      (call.colour == 0x445566 ? " selected" : ""));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "fill 36-68 at " + std::to_string(first.y),
                       "ab 20",
                       "cdef 36 selected",
                       "fill 20-28 at " + std::to_string(second.y),
                       "x 20 selected",
                       "yz 28",
                   }));
  // The highlight runs on over the spaces between pieces, and a piece of
  // spaces alone; the text drawn leaves the spaces out.
  build("<p>one <b>two</b> <i>x</i>");
  settings.selection = bl::whole_text(layout);
  canvas.calls.clear();
  bl::paint_lines(canvas, *doc, layout, env, settings, {}, hits);
  std::vector<std::string> fills, texts;
  for (const bt::CanvasCall& call : canvas.of_kind(Kind::Fill))
    fills.push_back(std::to_string(call.box.left) + "-" + std::to_string(call.box.right));
  for (const bt::CanvasCall& call : canvas.texts()) texts.push_back(call.text);
  EXPECT_EQ(fills, (std::vector<std::string>{"20-52", "52-79", "79-87", "87-95"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "x"}));
  // Without a selection nothing is filled and each piece is one text.
  build("<body text=#405060><p>abcdef<p>xyz");
  settings.selection = {};
  canvas.calls.clear();
  bl::paint_lines(canvas, *doc, layout, env, settings, {}, hits);
  EXPECT_TRUE(canvas.of_kind(Kind::Fill).empty());
  EXPECT_EQ(canvas.texts().size(), 2u);
}

TEST_F(Selecting, TabWalksLinksAndControlsInPageOrderAWrappedLinkOnce) {
  build("<p><a href=a>one</a> text <a href=b>two words that wrap</a>"
        "<form><input name=q><input type=hidden name=h><input type=submit></form>"
        "<p><a href=c><img src=c.gif width=20 height=20></a> <a href=b2>last</a>",
        120);
  const std::vector<bl::FocusItem> items = bl::focus_order(layout);
  std::vector<std::string> names;
  for (const bl::FocusItem& item : items)
    names.push_back(item.control ? "control " + std::to_string(item.control->type)
                                 : item.element->image ? "picture" : item.element->text);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two words that wrap",
                                             "control " + std::to_string(bh::CONTROL_TEXT),
                                             "control " + std::to_string(bh::CONTROL_SUBMIT),
                                             "picture", "last"}));
  // The wrapped link reaches from its first line to its last.
  const bl::FocusItem& wrapped = items[1];
  EXPECT_EQ(wrapped.top, piece("two").y);
  EXPECT_EQ(wrapped.bottom, piece("wrap").y + piece("wrap").height);
  EXPECT_GT(piece("wrap").y, piece("two").y);
  // Any element of a link finds its item; a control by its record.
  EXPECT_EQ(bl::find_focus_item(items, at("wrap").element), 1u);
  EXPECT_EQ(bl::find_focus_item(items, items[3].control), 3u);
  EXPECT_EQ(bl::find_focus_item(items, at("text").element), std::nullopt);

  struct Step {
    std::optional<std::size_t> from;
    bool forward;
    std::optional<std::size_t> to;
  } steps[] = {{std::nullopt, true, 0}, {std::nullopt, false, 5}, {0, true, 1},
               {5, true, 0},            {0, false, 5},            {3, false, 2}};
  for (const Step& s : steps) EXPECT_EQ(bl::step_focus(items.size(), s.from, s.forward), s.to);
  EXPECT_EQ(bl::step_focus(0, std::nullopt, true), std::nullopt);
  // With nothing focused, Tab starts at the view: forward at the first item
  // from its top down, back at the last one above its bottom.
  const int last_top = items[5].top;
  struct Start {
    int view_top, view_bottom;
    bool forward;
    std::optional<std::size_t> to;
  } starts[] = {
      {0, 400, true, 0},                      // the top of the page
      {wrapped.top + 1, 400, true, 2},        // the wrapped link begins above the view
      {last_top + 1, last_top + 400, true, 0},  // nothing below: round to the first
      {0, 10000, false, 5},
      {0, items[1].bottom, false, 1},
      {0, items[0].bottom - 1, false, 5},     // nothing above: round to the last
  };
  for (const Start& s : starts)
    EXPECT_EQ(bl::starting_focus(items, s.view_top, s.view_bottom, s.forward), s.to)
        << s.view_top << "-" << s.view_bottom << (s.forward ? " forward" : " back");
  EXPECT_EQ(bl::starting_focus({}, 0, 100, true), std::nullopt);

  // The focused link's pieces are each framed, on both lines.
  bl::PaintSettings settings;
  settings.focused_link = wrapped.link;
  bt::RecordingCanvas canvas;
  bl::HitTables hits;
  bl::paint_lines(canvas, *doc, layout, env, settings, {}, hits);
  std::vector<bt::CanvasCall> frames = canvas.of_kind(Kind::Frame);
  std::vector<int> framed_tops;
  std::erase_if(frames, [](const bt::CanvasCall& f) { return f.pen_width != 1; });
  for (const bt::CanvasCall& f : frames) framed_tops.push_back(f.box.top);
  std::vector<int> link_tops;
  for (const bl::CLineList& n : layout.nodes())
    if (n.element && n.element->href.get() == wrapped.link) link_tops.push_back(n.y);
  EXPECT_GE(link_tops.size(), 2u);
  EXPECT_EQ(framed_tops, link_tops);
  // The frame goes round the text drawn.
  const bl::CLineList& two = piece("two");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].box.left, two.x - 1);
  EXPECT_EQ(frames[0].box.right, two.x + 8 * 9 + 1) << "\"two words\" without its space";
}

TEST_F(Selecting, ScrollingRevealsRowsMovingAsLittleAsItCan) {
  struct Case {
    int top, bottom, view_top, scroll;
  } cases[] = {
      {500, 520, 400, 400},   // already in view
      {900, 920, 400, 520},   // below: its bottom at the view's bottom
      {100, 120, 400, 100},   // above: at the top
      {300, 1200, 400, 300},  // taller than the view: its top
      {1950, 2100, 0, 1600},  // past the end: as far as the page scrolls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bl::scroll_to_reveal(c.top, c.bottom, c.view_top, 400, 2000), c.scroll) << c.top;
    EXPECT_EQ(bl::rows_visible(c.top, c.bottom, c.view_top, 400), c.scroll == c.view_top);
  }
}

}  // namespace
