/*
 * Tests the style sheet: the default look of each style when no settings exist, settings keys
 * overriding those defaults, fonts made at a layout scale with the last few scales cached, a
 * 50-entry least-recently-used font cache keyed by style and flags, reloading, and the shared
 * sheet that the first HTML builder loads. Each test gets a temporary settings file through the
 * fixture, so any file a test writes must exist before load or reload_fonts reads it. The
 * fixed-pitch measurer counts the fonts it creates, and that count is how each test tells a cache
 * hit from a miss.
 */
#include "layout/style_sheet.h"

#include <gtest/gtest.h>

#include "html/builder/html_builder.h"
#include "html/hooks.h"
#include "layout/line_layout.h"
#include "platform/settings_store.h"
#include "test_support.h"

namespace bh = brivna::html;
namespace bl = brivna::layout;
namespace bp = brivna::platform;

namespace {

class StyleSheetTest : public ::testing::Test {
 protected:
  // Frees the sheet after every test, also after a failed ASSERT, since gtest still runs TearDown
  // then.
  void TearDown() override { sheet.free(); }
  brivna::test::TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
};

// Without settings: proportional text at the desktop's default size (height
// 0), headings bold in steps from twice that size, Address italic, the
// preformatted styles monospaced; twenty-pixel margins.
TEST_F(StyleSheetTest, WithoutSettingsEveryStyleHasTheLookOfItsKind) {
  sheet.load();
  struct Case {
    const char* name;
    const char* face;
    double smallest_scale, largest_scale;
    int weight, italic;
  } cases[] = {
      {"Normal", "sans-serif", 1.0, 1.0, 400, 0},
      {"Heading1", "sans-serif", 1.6, 2.5, 700, 0},
      {"Heading2", "sans-serif", 1.3, 1.6, 700, 0},
      {"Heading3", "sans-serif", 1.1, 1.3, 700, 0},
      {"Heading4", "sans-serif", 1.0, 1.2, 700, 0},
      {"Heading5", "sans-serif", 1.0, 1.0, 700, 0},
      {"Heading6", "sans-serif", 1.0, 1.0, 700, 0},
      {"Heading7", "sans-serif", 1.0, 1.0, 700, 0},
      {"Menu", "sans-serif", 1.0, 1.0, 400, 0},
      {"Dir", "sans-serif", 1.0, 1.0, 400, 0},
      {"Address", "sans-serif", 1.0, 1.0, 400, 1},
      {"BlockQuote", "sans-serif", 1.0, 1.0, 400, 0},
      {"Example", "monospace", 1.0, 1.0, 400, 0},
      {"Preformatted", "monospace", 1.0, 1.0, 400, 0},
      {"Listing", "monospace", 1.0, 1.0, 400, 0},
  };
  // Starts above Heading1's largest allowed scale of 2.5, so the first heading always passes the
  // shrink check; each later heading must be no larger than the one before it.
  double previous_heading = 3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bl::LayoutStyle* style = sheet.find_style(c.name);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->font.face_name, c.face);
    EXPECT_EQ(style->font.height, 0);
    EXPECT_GE(style->font.size_scale, c.smallest_scale);
    EXPECT_LE(style->font.size_scale, c.largest_scale);
    EXPECT_EQ(style->font.weight, c.weight);
    EXPECT_EQ(style->font.italic, c.italic);
    EXPECT_EQ(style->font.quality, 2);
    EXPECT_EQ(style->left_margin, 20);
    EXPECT_EQ(style->indent_step, 20);
    EXPECT_EQ(style->right_margin, 20);
    if (std::string_view(c.name).starts_with("Heading")) {
      EXPECT_LE(style->font.size_scale, previous_heading) << "headings shrink step by step";
      previous_heading = style->font.size_scale;
    }
  }
  // Only the exact name matches, so the lower-case name finds no style.
  EXPECT_EQ(sheet.find_style("normal"), nullptr);  // names are case-sensitive
  // The measurer makes the heading's font at its size.
  const bl::Font& h1 = sheet.font_for(*sheet.find_style("Heading1"), 0, measurer);
  const bl::Font& body = sheet.font_for(*sheet.find_style("Normal"), 0, measurer);
  // Integer arithmetic: the body's height times 8, divided by 5, rounded down; a body 18 pixels
  // high would need a heading of at least 144 / 5 = 28 pixels.
  EXPECT_GE(bl::FixedPitchMeasurer::pixel_height(h1.description()),
            bl::FixedPitchMeasurer::pixel_height(body.description()) * 8 / 5);
}

