// How pages look with the real fonts and no settings file: a real
// documentation page laid out in the main window at two window sizes, its
// heading, body and preformatted text measured from the layout with the
// toolkit's fonts; zoom; characters that no font has. Runs in a process of
// its own (see CMakeLists.txt): it starts the window itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/wx.h>

#include "gui_support.h"
#include "html/model/winbrivna_doc.h"
#include "layout/line_layout.h"
#include "platform/app_context.h"
#include "platform/status_sink.h"
#include "shell/brivna_app.h"
#include "shell/main_frame.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_measurer.h"
#include "test_support.h"

namespace bs = brivna::shell;
namespace bl = brivna::layout;
namespace bp = brivna::platform;

namespace {

using brivna::test::pump_for;
using brivna::test::pump_until;

bs::CWinbrivnaApp& the_app() { return static_cast<bs::CWinbrivnaApp&>(*wxTheApp); }

// A page of the Python documentation with a first-level heading, body text
// and preformatted examples.
constexpr const char* DOC_PAGE = "/usr/share/doc/python3.11/html/tutorial/introduction.html";

class PageLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    page_dir = new brivna::test::TempDir;
    brivna::test::write_file(*page_dir / "start.html", "<title>Start</title><p>start");
    if (!the_app().frame())
      ASSERT_TRUE(the_app().start(std::string(BRIVNA_BINARY_DIR) + "/brivna",
                                  {*page_dir / "start.html"}));
  }
  static void TearDownTestSuite() {
    delete page_dir;
    page_dir = nullptr;
  }
  void SetUp() override { ASSERT_NE(frame(), nullptr); }
  void TearDown() override {
    if (frame()) view().zoom_reset();
  }

  static bs::CMainFrame* frame() { return the_app().frame(); }
  static bs::CWinbrivnaView& view() { return *frame()->view(); }

  // Sizes the window and waits until the view has its new size.
  static void size_window(int width, int height) {
    frame()->SetSize(width, height);
    pump_until([&] { return frame()->GetSize() == wxSize(width, height); });
    pump_for(200);
  }

  // The text pieces of the layout by their style's name.
  static std::map<std::string, std::vector<const bl::CLineList*>> pieces_by_style() {
    std::map<std::string, std::vector<const bl::CLineList*>> out;
    for (const bl::CLineList& n : view().line_layout().nodes())
      if (n.kind == bl::PieceKind::Text && n.style && !n.text.empty())
        out[std::string(n.style->style->name)].push_back(&n);
    return out;
  }
  // The most common height of the pieces: the height of the text's lines.
  static int usual_height(const std::vector<const bl::CLineList*>& pieces) {
    std::map<int, int> counts;
    for (const bl::CLineList* n : pieces) ++counts[n->height];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
             return a.second < b.second;
           })->first;
  }
  // The font a style's plain text is drawn in, made as the view makes it.
  static std::unique_ptr<bl::Font> font_of(bs::WxTextMeasurer& measurer, const bl::LayoutStyle& style) {
    bl::LogFont description = style.font;
    description.size_scale *= view().layout_scale();
    return measurer.create_font(description);
  }

  static brivna::test::TempDir* page_dir;
};
brivna::test::TempDir* PageLook::page_dir = nullptr;

