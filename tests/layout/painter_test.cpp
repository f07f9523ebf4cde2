// Painting laid-out pages onto a recording canvas. Pages are built from HTML
// through the lexer and laid out with the fixed-pitch measurer: 8-pixel
// glyphs, text 16 pixels high in 18-pixel lines, tab stops every 64 pixels.
#include "layout/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "../html/doc_chain.h"
#include "html/model/form_records.h"
#include "html/model/image_record.h"
#include "images/image_decoder.h"
#include "layout/line_layout.h"
#include "layout/recording_canvas.h"
#include "platform/settings_store.h"
#include "test_support.h"

namespace bl = brivna::layout;
namespace bh = brivna::html;
namespace bp = brivna::platform;
namespace bt = brivna::test;
using Kind = bt::CanvasCall::Kind;

namespace {

constexpr bp::Colour BLUE = bp::make_colour(0, 0, 255);
// The colours PAGE_COLOURS sets on the body. The hex in that string and these make_colour values
// must stay in step, since painted calls are compared against these.
constexpr bp::Colour PAGE_TEXT = bp::make_colour(0x40, 0x50, 0x60);
constexpr bp::Colour PAGE_LINK = bp::make_colour(0, 0xff, 0);
constexpr bp::Colour PAGE_VLINK = bp::make_colour(0xff, 0, 0xff);
constexpr const char* PAGE_COLOURS = "<body text=#405060 link=#00ff00 vlink=#ff00ff>";

// Counts the measuring work painting does.
class CountingMeasurer : public bl::FixedPitchMeasurer {
 public:
  // Counts each call, then returns the fixed-pitch width unchanged, so a test can compare how much
  // measuring two paints do without altering any result.
  int text_width(const bl::Font& font, std::string_view text) override {
    ++widths;
    return FixedPitchMeasurer::text_width(font, text);
  }
  // Never reset here: a test clears it before the paint it wants to count.
  int widths = 0;
};

// Each test builds a page from HTML and lays it out in a 400-pixel-high view. It then paints into
// a recording canvas whose calls it inspects; the hit tables are filled only by painting.
class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sheet is loaded before any layout so fonts exist to measure with; env then points at the
    // counting measurer and this sheet.
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
  }

  // Replaces any earlier document and lays it out at once, so pieces looked up afterwards always
  // belong to this page.
  void build(const std::string& html, int width = 600) {
    doc = bt::build(html);
    ASSERT_NE(doc, nullptr);
    layout.layout(*doc, {width, 400}, env);
  }
  // Clears earlier calls so each record holds one paint only. The scroll is the document point put
  // at the canvas origin, so a drawn position is the piece's position minus the scroll.
  void paint(bl::Size scroll = {}) {
    canvas.calls.clear();
    bl::paint_lines(canvas, *doc, layout, env, settings, scroll, hits);
  }
  // The first piece of a kind (whose text begins with `text`, for text).
  const bl::CLineList* piece(bl::PieceKind kind, std::string_view text = {},
                             std::size_t skip = 0) const {
    // Pieces are searched in layout order, and skip counts matches: skip 0 returns the first
    // match, skip 1 the second. An empty prefix matches every piece, so kinds without text are
    // found by order alone.
    for (const bl::CLineList& n : layout.nodes())
      if (n.kind == kind && n.text.starts_with(text) && skip-- == 0) return &n;
    return nullptr;
  }
  const bl::CLineList* text_piece(std::string_view text) const {
    return piece(bl::PieceKind::Text, text);
  }

  bt::TempDir dir;
  // Declared after dir, so member initialisation order guarantees the directory exists before this
  // path inside it is set.
  bt::ScopedSettingsPath settings_path{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  CountingMeasurer measurer;
  bl::LayoutEnvironment env;
  std::unique_ptr<bh::CWinbrivnaDoc> doc;
  bl::LineLayout layout;
  bl::PaintSettings settings;
  bt::RecordingCanvas canvas;
  // Rebuilt by each paint_lines call from the anchors and images it enters.
  bl::HitTables hits;
};