// A key that is there wins over the style's default; the others keep it.
TEST_F(StyleSheetTest, TheSettingsKeysThatAreThereWinOverTheDefaults) {
  brivna::test::write_file(dir / "kelbri.ini",
                           "[Heading1 Font]\nFaceName=Liberation Serif\n"
                           "[Heading2 Font]\nHeight=0\nWeight=400\n"
                           "[Preformatted Font]\nHeight=-11\n"
                           "[Normal Font]\nFaceName=\nItalic=1\n");
  sheet.load();
  const bl::LogFont& h1 = sheet.find_style("Heading1")->font;
  EXPECT_EQ(h1.face_name, "Liberation Serif");
  EXPECT_EQ(h1.weight, 700);
  // Only FaceName is given, so the weight and the size scale stay at the heading's defaults.
  EXPECT_GE(h1.size_scale, 1.6) << "no Height: the heading's size";
  const bl::LogFont& h2 = sheet.find_style("Heading2")->font;
  EXPECT_EQ(h2.height, 0);
  // An explicit Height=0 resets the scale to 1.0, whereas an absent Height keeps the style's own
  // scale.
  EXPECT_EQ(h2.size_scale, 1.0) << "Height=0 given: the default size itself";
  EXPECT_EQ(h2.weight, 400);
  const bl::LogFont& pre = sheet.find_style("Preformatted")->font;
  EXPECT_EQ(pre.face_name, "monospace");
  EXPECT_EQ(pre.height, -11);
  EXPECT_EQ(pre.size_scale, 1.0);
  const bl::LogFont& normal = sheet.find_style("Normal")->font;
  EXPECT_EQ(normal.face_name, "sans-serif") << "an empty FaceName keeps the default";
  EXPECT_EQ(normal.italic, 1);
}

// The layout's scale multiplies the style's size; the fonts of the last few
// scales stay cached, so that zooming back finds them (and the words they
// measured) again.
TEST_F(StyleSheetTest, FontsAreMadeAtTheLayoutsScaleAndKeptForRecentScales) {
  sheet.load();
  const bl::LayoutStyle& h1 = *sheet.find_style("Heading1");
  const bl::Font& at_one = sheet.font_for(h1, 0, measurer, 1.0);
  const bl::Font& at_two = sheet.font_for(h1, 0, measurer, 2.0);
  EXPECT_NE(&at_one, &at_two);
  // The requested scale multiplies the style's own scale rather than replacing it.
  EXPECT_DOUBLE_EQ(at_two.description().size_scale, 2.0 * h1.font.size_scale);
  EXPECT_EQ(bl::FixedPitchMeasurer::pixel_height(at_two.description()),
            2 * bl::FixedPitchMeasurer::pixel_height(at_one.description()));
  EXPECT_EQ(measurer.fonts_created, 2);
  // The same style, flags and scale return the very same object without a new font.
  EXPECT_EQ(&sheet.font_for(h1, 0, measurer, 1.0), &at_one);
  EXPECT_EQ(measurer.fonts_created, 2);
  // KEPT_SCALES scales are kept: one more drops the least recently used.
  for (std::size_t i = 0; i < bl::KEPT_SCALES - 1; ++i)
    sheet.font_for(h1, 0, measurer, 3.0 + static_cast<double>(i));
  // Scales used so far, oldest first: 2.0, 1.0 (used again just above), then 3.0 onward, one more
  // than KEPT_SCALES; so 2.0, the least recently used, has been dropped.
  EXPECT_EQ(sheet.cached_fonts(), bl::KEPT_SCALES);
  const int made = measurer.fonts_created;
  sheet.font_for(h1, 0, measurer, 1.0);  // still kept
  EXPECT_EQ(measurer.fonts_created, made);
  // Making 2.0 again evicts the scale that is now oldest, so the count stays at KEPT_SCALES.
  sheet.font_for(h1, 0, measurer, 2.0);  // dropped: made again
  EXPECT_EQ(measurer.fonts_created, made + 1);
  EXPECT_EQ(sheet.cached_fonts(), bl::KEPT_SCALES);
}

TEST_F(StyleSheetTest, SettingsGiveMarginsAndFontsAndReloadChangesThem) {
  brivna::test::write_file(dir / "kelbri.ini",
                           "[Default Spacing]\nSide Margins=12\n"
                           "[Heading1 Font]\nFaceName=Liberation Sans\nHeight=-24\nWeight=700\n");
  sheet.load();
  const bl::LayoutStyle* h1 = sheet.find_style("Heading1");
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(h1->font.face_name, "Liberation Sans");
  EXPECT_EQ(h1->font.height, -24);
  EXPECT_EQ(h1->font.weight, 700);
  EXPECT_EQ(h1->left_margin, 12);
  // Side Margins applies to every style and to both margins, not only to the heading the file
  // names.
  EXPECT_EQ(sheet.find_style("Normal")->right_margin, 12);
  const bl::Font& before = sheet.font_for(*h1, 0, measurer);
  EXPECT_EQ(before.description().height, -24);

  bp::write_int("Heading1 Font", "Height", -30);
  // The style objects survive the reload, so h1 still points to a valid style that now carries
  // Height -30.
  sheet.reload_fonts();
  // Reloading empties the font cache, so the next font_for has to make a new font.
  EXPECT_EQ(sheet.cached_fonts(), 0u) << "reloading empties the cache";
  EXPECT_EQ(sheet.font_for(*h1, 0, measurer).description().height, -30);
}