// With no settings file: headings much larger than body text, body text
// proportional, preformatted text monospaced, on white with blue links;
// twice as tall at 200%.
TEST_F(PageLook, ADocumentationPageLooksAsAReaderExpects) {
  if (!std::filesystem::exists(DOC_PAGE)) GTEST_SKIP() << DOC_PAGE << " is not installed";
  bs::WxTextMeasurer measurer;
  for (const wxSize size : {wxSize(800, 600), wxSize(1280, 1024)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    size_window(size.x, size.y);
    ASSERT_TRUE(view().navigate(std::string("file://") + DOC_PAGE));
    ASSERT_TRUE(pump_until([] { return view().pictures_settled(); }));
    ASSERT_EQ(view().zoom_percent(), 100);

    auto pieces = pieces_by_style();
    ASSERT_FALSE(pieces["Heading1"].empty());
    ASSERT_GT(pieces["Normal"].size(), 20u);
    ASSERT_FALSE(pieces["Preformatted"].empty());
    const int heading = usual_height(pieces["Heading1"]);
    const int body = usual_height(pieces["Normal"]);
    EXPECT_GE(heading * 10, body * 16) << "heading " << heading << ", body " << body;
    EXPECT_GE(body, 16) << "body text of at least 16 pixels";

    const auto& normal = *pieces["Normal"].front()->style;
    const auto& pre = *pieces["Preformatted"].front()->style;
    const auto body_font = font_of(measurer, normal);
    const auto pre_font = font_of(measurer, pre);
    EXPECT_LT(measurer.text_width(*body_font, "i"), measurer.text_width(*body_font, "m"))
        << "body text is proportional";
    EXPECT_EQ(measurer.text_width(*pre_font, "i"), measurer.text_width(*pre_font, "m"))
        << "preformatted text is monospaced";
    EXPECT_EQ(measurer.text_width(*pre_font, "iiiiiiiiii"), measurer.text_width(*pre_font, "WWWWWWWWWW"));

    // White where the page has nothing, and links in the familiar blue.
    const wxSize client = view().GetClientSize();
    wxBitmap bitmap(client);
    {
      wxMemoryDC dc(bitmap);
      view().paint_into(dc, wxRect(wxPoint(0, 0), client));
    }
    const wxImage shown = bitmap.ConvertToImage();
    const int x = client.x - 3, y = client.y - 3;
    EXPECT_EQ(std::make_tuple(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)),
              std::make_tuple(255, 255, 255));
    int blue = 0;
    for (int py = 0; py < shown.GetHeight(); ++py)
      for (int px = 0; px < shown.GetWidth(); ++px)
        blue += shown.GetRed(px, py) < 40 && shown.GetGreen(px, py) < 40 &&
                std::abs(shown.GetBlue(px, py) - 0xEE) < 24;
    EXPECT_GT(blue, 50) << "link text in #0000EE";

    // At 200% the body text is twice as tall and the page longer.
    const int height_at_100 = view().line_layout().document_size().height;
    ASSERT_TRUE(view().set_zoom(200));
    const int body_at_200 = usual_height(pieces_by_style()["Normal"]);
    EXPECT_GE(body_at_200, 2 * body - 1);
    EXPECT_LE(body_at_200, 2 * body + 1);
    EXPECT_GT(view().line_layout().document_size().height, height_at_100 * 3 / 2);
    ASSERT_TRUE(view().zoom_reset());
    EXPECT_EQ(usual_height(pieces_by_style()["Normal"]), body);
  }
}

// Zoom goes by steps, keeps the line that was at the top of the window
// there, and shows its level in the status bar while it is not 100%.
TEST_F(PageLook, ZoomStepsKeepTheReadingPlaceAndShowTheLevel) {
  size_window(800, 600);
  std::string text = "<title>Long</title>";
  for (int i = 0; i < 300; ++i)
    text += "<p>Paragraph " + std::to_string(i) + " with some words to fill its line";
  brivna::test::write_file(*page_dir / "long.html", text);
  ASSERT_TRUE(view().navigate("file://" + (*page_dir / "long.html")));
  EXPECT_EQ(frame()->pane_text(bp::PANE_DISK_MODE), "");

  view().scroll_to_y(view().line_layout().document_size().height / 2);
  // The first line whole in the window, and its element.
  auto top_element = []() -> const brivna::html::CDocElement* {
    const int top = view().scroll_position().y;
    for (std::size_t i = 0; i < view().line_layout().lines().size(); ++i)
      if (view().line_layout().lines()[i].top >= top) return view().line_layout().line_nodes(i)->element;
    return nullptr;
  };
  const brivna::html::CDocElement* reading = top_element();
  ASSERT_NE(reading, nullptr);

  const std::vector<int> steps_in = {110, 125, 150, 175, 200, 250, 300, 300};
  for (int expected : steps_in) {
    view().zoom_in();
    EXPECT_EQ(view().zoom_percent(), expected);
    EXPECT_EQ(top_element(), reading) << "at " << expected << "%";
  }
  EXPECT_EQ(frame()->pane_text(bp::PANE_DISK_MODE), "Zoom 300%");
  EXPECT_TRUE(view().zoom_reset());
  EXPECT_EQ(top_element(), reading);
  EXPECT_EQ(frame()->pane_text(bp::PANE_DISK_MODE), "");
  const std::vector<int> steps_out = {90, 80, 67, 50, 50};
  for (int expected : steps_out) {
    view().zoom_out();
    EXPECT_EQ(view().zoom_percent(), expected);
  }
  EXPECT_EQ(frame()->pane_text(bp::PANE_DISK_MODE), "Zoom 50%");
  // The keys, as the view takes them.
  EXPECT_TRUE(view().act_on_zoom_key('0', wxMOD_CONTROL));
  EXPECT_EQ(view().zoom_percent(), 100);
  EXPECT_TRUE(view().act_on_zoom_key('+', wxMOD_CONTROL | wxMOD_SHIFT));
  EXPECT_TRUE(view().act_on_zoom_key('=', wxMOD_CONTROL));
  EXPECT_TRUE(view().act_on_zoom_key(WXK_NUMPAD_ADD, wxMOD_CONTROL));
  EXPECT_EQ(view().zoom_percent(), 150);
  EXPECT_TRUE(view().act_on_zoom_key('-', wxMOD_CONTROL));
  EXPECT_TRUE(view().act_on_zoom_key(WXK_NUMPAD_SUBTRACT, wxMOD_CONTROL));
  EXPECT_EQ(view().zoom_percent(), 110);
  EXPECT_FALSE(view().act_on_zoom_key('+', wxMOD_NONE));
  EXPECT_FALSE(view().act_on_zoom_key('0', wxMOD_ALT));
  EXPECT_FALSE(view().act_on_zoom_key('=', wxMOD_CONTROL | wxMOD_ALT));
  EXPECT_EQ(view().zoom_percent(), 110);
}