TEST_F(Painting, TextAndLinksTakeTheColoursOfThePageOrOfTheUser) {
  constexpr bp::Colour USER_LINK = bp::make_colour(1, 2, 3);
  constexpr bp::Colour USER_VISITED = bp::make_colour(0x80, 0, 0x80);
  const std::string colours = PAGE_COLOURS;
  // A page with a background picture: while that picture is still loading, the cases expect black
  // text and default blue links instead of the page's colours.
  const std::string pictured = "<body background=http://h/bg.gif text=#405060 link=#00ff00>";
  struct Case {
    const char* name;
    std::string body;
    bool user_colours;        // the user changed "Anchor Color" and "Visited Anchor Color"
    bool visited;
    bool underline;           // "Anchor Underline"
    bool background_loading;  // the BACKGROUND picture is still arriving
    bp::Colour text, link;
  } cases[] = {
      {"the page's colours", colours, false, false, true, false, PAGE_TEXT, PAGE_LINK},
      {"the page's VLINK", colours, false, true, true, false, PAGE_TEXT, PAGE_VLINK},
      {"the page's colours win over the user's", colours, true, false, true, false, PAGE_TEXT,
       PAGE_LINK},
      {"default blue when the page sets none", "<body>", false, false, true, false, bl::BLACK,
       bp::make_colour(0x00, 0x00, 0xEE)},
      {"default purple for visited links", "", false, true, true, false, bl::BLACK,
       bp::make_colour(0x55, 0x1A, 0x8B)},
      {"the user's link colour", "", true, false, true, false, bl::BLACK, USER_LINK},
      {"the user's visited colour", "", true, true, true, false, bl::BLACK, USER_VISITED},
      {"no underline when the user turned it off", colours, false, false, false, false, PAGE_TEXT,
       PAGE_LINK},
      {"the user's colours while the background arrives", pictured, false, false, true, true,
       bl::BLACK, bp::make_colour(0x00, 0x00, 0xEE)},
      {"the page's colours once it has arrived", pictured, false, false, true, false, PAGE_TEXT,
       PAGE_LINK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.body + "<p>plain <a href=\"http://h/a.html\">link</a> tail");
    // Set after layout, just before painting, so only the painter sees the picture as still
    // arriving.
    if (c.background_loading) doc->background_image()->loading = true;
    // Settings start fresh each case so the user colours of one case never leak into the next.
    settings = {};
    if (c.user_colours) {
      settings.anchor_colour = USER_LINK;
      settings.visited_anchor_colour = USER_VISITED;
    }
    std::vector<std::string> asked;
    // Records every href asked about; the test expects exactly one query per paint, for the single
    // link.
    settings.visited = [&](std::string_view href) {
      asked.emplace_back(href);
      return c.visited;
    };
    settings.anchor_underline = c.underline;
    paint();
    const bt::CanvasCall* plain = canvas.text("plain");
    const bt::CanvasCall* link = canvas.text("link");
    ASSERT_TRUE(plain && link);
    EXPECT_EQ(plain->colour, c.text);
    EXPECT_EQ(plain->font.underline, 0);
    EXPECT_EQ(link->colour, c.link);
    EXPECT_EQ(link->font.underline, c.underline ? 1 : 0);
    ASSERT_TRUE(canvas.text(" tail"));
    EXPECT_EQ(canvas.text(" tail")->colour, c.text);
    EXPECT_EQ(asked, std::vector<std::string>{"http://h/a.html"});
    // The colour helpers must agree with what painting drew, so both are checked against the same
    // expected colours.
    EXPECT_EQ(bl::text_colour(*doc), c.text);
    EXPECT_EQ(bl::link_colour(*doc, "http://h/a.html", settings), c.link);
  }
}

// Without a predicate, the link takes the page's LINK colour, never VLINK.
TEST_F(Painting, NoVisitedPredicateMeansNoLinkIsVisited) {
  build(std::string(PAGE_COLOURS) + "<a href=\"http://h/a\">link</a>");
  settings.visited = nullptr;
  paint();
  ASSERT_TRUE(canvas.text("link"));
  EXPECT_EQ(canvas.text("link")->colour, PAGE_LINK);
}

// The link underline is added to the font without dropping the bold weight of 700 or the italic
// flag.
TEST_F(Painting, BoldAndItalicLinksKeepTheirFlagsBesideTheUnderline) {
  build("<a href=\"http://h/a\"><b>bold</b> <i>slanted</i></a>");
  paint();
  const bt::CanvasCall* bold = canvas.text("bold");
  const bt::CanvasCall* slanted = canvas.text("slanted");
  ASSERT_TRUE(bold && slanted);
  EXPECT_EQ(bold->font.weight, 700);
  EXPECT_EQ(bold->font.underline, 1);
  EXPECT_EQ(slanted->font.italic, 1);
  EXPECT_EQ(slanted->font.underline, 1);
}

