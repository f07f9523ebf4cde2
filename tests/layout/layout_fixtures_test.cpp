// The fixture pages of the HTML tests, built through the lexer and laid out
// with the fixed-pitch measurer (8-pixel glyphs, 18-pixel lines, 20-pixel
// margins), checked where their line structure matters.
#include <gtest/gtest.h>

#include "../html/doc_chain.h"
#include "layout/line_layout.h"
#include "layout/painter.h"
#include "recording_canvas.h"
#include "platform/settings_store.h"
#include "retrieval/retrieval_fixture.h"
#include "test_support.h"

namespace bl = brivna::layout;
namespace bh = brivna::html;
namespace bp = brivna::platform;
namespace bt = brivna::test;

namespace {

class LayoutFixtures : public bt::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    saved_ = bp::settings_path();
    bp::set_settings_path(dir / "kelbri.ini");
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
  }
  void TearDown() override {
    bp::set_settings_path(saved_);
    RetrievalTest::TearDown();
  }
  // Lays a fixture out at `width` and describes each line as
  // "x:text|x:text" ("#" for a marker, "[img]", "---" for a rule).
  std::vector<std::string> lines(const std::string& name, int width) {
    std::string path = std::string(BRIVNA_HTML_DATA) + "/" + name;
    bt::TestAnchor anchor("file://" + path);
    document = bt::build(bt::read_file(path), &anchor);
    EXPECT_NE(document, nullptr);
    std::vector<std::string> out;
    if (!document) return out;
    layout.layout(*document, {width, 400}, env);
    for (std::size_t i = 0; i < layout.lines().size(); ++i) {
      std::string line;
      const bl::CLineList* n = layout.line_nodes(i);
      for (std::size_t k = 0; k < layout.lines()[i].count; ++k) {
        if (k) line += "|";
        line += std::to_string(n[k].x) + ":";
        switch (n[k].kind) {
          case bl::PieceKind::Text: line += std::string(n[k].text); break;
          case bl::PieceKind::Marker:
            line += n[k].list_marker < 0 ? "*" : "#" + std::to_string(n[k].list_marker);
            break;
          case bl::PieceKind::Image: line += "[img]"; break;
          case bl::PieceKind::Rule: line += "---"; break;
          case bl::PieceKind::Control: line += "[ctl]"; break;
        }
      }
      out.push_back(line);
    }
    return out;
  }
  bt::TempDir dir;
  std::string saved_;
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
  bl::LayoutEnvironment env;
  bl::LineLayout layout;
  std::unique_ptr<bh::CWinbrivnaDoc> document;
};

TEST_F(LayoutFixtures, ListsIndentByDepthWithTheirMarkers) {
  auto got = lines("lists.html", 600);
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(got[0], "40:#1|40:First ");
  EXPECT_EQ(got[2], "60:*|60:Bullet ") << "nested two deep: three indent steps";
  EXPECT_EQ(got[4], "40:#3|40:Third ");
}

TEST_F(LayoutFixtures, EveryFixtureLaysOutInsideTheView) {
  for (const char* name : {"headings.html", "links.html", "lists.html", "table.html",
                           "dump_page.html"}) {
    for (int width : {200, 640}) {
      auto got = lines(name, width);
      EXPECT_FALSE(got.empty()) << name;
      int previous_top = -1;
      for (std::size_t i = 0; i < layout.lines().size(); ++i) {
        const bl::Line& line = layout.lines()[i];
        EXPECT_GT(line.top, previous_top) << name << " line " << i;
        previous_top = line.top;
        const bl::CLineList* n = layout.line_nodes(i);
        for (std::size_t k = 0; k < line.count; ++k) {
          // Wrapped text, centred or not, stays inside the right margin,
          // save a single word too long for the view and the space that
          // ends a piece.
          bool text = n[k].kind == bl::PieceKind::Text;
          bool single_word = n[k].text.find(' ') >= n[k].text.size() - 1;
          bool wraps = n[k].style && n[k].style->style->wrap;
          if (text && wraps && !single_word) {
            EXPECT_LE(n[k].bounds.right - 8, width - 20) << name << ": " << n[k].text;
          }
          EXPECT_GE(n[k].bounds.left, 0) << name;
          if (n[k].kind == bl::PieceKind::Rule) {
            EXPECT_GE(n[k].bounds.left, 20) << name << " at " << width;
            EXPECT_LE(n[k].bounds.right, width - 20) << name << " at " << width;
          }
        }
      }
      // Nothing in these pages is wider than the narrowest view: no
      // horizontal scroll bar.
      EXPECT_EQ(layout.document_size().width, width) << name;
    }
  }
}