// A zoomed image map still tells the point in the picture's own pixels:
// at 200% the picture and its border are twice as large on the screen.
TEST_F(PageLook, AZoomedImageMapGivesThePointInThePicture) {
  brivna::test::write_file(*page_dir / "map.html",
                           "<title>Map</title><p><a href=target.html>"
                           "<img src=map.gif ismap width=100 height=50 border=2></a>");
  ASSERT_TRUE(view().navigate("file://" + (*page_dir / "map.html")));
  view().set_zoom(200);
  const wxSize client = view().GetClientSize();
  wxBitmap bitmap(client);
  {
    wxMemoryDC dc(bitmap);
    view().paint_into(dc, wxRect(wxPoint(0, 0), client));  // fills the hit tables
  }
  ASSERT_EQ(view().hit_tables().anchors.size(), 1u);
  const bl::Box map = view().hit_tables().anchors[0].box;
  EXPECT_EQ(map.right - map.left, 2 * (100 + 2 * 2));
  const std::string target = "file://" + (*page_dir / "target.html");
  struct Case {
    int dx, dy;  // from the box's corner; the picture starts 4 pixels in
    const char* point;
  } points[] = {{4, 4, "?0,0"}, {24, 14, "?10,5"}, {0, 0, "?0,0"},
                {map.right - map.left, map.bottom - map.top, "?100,50"}};
  for (const Case& c : points)
    EXPECT_EQ(view().status_text_at(map.left + c.dx, map.top + c.dy), target + c.point)
        << c.dx << "," << c.dy;
}

// A character no installed font has is drawn as the toolkit's box with the
// code in it: it takes room, never none.
TEST_F(PageLook, CharactersNoFontHasStillTakeRoom) {
  bs::WxTextMeasurer measurer;
  bl::LogFont description;
  const auto font = measurer.create_font(description);
  const int letter = measurer.text_width(*font, "x");
  ASSERT_GT(letter, 0);
  for (const char* text : {"\xF0\x9F\x98\x80",   // U+1F600, an emoji
                           "\xEE\x80\x80",       // U+E000, private use
                           "\xF3\xB0\x80\x80",   // U+F0000, private use plane
                           "\xCD\xB8",           // U+0378, unassigned
                           "\xE4\xB8\xAD"}) {    // U+4E2D, a CJK ideograph
    SCOPED_TRACE(text);
    EXPECT_GE(measurer.text_width(*font, text), letter);
    const std::string three = std::string(text) + text + text;
    EXPECT_GE(measurer.text_width(*font, three), 3 * letter);
  }
}

}  // namespace