// Drawn offsets count from the piece's x. Trailing spaces, tabs and CR are never drawn, and a tab
// moves the next text to the next 64-pixel stop from the piece's start. "abcdefghi" is 72 wide, so
// "j" goes to 128.
TEST_F(Painting, TrailingWhiteSpaceIsNotPaintedAndTabsExpandFromThePieceStart) {
  struct Case {
    const char* pre;
    std::vector<std::pair<int, std::string>> drawn;  // offset from the piece's x, text
  } cases[] = {
      {"ab  ", {{0, "ab"}}},
      {"a\tb\t\t", {{0, "a"}, {64, "b"}}},
      {"abcdefghi\tj", {{0, "abcdefghi"}, {128, "j"}}},
      {"\tx", {{64, "x"}}},
      {"x \r", {{0, "x"}}},
      {"   \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pre);
    build(std::string("<pre>") + c.pre + "</pre>");
    ASSERT_EQ(layout.nodes().size(), 1u);
    const bl::CLineList& n = layout.nodes()[0];
    // A scroll of 5 and 3 moves every call left by 5 and up by 3; the loop adds it back to compare
    // offsets from the piece.
    paint({5, 3});
    std::vector<std::pair<int, std::string>> got;
    for (const bt::CanvasCall& call : canvas.texts()) {
      EXPECT_EQ(call.y, n.y - 3);
      got.emplace_back(call.x - (n.x - 5), call.text);
    }
    EXPECT_EQ(got, c.drawn);
  }
}

TEST_F(Painting, AnchorAndImageTablesHoldWhatWasPainted) {
  build(
      "<p><a href=\"http://h/1\">first</a> middle <a href=\"http://h/2\">second</a>"
      "<pre><a href=\"http://h/3\">a\tb \t</a></pre>"
      "<pre><a href=\"http://h/blank\">  \t </a></pre>"
      "<p><a href=\"http://h/4\"><img src=\"http://h/i.gif\" width=50 height=40></a>"
      "<img src=\"http://h/j.gif\" width=20 height=10>"
      "<a href=\"http://h/5\"><img src=\"brivna-internal-dir\"></a>");
  // Widths come from painted text: "a\tb" is 64 up to the tab stop plus 8 for b, giving 72. The
  // linked image is 50 by 40 plus a border of 4 each side, giving 58 by 48; the plain one is 20 by
  // 10, giving 28 by 18.
  paint();
  const bl::CLineList* first = text_piece("first");
  const bl::CLineList* second = text_piece("second");
  const bl::CLineList* tabbed = text_piece("a\tb");
  // Images in document order: the linked one, the plain one, then the built-in one.
  const bl::CLineList* linked = piece(bl::PieceKind::Image);
  const bl::CLineList* plain = piece(bl::PieceKind::Image, {}, 1);
  const bl::CLineList* built_in = piece(bl::PieceKind::Image, {}, 2);
  const bl::CLineList* blank = text_piece("  \t ");
  ASSERT_TRUE(first && second && tabbed && blank && linked && plain && built_in);

  // An expected row: the piece and its box from its top-left corner, with the width and height
  // given.
  auto entry = [](const bl::CLineList* n, int width, int height) {
    return std::make_tuple(n, n->x, n->y, n->x + width, n->y + height);
  };
  auto rows = [](const std::vector<bl::HitEntry>& table) {
    std::vector<std::tuple<const bl::CLineList*, int, int, int, int>> out;
    for (const bl::HitEntry& e : table)
      out.emplace_back(e.node, e.box.left, e.box.top, e.box.right, e.box.bottom);
    return out;
  };
  // Text: its painted width (trailing white space left out, the tab
  // expanded) by the font's 16-pixel height; a link of white space only is
  // not painted and so not entered; images: the picture and twice the border.
  EXPECT_EQ(rows(hits.anchors),
            (std::vector{entry(first, 40, 16), entry(second, 48, 16), entry(tabbed, 72, 16),
                         entry(linked, 58, 48), entry(built_in, 34, 34)}));
  // The plain image is entered only among images because it has no link, and the built-in picture
  // only among anchors.
  EXPECT_EQ(rows(hits.images), (std::vector{entry(linked, 58, 48), entry(plain, 28, 18)}))
      << "built-in pictures are no image to hit";

  // The tables are emptied by every paint: scrolled away, nothing is left.
  canvas.set_clip({0, 0, 800, 600});
  // A scroll far past the page puts every line outside the clip, so nothing is entered and the
  // tables stay empty.
  paint({0, 100000});
  EXPECT_TRUE(hits.anchors.empty());
  EXPECT_TRUE(hits.images.empty());
}

// Boxes are inclusive on all four edges, and entries are tried in table order.
TEST_F(Painting, HitTestIncludesTheEdgesAndTheFirstEntryWins) {
  bl::CLineList a, b;
  // a covers 10..50 by 20..40 and b covers 40..90 by 30..60; they overlap on 40..50 by 30..40.
  const std::vector<bl::HitEntry> table{{{10, 20, 50, 40}, &a}, {{40, 30, 90, 60}, &b}};
  struct Case {
    int x, y;
    const bl::CLineList* hit;
  } cases[] = {
      {10, 20, &a}, {50, 40, &a}, {10, 40, &a}, {50, 20, &a},  // a's corners
      {9, 20, nullptr}, {10, 19, nullptr},                     // just outside a
      {45, 35, &a},                                            // in both: a comes first
      {51, 35, &b}, {90, 60, &b}, {91, 60, nullptr}, {90, 61, nullptr},
      {0, 0, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bl::hit_test(table, c.x, c.y), c.hit) << c.x << "," << c.y;
  // An empty table finds nothing.
  EXPECT_EQ(bl::hit_test({}, 0, 0), nullptr);
}

TEST_F(Painting, HitTablesFindTheLinkUnderAPaintedPoint) {
  build("<p>before <a href=\"http://h/x\">target</a> after");
  paint({0, 0});
  const bl::CLineList* target = text_piece("target");
  ASSERT_TRUE(target);
  EXPECT_EQ(bl::hit_test(hits.anchors, target->x + 3, target->y + 3), target);
  // Nine pixels left of the link falls in the plain text before it, which is in no anchor box.
  EXPECT_EQ(bl::hit_test(hits.anchors, target->x - 9, target->y + 3), nullptr);
  // "target" is 48 by 16, so x + 47 lies inside and y + 16 is the bottom edge, which counts as
  // inside.
  EXPECT_EQ(bl::hit_test(hits.anchors, target->x + 47, target->y + 16)->element->href->address(),
            "http://h/x");
}

TEST_F(Painting, BulletsAreChosenByDepthAndPlacedByTheTextHeight) {
  // h is the text height rounded down to a multiple of 4, plus 2; the bullet
  // goes at (x - 3h/4 - 16, y + h/2 - 16).
  struct Case {
    // For 16-pixel text, h = 16 + 2 = 18, so 3h/4 = 13 and h/2 = 9, giving -29 and -7. For 13
    // pixels, rounding down to 12 gives h = 14: offsets -26 and -9.
    int font_height;
    int dx, dy;
  } cases[] = {{-16, -29, -7}, {-13, -26, -9}, {-15, -26, -9}, {-20, -32, -5}, {-12, -26, -9}};
  // Five nested lists, so the five markers have depths one to five.
  const std::string page =
      "<ul><li>one<ul><li>two<ul><li>three<ul><li>four<ul><li>five</ul></ul></ul></ul></ul>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font_height);
    build(page);
    for (std::size_t i = 0; i < 5; ++i) {
      const bl::CLineList* marker = piece(bl::PieceKind::Marker, {}, i);
      ASSERT_TRUE(marker);
      // Writes a font height for each marker's style. reload_fonts then picks it up, and the page
      // is laid out again with the new height before painting.
      bp::write_int(std::string(marker->style->style->name) + " Font", "Height", c.font_height);
    }
    sheet.reload_fonts();
    layout.layout(*doc, {600, 400}, env);
    paint({2, 1});
    std::vector<bt::CanvasCall> icons = canvas.of_kind(Kind::Icon);
    ASSERT_EQ(icons.size(), 5u);
    // The bullets cycle over three icons: depth 4 uses the first again, depth 5 the second.
    const bl::Icon expected[] = {bl::Icon::Bullet1, bl::Icon::Bullet2, bl::Icon::Bullet3,
                                 bl::Icon::Bullet1, bl::Icon::Bullet2};
    for (std::size_t i = 0; i < 5; ++i) {
      const bl::CLineList* marker = piece(bl::PieceKind::Marker, {}, i);
      EXPECT_EQ(marker->element->list_depth, static_cast<int>(i) + 1);
      EXPECT_EQ(icons[i].icon, expected[i]) << "depth " << i + 1;
      // The paint scroll of 2 and 1 comes off the marker's position before the offset is applied.
      EXPECT_EQ(icons[i].x, marker->x - 2 + c.dx);
      EXPECT_EQ(icons[i].y, marker->y - 1 + c.dy);
    }
  }
}

TEST_F(Painting, NumbersEndAQuarterOfTheTextHeightBeforeTheItem) {
  struct Case {
    const char* list;
    std::size_t item;  // 0-based
    const char* marker;
  } cases[] = {
      {"<ol><li>a<li>b</ol>", 1, "2."},
      {"<ol style=I><li>a<li>b<li>c<li>d</ol>", 3, "IV."},
      {"<ol style=a><li>a<li>b<li>c</ol>", 2, "c."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    build(std::string(PAGE_COLOURS) + c.list);
    paint({0, 0});
    const bl::CLineList* marker = piece(bl::PieceKind::Marker, {}, c.item);
    ASSERT_TRUE(marker);
    const bt::CanvasCall* drawn = canvas.text(c.marker);
    ASSERT_TRUE(drawn);
    // 16-pixel text: h = 18, so the number ends 4 pixels before the item.
    int width = 8 * static_cast<int>(std::string_view(c.marker).size());
    // For "IV." three glyphs make 24 pixels, so the text starts 28 pixels left of the item's x.
    EXPECT_EQ(drawn->x + width, marker->x - 4);
    EXPECT_EQ(drawn->y, marker->y);
    EXPECT_EQ(drawn->colour, PAGE_TEXT) << "numbers are in the text colour";
    EXPECT_EQ(drawn->font.underline, 0);
  }
}

TEST_F(Painting, ARuleIsASunkenLineOfTwoPens) {
  struct Case {
    const char* rule;
    int width, height;  // 0: as laid out
  } cases[] = {{"<hr>", 0, 1}, {"<hr size=4 width=50>", 50, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    build(std::string("<p>above") + c.rule + "below");
    const bl::CLineList* rule = piece(bl::PieceKind::Rule);
    ASSERT_TRUE(rule);
    if (c.width) {
      EXPECT_EQ(rule->width, c.width);
    }
    paint({3, 7});
    std::vector<bt::CanvasCall> lines = canvas.of_kind(Kind::Line);
    ASSERT_EQ(lines.size(), 4u);
    // Corners in canvas coordinates after the 3,7 scroll. The four strokes go round as one path:
    // left and bottom edges in the shadow colour, then right and top in white.
    const int l = rule->x - 3, t = rule->y - 7, r = l + rule->width, b = t + c.height;
    auto ends = [](const bt::CanvasCall& call) {
      return std::make_tuple(call.x, call.y, call.x2, call.y2, call.colour);
    };
    EXPECT_EQ(ends(lines[0]), std::make_tuple(l, t, l, b, bl::RULE_SHADOW));
    EXPECT_EQ(ends(lines[1]), std::make_tuple(l, b, r, b, bl::RULE_SHADOW));
    EXPECT_EQ(ends(lines[2]), std::make_tuple(r, b, r, t, bl::WHITE));
    EXPECT_EQ(ends(lines[3]), std::make_tuple(r, t, l, t, bl::WHITE));
  }
}

TEST_F(Painting, APlaceholderShowsItsIconAndItsAltText) {
  // The area is the picture's 200 by 60 inside a border of 4. With icons of
  // 26 by 26, the icon and "Logo" (32 by 16) are centred side by side.
  struct Case {
    const char* name;
    const char* img;
    bool failed;
    // A failed icon 180 wide leaves 180 + 32 > 200, so only the text is drawn, centred at (200 -
    // 32) / 2 = 84.
    bl::Size failed_icon;
    bool icon_drawn;
    bl::Icon icon;
    // Side by side, icon and text take 26 + 32 = 58, so they start at (200 - 58) / 2 = 71 and the
    // text at 71 + 26 = 97. Vertically they sit at (60 - 26) / 2 = 17 and (60 - 16) / 2 = 22.
    int icon_dx, icon_dy;  // from the area's top-left corner
    bool text_drawn;
    int text_dx, text_dy;
  } cases[] = {
      {"loading, with ALT", "width=200 height=60 alt=Logo", false, {26, 26}, true,
       bl::Icon::ImageLoading, 71, 17, true, 97, 22},
      {"failed, with ALT", "width=200 height=60 alt=Logo", true, {26, 26}, true,
       bl::Icon::ImageFailed, 71, 17, true, 97, 22},
      {"an icon too wide to go beside the text", "width=200 height=60 alt=Logo", true,
       {180, 20}, false, bl::Icon::ImageFailed, 0, 0, true, 84, 22},
      {"no ALT: the icon centred", "width=100 height=50", false, {26, 26}, true,
       bl::Icon::ImageLoading, 37, 12, false, 0, 0},
      {"no ALT and an icon larger than the area", "width=100 height=20", true, {26, 26}, false,
       bl::Icon::ImageFailed, 0, 0, false, 0, 0},
      {"unsized: the icon is the area", "alt=Logo", false, {26, 26}, true, bl::Icon::ImageLoading,
       0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(std::string(PAGE_COLOURS) + "<p><img src=\"http://h/p.gif\" " + c.img + ">");
    canvas.icon_sizes[bl::Icon::ImageFailed] = c.failed_icon;
    ASSERT_EQ(doc->images().size(), 1u);
    doc->images().front()->failed = c.failed;
    paint({1, 2});
    const bl::CLineList* image = piece(bl::PieceKind::Image);
    ASSERT_TRUE(image);
    // The area starts 4 pixels inside the piece, past the border, less the 1,2 scroll. Right and
    // bottom take 8 off the piece size for the border on both sides.
    const int left = image->x - 1 + 4, top = image->y - 2 + 4;
    const int right = left + image->width - 8, bottom = top + image->height - 8;

    // A raised frame just around the area.
    std::vector<bt::CanvasCall> lines = canvas.of_kind(Kind::Line);
    ASSERT_EQ(lines.size(), 4u);
    auto ends = [](const bt::CanvasCall& call) {
      return std::make_tuple(call.x, call.y, call.x2, call.y2, call.colour);
    };
    // The frame lies one pixel outside the area's top and left: white on top and left, black on
    // bottom and right.
    EXPECT_EQ(ends(lines[0]), std::make_tuple(left - 1, top - 1, right, top - 1, bl::WHITE));
    EXPECT_EQ(ends(lines[1]), std::make_tuple(left - 1, top - 1, left - 1, bottom, bl::WHITE));
    EXPECT_EQ(ends(lines[2]), std::make_tuple(left - 1, bottom, right, bottom, bl::BLACK));
    EXPECT_EQ(ends(lines[3]), std::make_tuple(right, top - 1, right, bottom, bl::BLACK));

    std::vector<bt::CanvasCall> icons = canvas.of_kind(Kind::Icon);
    ASSERT_EQ(icons.size(), c.icon_drawn ? 1u : 0u);
    if (c.icon_drawn) {
      EXPECT_EQ(icons[0].icon, c.icon);
      EXPECT_EQ(icons[0].x - left, c.icon_dx);
      EXPECT_EQ(icons[0].y - top, c.icon_dy);
    }
    const bt::CanvasCall* alt = canvas.text("Logo");
    ASSERT_EQ(alt != nullptr, c.text_drawn);
    if (alt) {
      EXPECT_EQ(alt->x - left, c.text_dx);
      EXPECT_EQ(alt->y - top, c.text_dy);
      EXPECT_EQ(alt->colour, PAGE_TEXT);
    }
    // An unsized image's box is only the icon. Its ALT text then becomes a text piece in braces
    // beside the placeholder rather than text drawn inside it.
    if (std::string_view(c.img) == "alt=Logo") {
      EXPECT_TRUE(canvas.text("{Logo}")) << "the ALT text laid out beside the placeholder";
    }
  }
}

TEST_F(Painting, ALinkedImageHasABorderInTheLinkColourWhenItHasABorder) {
  struct Case {
    const char* img;
    bool frame;
    bool in_image_table;
  } cases[] = {
      {"src=\"http://h/i.gif\" width=50 height=40 border=2", true, true},
      {"src=\"http://h/i.gif\" width=50 height=40", true, true},
      {"src=\"http://h/i.gif\" width=50 height=40 border=0", false, true},
      {"src=\"brivna-internal-dir\" width=50 height=40", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.img);
    build(std::string(PAGE_COLOURS) + "<p><a href=\"http://h/go\"><img " + c.img + "></a>");
    paint({4, 6});
    const bl::CLineList* image = piece(bl::PieceKind::Image);
    ASSERT_TRUE(image);
    // The border differs per case: 2 when given, the default when absent, and 0, which draws no
    // frame.
    const int border = image->image->border;
    std::vector<bt::CanvasCall> frames = canvas.of_kind(Kind::Frame);
    ASSERT_EQ(frames.size(), c.frame ? 1u : 0u);
    if (c.frame) {
      // The frame is inset 2 from the piece's corner and ends 2 short of its far edges, drawn with
      // a 3-pixel pen in the page's link colour.
      const int x = image->x - 4, y = image->y - 6;
      EXPECT_EQ(frames[0].box.left, x + 2);
      EXPECT_EQ(frames[0].box.top, y + 2);
      EXPECT_EQ(frames[0].box.right, x + 50 + 2 * border - 2);
      EXPECT_EQ(frames[0].box.bottom, y + 40 + 2 * border - 2);
      EXPECT_EQ(frames[0].pen_width, 3);
      EXPECT_EQ(frames[0].colour, PAGE_LINK);
    }
    ASSERT_EQ(hits.anchors.size(), 1u);
    EXPECT_EQ(hits.anchors[0].node, image);
    // The anchor box is always the picture plus the border on both sides, whether or not a frame
    // was drawn.
    EXPECT_EQ(hits.anchors[0].box.right - hits.anchors[0].box.left, 50 + 2 * border);
    EXPECT_EQ(hits.images.size(), c.in_image_table ? 1u : 0u);
  }
}

// A picture that has rows is drawn in the placeholder's area, without the
// placeholder; one without rows yet keeps the placeholder.
TEST_F(Painting, APictureWithRowsReplacesThePlaceholder) {
  build("<p><img src=\"http://h/p.gif\" width=40 height=30>");
  auto picture = std::make_shared<brivna::images::Picture>();
  picture->width = 40;
  picture->height = 30;
  picture->rgba.assign(40 * 30 * 4, 0);
  doc->images().front()->picture = picture;
  // rows_ready is still zero here, so the placeholder and its frame are painted.
  paint();
  EXPECT_TRUE(canvas.of_kind(Kind::Picture).empty()) << "no rows yet";
  EXPECT_FALSE(canvas.of_kind(Kind::Line).empty()) << "the placeholder's frame";
  picture->rows_ready = 12;
  paint();
  const auto pictures = canvas.of_kind(Kind::Picture);
  ASSERT_EQ(pictures.size(), 1u);
  const bl::CLineList* image = piece(bl::PieceKind::Image);
  ASSERT_TRUE(image);
  const int border = doc->images().front()->border;
  EXPECT_EQ(pictures[0].box.left, image->x + border);
  EXPECT_EQ(pictures[0].box.top, image->y + border);
  EXPECT_EQ(pictures[0].box.right - pictures[0].box.left, 40);
  EXPECT_EQ(pictures[0].box.bottom - pictures[0].box.top, 30);
  // The recording canvas stores in y the number of rows drawn.
  EXPECT_EQ(pictures[0].y, 12) << "the rows that came";
  EXPECT_TRUE(canvas.of_kind(Kind::Line).empty()) << "no placeholder over it";
}

TEST_F(Painting, FormControlsAreNotDrawnAndHiddenOnesTakeNoRoom) {
  build(
      "<form action=\"http://h/f\"><input name=a><input type=hidden name=h value=1>"
      "<input type=submit></form>");
  paint({3, 7});
  const bl::CLineList* text = piece(bl::PieceKind::Control);
  const bl::CLineList* submit = piece(bl::PieceKind::Control, {}, 1);
  ASSERT_TRUE(text && submit);
  EXPECT_EQ(text->control->type, bh::CONTROL_TEXT);
  EXPECT_EQ(submit->control->type, bh::CONTROL_SUBMIT);
  EXPECT_EQ(piece(bl::PieceKind::Control, {}, 2), nullptr) << "no piece for the hidden field";
  // The hidden field takes no room: the submit button follows the text field after only the
  // control gap.
  EXPECT_EQ(submit->x, text->x + text->width + bl::CONTROL_GAP);
  // Not even the background or a frame reaches the canvas.
  EXPECT_TRUE(canvas.calls.empty()) << "controls are windows of their own";
}

// A long page of paragraphs that wrap at 600 pixels.
std::string long_page(int paragraphs) {
  // Each paragraph is long enough to wrap at 600 pixels, so 300 of them give more than 300 lines.
  std::string page;
  for (int i = 0; i < paragraphs; ++i)
    page += "<p>Paragraph " + std::to_string(i) +
            " has enough words in it to fill more than one line of the view, <a "
            "href=\"http://h/" +
            std::to_string(i) + "\">a link</a> and more.";
  return page;
}

TEST_F(Painting, OnlyLinesMeetingTheClipArePainted) {
  build(long_page(300));
  const int total_lines = static_cast<int>(layout.lines().size());
  ASSERT_GT(total_lines, 300);
  const bl::Size scroll{0, 3000};
  // With a scroll of 3000, the clip band 200..400 covers document rows 3200..3400.
  canvas.set_clip({0, 200, 800, 400});
  paint(scroll);

  // What the clip meets, found by looking at every line.
  std::vector<std::tuple<int, int, std::string>> expected;
  for (const bl::Line& line : layout.lines()) {
    // A line meets the band when its bottom reaches 3200 and its top is at most 3400; touching
    // edges count.
    if (line.top + line.height < 3200 || line.top > 3400) continue;
    for (std::size_t k = 0; k < line.count; ++k) {
      const bl::CLineList& n = layout.nodes()[line.first + k];
      std::string_view text = n.text;
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      // Trailing spaces are not painted, so a piece of spaces only draws nothing and is left out.
      if (n.kind == bl::PieceKind::Text && !text.empty())
        expected.emplace_back(n.x, n.y - 3000, std::string(text));
    }
  }
  std::vector<std::tuple<int, int, std::string>> drawn;
  for (const bt::CanvasCall& call : canvas.texts()) drawn.emplace_back(call.x, call.y, call.text);
  EXPECT_GT(expected.size(), 5u);
  EXPECT_EQ(drawn, expected);
  for (const bl::HitEntry& e : hits.anchors) {
    // Hit boxes are in document coordinates. Every entered anchor lies within one 18-pixel line of
    // the band, since a line that meets the band is painted whole.
    EXPECT_GE(e.box.bottom, 3200 - 18);
    EXPECT_LE(e.box.top, 3400);
  }
}

// A repaint of part of the window (a menu closed over it) draws only that
// part, but the tables still hold every link and picture of the window: the
// pointer over a link elsewhere must still find it.
TEST_F(Painting, APartialRepaintKeepsTheHitsOfTheWholeWindow) {
  build("<p><a href=\"http://h/top\">top</a><p>plain<p>plain<p>plain<p>plain"
        "<p><a href=\"http://h/low\">low</a> <img src=\"http://h/i.gif\" width=30 height=20>");
  const bl::CLineList* top = text_piece("top");
  const bl::CLineList* low = text_piece("low");
  ASSERT_TRUE(top && low);
  ASSERT_GT(low->y, top->y + 40);
  canvas.set_clip({0, low->y - 2, 800, low->y + 30});
  canvas.calls.clear();
  const bl::Box window{0, 0, 800, 600};
  // The extra window box makes the tables cover every line the window shows, while drawing stays
  // within the clip.
  bl::paint_lines(canvas, *doc, layout, env, settings, {}, hits, &window);
  std::vector<std::string> drawn;
  for (const bt::CanvasCall& call : canvas.texts()) drawn.push_back(call.text);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "top"), 0) << "outside the clip, not drawn";
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "low"), 1);
  ASSERT_EQ(hits.anchors.size(), 2u);
  EXPECT_EQ(bl::hit_test(hits.anchors, top->x + 1, top->y + 1), top);
  EXPECT_EQ(bl::hit_test(hits.anchors, low->x + 1, low->y + 1), low);
  EXPECT_EQ(hits.images.size(), 1u);
  // Without the window, only what was painted.
  bl::paint_lines(canvas, *doc, layout, env, settings, {}, hits);
  EXPECT_EQ(bl::hit_test(hits.anchors, top->x + 1, top->y + 1), nullptr);
}

