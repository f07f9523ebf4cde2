// Line layout with the fixed-pitch measurer: every glyph of the default font
// is 8 pixels wide, a line of text is 18 pixels high (16 + 2 leading), "A"
// is 12 high, margins are 20.
#include "layout/line_layout.h"

#include <gtest/gtest.h>

#include "html/model/image_record.h"
#include "html/model/winbrivna_doc.h"
#include "images/image_decoder.h"
#include "platform/settings_store.h"
#include "test_support.h"

namespace bl = brivna::layout;
namespace bh = brivna::html;
namespace bp = brivna::platform;

namespace {

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
    env.post_load_images = [this](bh::CWinbrivnaDoc&, const std::vector<bh::ImageRecord*>& images) {
      posted.push_back(images.size());
    };
    doc.begin(bh::find_style("Normal"));
  }

  void lay_out(int width, int height = 400) { layout.layout(doc, {width, height}, env); }
  // The text of every line, pieces joined with "|".
  std::vector<std::string> line_texts() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < layout.lines().size(); ++i) {
      std::string line;
      const bl::CLineList* n = layout.line_nodes(i);
      for (std::size_t k = 0; k < layout.lines()[i].count; ++k) {
        if (k) line += "|";
        line += n[k].kind == bl::PieceKind::Text ? std::string(n[k].text) : "#";
      }
      out.push_back(line);
    }
    return out;
  }
  const bl::CLineList& node(std::size_t line, std::size_t k = 0) { return layout.line_nodes(line)[k]; }
  bh::ImageRecord* image(int width, int height, bh::ImageAlignment alignment,
                        const char* alt = nullptr) {
    bh::ImageRequest request;
    request.source = "http://h/i.gif";
    request.width = width;
    request.height = height;
    request.alignment = alignment;
    if (alt) request.alt = alt;
    return doc.add_image(request);
  }

  brivna::test::TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
  bl::LayoutEnvironment env;
  bh::CWinbrivnaDoc doc{nullptr, "file:///t.html"};
  bl::LineLayout layout;
  std::vector<std::size_t> posted;
};

TEST_F(Layout, WordsFillTheAvailableWidthAndAnOverlongWordOverflows) {
  doc.append_text("aaaa bbbb cccc dddd eeee ");
  doc.append_text(std::string(30, 'w') + " next");
  lay_out(200);  // text may reach 180: four 40-pixel words from x = 20
  EXPECT_EQ(line_texts(), (std::vector<std::string>{"aaaa bbbb cccc dddd ", "eeee ",
                                                    std::string(30, 'w') + " ", "next"}));
  EXPECT_EQ(node(0).x, 20);
  EXPECT_EQ(node(1).x, 20);
  EXPECT_EQ(node(2).x, 20);
  EXPECT_EQ(node(2).width, 31 * 8) << "placed although it is wider than the view";
  EXPECT_EQ(layout.lines()[1].top, 18);
  EXPECT_EQ(layout.lines()[3].top, 54);
}

TEST_F(Layout, TextStartingWithASpaceInAViewNarrowerThanAnyWord) {
  // Every word overflows: each one goes on a line of its own, the leading
  // space of the last element too (it is a word of its own at a line start).
  doc.append_text("a");
  doc.set_font_flag(bh::FONT_BOLD, true);
  doc.append_text("b");
  doc.set_font_flag(bh::FONT_BOLD, false);
  doc.append_text(" and ");
  lay_out(30);  // text may reach 10; every line starts at 20
  EXPECT_EQ(line_texts(), (std::vector<std::string>{"a", "b", " ", "and "}));
}