TEST_F(StyleSheetTest, FontFlagsAndTheFiftyEntryCache) {
  sheet.load();
  const bl::LayoutStyle& normal = *sheet.find_style("Normal");
  // Bold forces weight 700 and underline sets underline; the style's italic setting stays 0.
  const bl::Font& bold = sheet.font_for(normal, bl::FONT_BOLD | bl::FONT_UNDERLINE, measurer);
  EXPECT_EQ(bold.description().weight, 700);
  EXPECT_EQ(bold.description().underline, 1);
  EXPECT_EQ(bold.description().italic, 0);
  EXPECT_EQ(&sheet.font_for(normal, bl::FONT_BOLD | bl::FONT_UNDERLINE, measurer), &bold);
  EXPECT_EQ(measurer.fonts_created, 1);

  // 51 different (style, flags) pairs: the least recently used one goes.
  measurer.fonts_created = 0;
  // Empties the cache so the count below starts from zero.
  sheet.reload_fonts();
  std::vector<std::pair<const bl::LayoutStyle*, int>> keys;
  for (const char* name : {"Normal", "Heading1", "Heading2", "Heading3", "Heading4", "Heading5",
                           "Heading6"})
    for (int flags = 0; flags < 8; ++flags) keys.push_back({sheet.find_style(name), flags});
  // Seven styles times eight flag values give 56 distinct pairs; keeping 51 makes exactly one more
  // than the cache holds.
  keys.resize(51);
  for (auto& [style, flags] : keys) sheet.font_for(*style, flags, measurer);
  // The 51st new pair evicted keys[0], the least recently used, leaving 50.
  EXPECT_EQ(sheet.cached_fonts(), 50u);
  EXPECT_EQ(measurer.fonts_created, 51);
  sheet.font_for(*keys[50].first, keys[50].second, measurer);  // still there
  sheet.font_for(*keys[1].first, keys[1].second, measurer);    // still there
  EXPECT_EQ(measurer.fonts_created, 51);
  // Only keys[0] was evicted, so this is the one new font in the three lookups.
  sheet.font_for(*keys[0].first, keys[0].second, measurer);    // evicted: made again
  EXPECT_EQ(measurer.fonts_created, 52);
}

TEST_F(StyleSheetTest, TheFirstBuilderLoadsTheApplicationsSheetOnce) {
  // A single sheet for the whole process; freeing it first keeps a previous test's load from
  // leaking in here.
  bl::StyleSheet& shared = bl::style_sheet();
  shared.free();
  bl::install_style_sheet_loader();
  // Written before any builder exists, because the loader reads the settings only when a builder
  // triggers it.
  brivna::test::write_file(dir / "kelbri.ini", "[Default Spacing]\nSide Margins=12\n");

  // Laying out leaves the sheet alone (documents come from builders), and
  // without one it lays out nothing.
  bh::CWinbrivnaDoc doc(nullptr, "file:///t.html");
  doc.begin(bh::find_style("Normal"));
  doc.append_text("text");
  bl::LayoutEnvironment env;
  env.measurer = &measurer;
  env.styles = &shared;
  bl::LineLayout layout;
  layout.layout(doc, {300, 200}, env);
  // Laying out never loads the sheet, and with no styles loaded the layout produces no lines.
  EXPECT_FALSE(shared.loaded());
  EXPECT_TRUE(layout.lines().empty());

  { bh::HtmlBuilder builder(nullptr); }
  // Merely constructing and destroying a builder is enough to load the shared sheet.
  ASSERT_TRUE(shared.loaded());
  ASSERT_NE(shared.find_style("Normal"), nullptr);
  EXPECT_EQ(shared.find_style("Normal")->left_margin, 12);

  // Once per run: a later builder does not read the settings again.
  brivna::platform::write_int("Default Spacing", "Side Margins", 30);
  { bh::HtmlBuilder builder(nullptr); }
  // The sheet is already loaded, so the changed setting of 30 is not read.
  EXPECT_EQ(shared.find_style("Normal")->left_margin, 12);

  // Freed at shut-down; a builder after that loads it afresh.
  shared.free();
  EXPECT_FALSE(shared.loaded());
  EXPECT_EQ(shared.find_style("Normal"), nullptr);
  { bh::HtmlBuilder builder(nullptr); }
  ASSERT_NE(shared.find_style("Normal"), nullptr);
  // After free, the next builder loads the sheet again and now sees the value of 30.
  EXPECT_EQ(shared.find_style("Normal")->left_margin, 30);

  shared.free();
  // Frees the sheet and removes the loader hook, so later tests start with no shared sheet and no
  // loader.
  bh::html_hooks().style_sheet_loader = nullptr;
}

}  // namespace