TEST_F(Painting, LinesMeetingABandIncludeLinesThatTouchIt) {
  std::string pre = "<pre>";
  for (int i = 0; i < 40; ++i) pre += "line " + std::to_string(i) + "\n";
  build(pre + "</pre>");
  const std::vector<bl::Line>& lines = layout.lines();
  ASSERT_EQ(lines.size(), 40u);
  // Preformatted lines follow each other without gaps.
  for (std::size_t i = 1; i < lines.size(); ++i)
    ASSERT_EQ(lines[i].top, lines[i - 1].top + lines[i - 1].height);
  auto top = [&](std::size_t i) { return lines[i].top; };
  auto bottom = [&](std::size_t i) { return lines[i].top + lines[i].height; };
  struct Case {
    const char* name;
    int top, bottom;
    std::size_t first, end;
  } cases[] = {
      {"inside one line", top(5) + 1, bottom(5) - 1, 5, 6},
      {"a band starting at a line's bottom meets that line", bottom(5), bottom(5) + 1, 5, 7},
      {"a band ending at a line's top meets that line", top(9) - 5, top(9), 8, 10},
      // Line 6's bottom edge is line 7's top row: a band from there touches both.
      {"the rows of one line", top(7), top(7) + lines[7].height - 1, 6, 8},
      {"above every line", -100, top(0) - 1, 0, 0},
      {"touching the first line from above", -100, top(0), 0, 1},
      {"below every line", bottom(39) + 1, bottom(39) + 500, 40, 40},
      {"the whole page", -1000, 100000, 0, 40},
      {"from the last line's bottom on", bottom(39), bottom(39) + 100, 39, 40},
  };
  for (const Case& c : cases) {
    bl::LineRange range = bl::lines_meeting(layout, c.top, c.bottom);
    EXPECT_EQ(range.first, c.first) << c.name;
    EXPECT_EQ(range.end, c.end) << c.name;
  }
  // An empty layout gives the empty range 0..0.
  bl::LineLayout empty;
  bl::LineRange none = bl::lines_meeting(empty, 0, 1000);
  EXPECT_EQ(none.first, 0u);
  EXPECT_EQ(none.end, 0u);
}