// Zoom is a scale of the whole layout: at twice the scale in a view twice
// as wide, every piece of a page lies twice as far from the origin and is
// twice as large (text, margins, list indents and markers, paragraph gaps,
// pictures of given and of unknown size, image borders, rules, tabs), and
// the links and pictures painting leaves for the mouse are twice as large.
// (No bold text here: the fixed-pitch measurer's bold glyphs are one pixel
// wider at every size.)
TEST_F(LayoutFixtures, TwiceTheScaleDoublesEveryPieceOfThePage) {
  const std::string page =
      "<p>Words enough to wrap over more than one line of the view "
      "<a href=http://h/a>and a link</a> in the middle of them."
      "<ul><li>one<li>two<ul><li>deeper</ul></ul><ol><li>first<li>second</ol>"
      "<p><img src=i.gif width=30 height=20 border=2> <a href=http://h/b>"
      "<img src=j.gif alt=pictured border=1></a> <img src=k.gif width=40 height=10 alt=sized>"
      "<hr width=50><hr size=3 width=30%>"
      "<pre>pre\tformatted\n\tand tabbed</pre><blockquote>quoted</blockquote>"
      "<address>an address</address><dl><dt>term<dd>definition</dl>";
  struct Pass {
    std::vector<bl::CLineList> nodes;
    std::vector<bl::Line> lines;
    bl::Size size;
    bl::HitTables hits;
    std::unique_ptr<bh::CWinbrivnaDoc> document;  // holds the pieces' text
  };
  auto pass = [&](double scale, int width) {
    Pass out;
    out.document = bt::build(page);
    EXPECT_NE(out.document, nullptr);
    env.scale = scale;
    layout.layout(*out.document, {width, 300}, env);
    out.nodes = layout.nodes();
    out.lines = layout.lines();
    out.size = layout.document_size();
    bt::RecordingCanvas canvas({0, 0, width, 100000});
    bl::paint_lines(canvas, *out.document, layout, env, bl::PaintSettings{}, {0, 0}, out.hits);
    return out;
  };
  const Pass one = pass(1.0, 300);
  const Pass two = pass(2.0, 600);
  ASSERT_EQ(one.nodes.size(), two.nodes.size());
  ASSERT_EQ(one.lines.size(), two.lines.size());
  EXPECT_GT(one.lines.size(), 15u);
  for (std::size_t i = 0; i < one.nodes.size(); ++i) {
    const bl::CLineList &a = one.nodes[i], &b = two.nodes[i];
    SCOPED_TRACE("piece " + std::to_string(i) + " \"" + std::string(a.text) + "\"");
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(2 * a.x, b.x);
    EXPECT_EQ(2 * a.y, b.y);
    EXPECT_EQ(2 * a.width, b.width);
    EXPECT_EQ(2 * a.height, b.height);
  }
  for (std::size_t i = 0; i < one.lines.size(); ++i) {
    EXPECT_EQ(2 * one.lines[i].top, two.lines[i].top) << "line " << i;
    EXPECT_EQ(2 * one.lines[i].height, two.lines[i].height) << "line " << i;
  }
  EXPECT_EQ(2 * one.size.height, two.size.height);
  auto doubled = [](const std::vector<bl::HitEntry>& a, const std::vector<bl::HitEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (2 * a[i].box.left != b[i].box.left || 2 * a[i].box.top != b[i].box.top ||
          2 * a[i].box.right != b[i].box.right || 2 * a[i].box.bottom != b[i].box.bottom)
        return false;
    return true;
  };
  EXPECT_GE(one.hits.anchors.size(), 3u);
  EXPECT_EQ(one.hits.images.size(), 3u);
  EXPECT_TRUE(doubled(one.hits.anchors, two.hits.anchors));
  EXPECT_TRUE(doubled(one.hits.images, two.hits.images));
}

}  // namespace