TEST_F(Layout, AlignmentCodesShiftTheLine) {
  struct Case {
    bh::Alignment alignment;
    int x;
  } cases[] = {{bh::Alignment::Left, 20}, {bh::Alignment::Right, 156}, {bh::Alignment::Center, 88},
               {bh::Alignment::Default, 20}};
  for (const auto& c : cases) {
    bh::CWinbrivnaDoc page(nullptr, "file:///a.html");
    page.begin(bh::find_style("Normal"));
    page.paragraph_break(c.alignment);
    page.append_text("abc");
    layout.layout(page, {200, 400}, env);
    ASSERT_EQ(layout.lines().size(), 1u);
    const bl::CLineList& n = *layout.line_nodes(0);
    EXPECT_EQ(n.x, c.x) << bh::alignment_name(c.alignment);
    // A centred line shares the room between the margins equally, so it
    // sits in the middle of the view; a right-aligned line ends at the
    // right margin.
    if (c.alignment == bh::Alignment::Center) {
      EXPECT_EQ(n.x - 20, 200 - 20 - (n.x + n.width));
      EXPECT_EQ(n.x + n.width / 2, 200 / 2);
    }
    if (c.alignment == bh::Alignment::Right) {
      EXPECT_EQ(n.x + n.width, 200 - 20);
    }
  }
}

TEST_F(Layout, NestedListsIndentByTheirDepth) {
  doc.begin_list(bh::ListKind::Bullet, 1);
  doc.list_item(bh::ItemKind::Item);
  doc.append_text("outer");
  doc.begin_list(bh::ListKind::UpperRoman, 1);
  doc.list_item(bh::ItemKind::Item);
  doc.append_text("inner");
  doc.end_list(bh::ListKind::Bullet);
  doc.end_list(bh::ListKind::None);
  doc.append_text("after");
  lay_out(400);
  ASSERT_EQ(line_texts(), (std::vector<std::string>{"#|outer", "#|inner", "after"}));
  EXPECT_EQ(node(0, 0).list_marker, -1);  // a bullet
  EXPECT_EQ(node(0, 1).x, 40);            // depth 1: two steps
  EXPECT_EQ(node(1, 0).list_marker, 1);
  EXPECT_EQ(node(1, 1).x, 60);            // depth 2: three steps
  EXPECT_EQ(node(2, 0).x, 20);
  EXPECT_EQ(layout.lines()[2].top - layout.lines()[1].top, 18 + bl::PARAGRAPH_GAP)
      << "leaving the outermost list is a paragraph break";
}

TEST_F(Layout, PreformattedTextKeepsSpacesAndExpandsTabs) {
  doc.set_style(bh::find_style("Preformatted"), bh::Alignment::Default);
  doc.append_text("a\tb  c\nxy\t\tz");
  lay_out(100);  // never wrapped, even when wider than the view
  ASSERT_EQ(line_texts(), (std::vector<std::string>{"a\tb  c", "xy\t\tz"}));
  // Tab stops every 64 pixels from the start of the piece.
  EXPECT_EQ(node(0).width, 64 + 4 * 8);
  EXPECT_EQ(node(1).width, 128 + 8);
}

TEST_F(Layout, ImagesAlignVerticallyOnTheTextLine) {
  struct Case {
    bh::ImageAlignment alignment;
    int line_height, image_y, text_y;
  } cases[] = {
      // A 40-pixel image makes a 48-pixel box on an 18-pixel text line.
      {bh::ImageAlignment::Top, 48, 0, 0},       // taller below the text
      {bh::ImageAlignment::Middle, 48, 0, 15},   // centred on the text
      {bh::ImageAlignment::Bottom, 48, 0, 30},   // taller above the text
  };
  for (const auto& c : cases) {
    bh::CWinbrivnaDoc page(nullptr, "file:///a.html");
    page.begin(bh::find_style("Normal"));
    page.append_text("x ");
    bh::ImageRequest request;
    request.source = "http://h/i.gif";
    request.width = 40;
    request.height = 40;
    request.alignment = c.alignment;
    page.add_image(request);
    layout.layout(page, {400, 400}, env);
    ASSERT_EQ(layout.lines().size(), 1u) << bh::image_alignment_name(c.alignment);
    EXPECT_EQ(layout.lines()[0].height, c.line_height) << bh::image_alignment_name(c.alignment);
    const bl::CLineList* n = layout.line_nodes(0);
    EXPECT_EQ(n[1].y, c.image_y) << bh::image_alignment_name(c.alignment);
    EXPECT_EQ(n[0].y, c.text_y) << bh::image_alignment_name(c.alignment);
    EXPECT_EQ(n[1].width, 48);
  }
}