TEST_F(Painting, TheSameScreenAtTheTopAndTheBottomOfALongPageIsTheSameWork) {
  std::string pre = "<pre>";
  for (int i = 0; i < 5000; ++i)
    pre += "The same line\tof text, <a href=\"http://h/\">linked</a>\n";
  build(pre + "</pre>");
  ASSERT_EQ(layout.lines().size(), 5000u);
  // Each screen starts one pixel into a line: a screen starting exactly at a
  // line's top would also touch the bottom edge of the line above, which the
  // first line of the page has not.
  auto screen = [&](std::size_t first_line) {
    // Reset per screen so each count covers that screen's own measuring only.
    measurer.widths = 0;
    paint({0, layout.lines()[first_line].top + 1});
    std::vector<std::tuple<Kind, int, int, std::string>> calls;
    for (const bt::CanvasCall& call : canvas.calls)
      calls.emplace_back(call.kind, call.x, call.y, call.text);
    return std::make_tuple(calls, measurer.widths, hits.anchors.size());
  };
  auto top = screen(0);
  auto bottom = screen(5000 - 40);
  EXPECT_FALSE(std::get<0>(top).empty());
  // Identical calls in canvas coordinates, equal measuring and equal anchor counts show that the
  // work depends on the screen, not on how far down the page it is.
  EXPECT_EQ(std::get<0>(top), std::get<0>(bottom));
  EXPECT_EQ(std::get<1>(top), std::get<1>(bottom));
  EXPECT_EQ(std::get<2>(top), std::get<2>(bottom));
  // A screen of 400 rows holds about 22 lines of one link each, so fewer than 40 anchors means
  // only lines in view were entered.
  EXPECT_LT(std::get<2>(top), 40u) << "one screen, not the page";
}

