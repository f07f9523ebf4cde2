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
  void TearDown() override { sheet.free(); }
  brivna::test::TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
};

TEST_F(StyleSheetTest, WithoutSettingsEveryStyleIsCourierWithTwentyPixelMargins) {
  sheet.load();
  for (const char* name : {"Normal", "Heading1", "Heading7", "Menu", "Dir", "Address",
                           "BlockQuote", "Example", "Preformatted", "Listing"}) {
    const bl::LayoutStyle* style = sheet.find_style(name);
    ASSERT_NE(style, nullptr) << name;
    EXPECT_EQ(style->font.face_name, "Courier");
    EXPECT_EQ(style->font.height, 0);
    EXPECT_EQ(style->font.weight, 400);
    EXPECT_EQ(style->font.quality, 2);
    EXPECT_EQ(style->left_margin, 20);
    EXPECT_EQ(style->indent_step, 20);
    EXPECT_EQ(style->right_margin, 20);
  }
  EXPECT_EQ(sheet.find_style("normal"), nullptr);  // names are case-sensitive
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
  EXPECT_EQ(sheet.find_style("Normal")->right_margin, 12);
  const bl::Font& before = sheet.font_for(*h1, 0, measurer);
  EXPECT_EQ(before.description().height, -24);

  bp::write_int("Heading1 Font", "Height", -30);
  sheet.reload_fonts();
  EXPECT_EQ(sheet.cached_fonts(), 0u) << "reloading empties the cache";
  EXPECT_EQ(sheet.font_for(*h1, 0, measurer).description().height, -30);
}

TEST_F(StyleSheetTest, FontFlagsAndTheFiftyEntryCache) {
  sheet.load();
  const bl::LayoutStyle& normal = *sheet.find_style("Normal");
  const bl::Font& bold = sheet.font_for(normal, bl::FONT_BOLD | bl::FONT_UNDERLINE, measurer);
  EXPECT_EQ(bold.description().weight, 700);
  EXPECT_EQ(bold.description().underline, 1);
  EXPECT_EQ(bold.description().italic, 0);
  EXPECT_EQ(&sheet.font_for(normal, bl::FONT_BOLD | bl::FONT_UNDERLINE, measurer), &bold);
  EXPECT_EQ(measurer.fonts_created, 1);

  // 51 different (style, flags) pairs: the least recently used one goes.
  measurer.fonts_created = 0;
  sheet.reload_fonts();
  std::vector<std::pair<const bl::LayoutStyle*, int>> keys;
  for (const char* name : {"Normal", "Heading1", "Heading2", "Heading3", "Heading4", "Heading5",
                           "Heading6"})
    for (int flags = 0; flags < 8; ++flags) keys.push_back({sheet.find_style(name), flags});
  keys.resize(51);
  for (auto& [style, flags] : keys) sheet.font_for(*style, flags, measurer);
  EXPECT_EQ(sheet.cached_fonts(), 50u);
  EXPECT_EQ(measurer.fonts_created, 51);
  sheet.font_for(*keys[50].first, keys[50].second, measurer);  // still there
  sheet.font_for(*keys[1].first, keys[1].second, measurer);    // still there
  EXPECT_EQ(measurer.fonts_created, 51);
  sheet.font_for(*keys[0].first, keys[0].second, measurer);    // evicted: made again
  EXPECT_EQ(measurer.fonts_created, 52);
}

TEST_F(StyleSheetTest, TheFirstBuilderLoadsTheApplicationsSheetOnce) {
  bl::StyleSheet& shared = bl::style_sheet();
  shared.free();
  bl::install_style_sheet_loader();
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
  EXPECT_FALSE(shared.loaded());
  EXPECT_TRUE(layout.lines().empty());

  { bh::HtmlBuilder builder(nullptr); }
  ASSERT_TRUE(shared.loaded());
  ASSERT_NE(shared.find_style("Normal"), nullptr);
  EXPECT_EQ(shared.find_style("Normal")->left_margin, 12);

  // Once per run: a later builder does not read the settings again.
  brivna::platform::write_int("Default Spacing", "Side Margins", 30);
  { bh::HtmlBuilder builder(nullptr); }
  EXPECT_EQ(shared.find_style("Normal")->left_margin, 12);

  // Freed at shut-down; a builder after that loads it afresh.
  shared.free();
  EXPECT_FALSE(shared.loaded());
  EXPECT_EQ(shared.find_style("Normal"), nullptr);
  { bh::HtmlBuilder builder(nullptr); }
  ASSERT_NE(shared.find_style("Normal"), nullptr);
  EXPECT_EQ(shared.find_style("Normal")->left_margin, 30);

  shared.free();
  bh::html_hooks().style_sheet_loader = nullptr;
}

}  // namespace