TEST_F(Layout, AnUnloadedImageWithoutSizeShowsThePlaceholderAndItsAltText) {
  image(0, 0, bh::ImageAlignment::Bottom, "A picture");
  image(1 << 30, 1 << 30, bh::ImageAlignment::Bottom);  // absurd sizes are clamped
  lay_out(400);
  ASSERT_GE(layout.lines().size(), 1u);
  const bl::CLineList* n = layout.line_nodes(0);
  EXPECT_EQ(n[0].kind, bl::PieceKind::Image);
  EXPECT_EQ(n[0].width, env.fast_bitmap.width + bl::IMAGE_FRAME);
  EXPECT_EQ(n[1].kind, bl::PieceKind::Text);
  EXPECT_EQ(n[1].text, "{A picture}");
  const bl::CLineList& big = layout.nodes().back();
  EXPECT_EQ(big.width, bl::MAX_OBJECT_SIZE + bl::IMAGE_FRAME);
  EXPECT_LT(layout.document_size().height, bl::MAX_COORDINATE);
  EXPECT_EQ(posted, std::vector<std::size_t>{2}) << "both images wait to be loaded";
}

// The ALT text stands in for a picture only while none is shown: waiting,
// failed, or with pictures not loaded at all. Once a picture of known size
// has come, it is drawn alone.
TEST_F(Layout, AltTextShowsOnlyWhileNoPictureIs) {
  auto arrived = [](int rows) {
    auto picture = std::make_shared<brivna::images::Picture>();
    picture->width = 30;
    picture->height = 20;
    picture->rgba.assign(30 * 20 * 4, 0);
    picture->rows_ready = rows;
    return std::shared_ptr<const brivna::images::Picture>(picture);
  };
  struct Case {
    const char* what;
    bool loaded, failed;
    std::shared_ptr<const brivna::images::Picture> picture;
    std::vector<std::string> lines;
  } cases[] = {
      {"waiting, or pictures off", false, false, nullptr, {"#|{png picture}|after"}},
      {"the fetch failed", false, true, nullptr, {"#|{png picture}|after"}},
      {"loaded", true, false, arrived(20), {"#|after"}},
      {"arriving, its size known", false, false, arrived(5), {"#|after"}},
      {"cut short, part of it shown", false, true, arrived(5), {"#|after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bh::CWinbrivnaDoc page(nullptr, "file:///a.html");
    page.begin(bh::find_style("Normal"));
    bh::ImageRequest request;
    request.source = "http://h/i.png";
    request.alt = "png picture";
    bh::ImageRecord* record = page.add_image(request);
    record->loaded = c.loaded;
    record->failed = c.failed;
    record->picture = c.picture;
    page.append_text(" after");
    layout.layout(page, {400, 400}, env);
    EXPECT_EQ(line_texts(), c.lines);
    if (c.picture) {
      EXPECT_EQ(layout.line_nodes(0)[0].width, 30 + bl::IMAGE_FRAME);
    }
  }
  // With WIDTH and HEIGHT, the box no longer grows for ALT text once the
  // picture is there: the picture fills the size the page gave.
  bh::CWinbrivnaDoc page(nullptr, "file:///a.html");
  page.begin(bh::find_style("Normal"));
  bh::ImageRequest request;
  request.source = "http://h/i.png";
  request.alt = "png picture";
  request.width = 10;
  request.height = 10;
  bh::ImageRecord* record = page.add_image(request);
  layout.layout(page, {400, 400}, env);
  EXPECT_GT(node(0).width, 10 + bl::IMAGE_FRAME) << "room for the ALT text while waiting";
  record->loaded = true;
  record->picture = arrived(20);
  layout.layout(page, {400, 400}, env);
  EXPECT_EQ(node(0).width, 10 + bl::IMAGE_FRAME);
  EXPECT_EQ(node(0).height, 10 + bl::IMAGE_FRAME);
}

TEST_F(Layout, AnImageWithASizeGrowsToHoldItsAltText) {
  // With the placeholder icon (26 x 26) beside it and 4 pixels to spare. The
  // ALT text is measured in its own font: 8 pixels a glyph, 9 in bold, 16
  // high; 21 a glyph (headings are bold) and 40 high in the Heading1 font
  // set below.
  bp::write_int("Heading1 Font", "Height", -40);
  sheet.load();
  struct Case {
    const char* name;
    int width, height;
    const char* alt;
    std::uint16_t flags;
    const char* style;
    int box_width, box_height;
  } cases[] = {
      {"too small both ways", 10, 10, "Alt text", 0, "Normal", 26 + 64 + 4, 26 + 4},
      {"bold text is wider", 10, 10, "Alt text", bh::FONT_BOLD, "Normal", 26 + 72 + 4, 30},
      {"a tall font", 10, 10, "Alt text", 0, "Heading1", 26 + 168 + 4, 40 + 4},
      {"only WIDTH given", 50, 0, "Alt text", 0, "Normal", 94, 30},
      {"only too short", 300, 10, "Alt text", 0, "Normal", 300, 30},
      {"only too narrow", 10, 50, "Alt text", 0, "Normal", 94, 50},
      {"large enough", 200, 60, "Alt text", 0, "Normal", 200, 60},
      {"no ALT text", 10, 10, nullptr, 0, "Normal", 10, 10},
  };
  for (const auto& c : cases) {
    bh::CWinbrivnaDoc page(nullptr, "file:///a.html");
    page.begin(bh::find_style("Normal"));
    page.set_style(bh::find_style(c.style), bh::Alignment::Default);
    if (c.flags) page.set_font_flag(c.flags, true);
    bh::ImageRequest request;
    request.source = "http://h/i.gif";
    request.width = c.width;
    request.height = c.height;
    if (c.alt) request.alt = c.alt;
    page.add_image(request);
    layout.layout(page, {400, 400}, env);
    ASSERT_EQ(layout.lines().size(), 1u) << c.name;
    ASSERT_EQ(layout.lines()[0].count, 1u) << c.name << ": a sized image shows no ALT text beside it";
    EXPECT_EQ(node(0).width, c.box_width + bl::IMAGE_FRAME) << c.name;
    EXPECT_EQ(node(0).height, c.box_height + bl::IMAGE_FRAME) << c.name;
    EXPECT_EQ(page.images()[0]->width, c.width) << c.name << ": the page's size is kept";
  }
}

TEST_F(Layout, RulesTakeTheirSizeAndWidthBetweenTheMargins) {
  doc.append_text("above");
  doc.rule(bh::RuleInfo{50, 3, true}, bh::Alignment::Default);
  doc.rule(bh::RuleInfo{80, 1, false}, bh::Alignment::Left);
  doc.rule(bh::RuleInfo{100, 1, true}, bh::Alignment::Default);
  doc.rule(bh::RuleInfo{}, bh::Alignment::Right);  // 96 percent
  doc.append_text("below");
  lay_out(200);  // 160 pixels between the margins
  ASSERT_EQ(line_texts(), (std::vector<std::string>{"above", "#", "#", "#", "#", "below"}));
  EXPECT_EQ(node(1).width, 80);  // half of 160
  EXPECT_EQ(node(1).height, 3);
  EXPECT_EQ(node(1).x, 20 + (160 - 80) / 2) << "a rule with the default alignment is centred";
  EXPECT_EQ(node(2).width, 80);
  EXPECT_EQ(node(2).x, 20);
  EXPECT_EQ(node(3).x, 20);
  EXPECT_EQ(node(3).bounds.right, 180) << "a full-width rule fills the room between the margins";
  EXPECT_EQ(node(4).width, 160 * 96 / 100);
  EXPECT_EQ(node(4).bounds.right, 180) << "a right-aligned rule ends at the right margin";
  EXPECT_EQ(layout.document_size().width, 200) << "no rule reaches past the view";
  for (int width : {100, 137, 499}) {
    lay_out(width);
    for (std::size_t line : {1, 3, 4}) {  // the percentages
      EXPECT_GE(node(line).bounds.left, 20) << width << " rule " << line;
      EXPECT_LE(node(line).bounds.right, width - 20) << width << " rule " << line;
    }
    EXPECT_EQ(layout.document_size().width, width);
  }
}

TEST_F(Layout, AShortDocumentDisablesTheScrollBars) {
  doc.append_text("short");
  lay_out(300, 200);
  EXPECT_FALSE(layout.scroll_bars_enabled());
  EXPECT_EQ(layout.document_size(), (bl::Size{300, 200}));
  for (int i = 0; i < 40; ++i) {
    doc.paragraph_break(bh::Alignment::Default);
    doc.append_text("line");
  }
  lay_out(300, 200);
  EXPECT_TRUE(layout.scroll_bars_enabled());
  int last_top = layout.lines().back().top;
  EXPECT_EQ(layout.document_size().height, last_top + 18 + 18 * 5 / 2);
}

TEST_F(Layout, LayoutRunsWhenTheSizeChangesOrIsAskedFor) {
  doc.append_text("text");
  EXPECT_TRUE(layout.layout_if_needed(doc, {300, 200}, env));
  EXPECT_FALSE(layout.layout_if_needed(doc, {300, 200}, env));
  EXPECT_TRUE(layout.layout_if_needed(doc, {301, 200}, env)) << "one pixel is a new size";
  // Asked for at the same size (the document changed): laid out from the
  // top, and then the layout of that size.
  doc.append_text(" more");
  layout.layout(doc, {301, 200}, env);
  EXPECT_EQ(line_texts(), std::vector<std::string>{"text more"});
  EXPECT_FALSE(layout.layout_if_needed(doc, {301, 200}, env));
}

TEST_F(Layout, PendingImagesArePostedOnlyWhenTheViewIsNotLoadingAlready) {
  image(10, 10, bh::ImageAlignment::Bottom);
  env.image_loading = true;
  lay_out(300);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(layout.pending_images().size(), 1u);
  env.image_loading = false;
  lay_out(300);
  EXPECT_EQ(posted, std::vector<std::size_t>{1});
}

TEST_F(Layout, OnlyImagesStillWaitingArePendingAndAFailedOneTakesTheBrokenIconsSize) {
  env.error_bitmap = {40, 30};
  bh::ImageRecord* loaded = image(10, 10, bh::ImageAlignment::Bottom);
  bh::ImageRecord* failed = image(0, 0, bh::ImageAlignment::Bottom);
  bh::ImageRecord* stopped = image(0, 0, bh::ImageAlignment::Bottom);
  loaded->loaded = true;
  failed->failed = true;
  lay_out(400);
  EXPECT_EQ(layout.pending_images(), std::vector<bh::ImageRecord*>{stopped})
      << "an image Stop interrupted waits for the next pass";
  const bl::CLineList* n = layout.line_nodes(0);
  EXPECT_EQ(n[1].width, 40 + bl::IMAGE_FRAME);
  EXPECT_EQ(n[1].height, 30 + bl::IMAGE_FRAME);
  EXPECT_EQ(n[2].width, env.fast_bitmap.width + bl::IMAGE_FRAME);
}

TEST_F(Layout, TheBackgroundPictureIsPostedOnlyWhenTheUserWantsImages) {
  bh::ImageRequest background;
  background.source = "http://h/bg.gif";
  doc.set_background_image(background);
  doc.append_text("text");
  int asked = 0;
  env.post_load_background = [&](bh::CWinbrivnaDoc&, bh::ImageRecord& image) {
    ++asked;
    EXPECT_EQ(image.source, "http://h/bg.gif");
  };
  env.inline_images = false;
  lay_out(300);
  EXPECT_EQ(asked, 0);
  env.inline_images = true;
  lay_out(300);
  EXPECT_EQ(asked, 1) << "posted, never loaded inside the pass";
}

}  // namespace

// A fragment's place is the top of the line its element starts on; a
// target holding nothing goes to what follows it, and one with nothing
// after it has no place.
TEST_F(Layout, AFragmentTargetIsTheTopOfTheLineItsElementShowsOn) {
  doc.append_text("one");
  doc.paragraph_break(bh::Alignment::Default);
  doc.mark_target("second");
  doc.append_text("two");
  doc.mark_target("end");
  lay_out(300);
  ASSERT_EQ(layout.lines().size(), 2u);
  EXPECT_EQ(bl::top_of_element(layout, doc.fragment_target("second")), layout.lines()[1].top);
  EXPECT_GT(layout.lines()[1].top, layout.lines()[0].top);
  EXPECT_EQ(bl::top_of_element(layout, doc.fragment_target("end")), std::nullopt);
  EXPECT_EQ(bl::top_of_element(layout, nullptr), std::nullopt);
  const bh::CDocElement* first = doc.first_element();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(bl::top_of_element(layout, first), layout.lines()[0].top);
}