TEST_F(Painting, TheBackgroundIsTheDocumentsBrushOrThePageColour) {
  constexpr bp::Colour GREY = 0xC0C0C0;
  struct Case {
    const char* name;
    const char* page;  // nullptr: no document
    bp::Colour page_colour;  // the view's
    bp::Colour colour;
  } cases[] = {
      {"BGCOLOR", "<body bgcolor=#102030>x", GREY, bp::make_colour(0x10, 0x20, 0x30)},
      {"BODY colours without BGCOLOR: the view's white", "<body text=#ffffff>x", bl::WHITE,
       bl::WHITE},
      {"BODY colours without BGCOLOR: the view's grey", "<body text=#ffffff>x", GREY, GREY},
      {"a background picture not received: the brush", "<body background=b.gif bgcolor=#0000ff>",
       bl::WHITE, BLUE},
      {"no BODY colours", "<p>x", GREY, GREY},
      {"no document", nullptr, bl::WHITE, bl::WHITE},
      {"no document, grey", nullptr, GREY, GREY},
  };
  const bl::Box box{5, 6, 70, 80};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null document goes to the painter, which then fills with the view's colour.
    std::unique_ptr<bh::CWinbrivnaDoc> page = c.page ? bt::build(c.page) : nullptr;
    canvas.calls.clear();
    // The last argument is the view's colour, used when the page sets no BGCOLOR or there is no
    // page.
    bl::paint_background(canvas, page.get(), box, {}, c.page_colour);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].kind, Kind::Fill);
    EXPECT_EQ(canvas.calls[0].colour, c.colour);
    EXPECT_EQ(std::make_tuple(canvas.calls[0].box.left, canvas.calls[0].box.top,
                              canvas.calls[0].box.right, canvas.calls[0].box.bottom),
              std::make_tuple(5, 6, 70, 80));
  }
}

}  // namespace

namespace {

// A background picture of the given size whose first rows have come.
std::shared_ptr<brivna::images::Picture> background_picture(int width, int height, int rows,
                                                            bool transparent) {
  auto picture = std::make_shared<brivna::images::Picture>();
  picture->width = width;
  picture->height = height;
  // Every byte is 0xff, so no pixel is see-through by itself; the transparency flag alone decides
  // whether the brush goes under.
  picture->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0xff);
  picture->rows_ready = rows;
  picture->has_transparency = transparent;
  return picture;
}

// The picture's copies, the document origin fixing the grid: they cover the
// box edge to edge, the first one holding the box's top-left corner at the
// document point the scroll position puts there. The brush goes under a
// picture that lets the page through; one without rows yet leaves the brush
// alone.
TEST_F(Painting, TheBackgroundPictureIsTiledFromTheDocumentOrigin) {
  struct Case {
    const char* name;
    int rows;  // of 8
    bool transparent;
    bl::Size scroll;
    bool brush_under;
  } cases[] = {
      {"whole and opaque, at the top", 8, false, {0, 0}, false},
      {"whole and opaque, scrolled", 8, false, {3, 106}, false},
      {"scrolled a whole number of tiles", 8, false, {20, 16}, false},
      {"rows still to come", 5, false, {3, 106}, true},
      {"with transparent pixels", 8, true, {0, 37}, true},
  };
  // A 10 by 8 tile over a box of 65 by 74.
  constexpr int W = 10, H = 8;
  const bl::Box box{5, 6, 70, 80};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<bh::CWinbrivnaDoc> page = bt::build("<body background=b.gif bgcolor=#0000ff>x");
    ASSERT_NE(page->background_image(), nullptr);
    page->background_image()->picture = background_picture(W, H, c.rows, c.transparent);
    canvas.calls.clear();
    bl::paint_background(canvas, page.get(), box, c.scroll);
    std::vector<bt::CanvasCall> fills = canvas.of_kind(Kind::Fill);
    // A brush fill appears only when the picture lets the page through: rows still to come, or
    // transparent pixels.
    ASSERT_EQ(fills.size(), c.brush_under ? 1u : 0u);
    if (c.brush_under) {
      EXPECT_EQ(canvas.calls.front().kind, Kind::Fill) << "the brush first, the picture over it";
      EXPECT_EQ(fills[0].colour, BLUE);
    }
    std::vector<bt::CanvasCall> tiles = canvas.of_kind(Kind::Picture);
    ASSERT_FALSE(tiles.empty());
    int left = tiles[0].box.left, top = tiles[0].box.top;
    for (const bt::CanvasCall& tile : tiles) {
      EXPECT_EQ(tile.box.right - tile.box.left, W);
      EXPECT_EQ(tile.box.bottom - tile.box.top, H);
      // Every copy sits on the grid of the document origin.
      EXPECT_EQ(((tile.box.left + c.scroll.width) % W + W) % W, 0) << tile.box.left;
      EXPECT_EQ(((tile.box.top + c.scroll.height) % H + H) % H, 0) << tile.box.top;
      left = std::min(left, tile.box.left);
      top = std::min(top, tile.box.top);
    }
    // The first copy holds the box's corner; the copies reach its far edges.
    EXPECT_LE(left, box.left);
    EXPECT_GT(left + W, box.left);
    EXPECT_LE(top, box.top);
    EXPECT_GT(top + H, box.top);
    // Rounded-up counts from the first copy to the far edges. For scroll 3,106 the grid starts at
    // canvas x = -3 and y = 6: (70 + 3 + 9) / 10 = 8 columns and (74 + 7) / 8 = 10 rows, giving 80
    // copies.
    const int columns = (box.right - left + W - 1) / W, rows = (box.bottom - top + H - 1) / H;
    EXPECT_EQ(tiles.size(), static_cast<std::size_t>(columns * rows)) << "each copy once";
    // Like a picture call, each tile's y holds the rows drawn.
    EXPECT_EQ(tiles[0].y, c.rows) << "the rows that came";
  }
}

// Until its first rows come, the page shows its brush; without a document
// the view is grey whatever it was showing.
TEST_F(Painting, ABackgroundPictureWithoutRowsLeavesTheBrush) {
  std::unique_ptr<bh::CWinbrivnaDoc> page = bt::build("<body background=b.gif bgcolor=#0000ff>x");
  page->background_image()->picture = background_picture(10, 8, 0, false);
  canvas.calls.clear();
  // With no rows, the scroll makes no difference: a single fill in the page's BGCOLOR and no
  // tiles.
  bl::paint_background(canvas, page.get(), {0, 0, 50, 50}, {7, 7});
  ASSERT_EQ(canvas.calls.size(), 1u);
  EXPECT_EQ(canvas.calls[0].kind, Kind::Fill);
  EXPECT_EQ(canvas.calls[0].colour, BLUE);
}

}  // namespace
