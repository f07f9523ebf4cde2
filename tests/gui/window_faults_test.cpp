// The main window as a person uses it: the page's background picture,
// pictures switched off, the source of the page on view, scrolling and
// resizing, the history window, the toolbar's buttons. Runs in a process of
// its own (see CMakeLists.txt): it starts the window itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <png.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include "gui_support.h"
#include "html/model/winbrivna_doc.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "shell/brivna_app.h"
#include "shell/command_ids.h"
#include "shell/history_window.h"
#include "shell/main_frame.h"
#include "shell/source_window.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_services.h"
#include "test_support.h"

namespace bs = brivna::shell;
namespace bp = brivna::platform;
namespace bh = brivna::html;

namespace {

using brivna::test::pump_for;
using brivna::test::pump_until;

bs::CWinbrivnaApp& the_app() { return static_cast<bs::CWinbrivnaApp&>(*wxTheApp); }

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Writes an RGBA PNG of width x height whose pixel (x, y) is colour(x, y).
template <typename Colour>
bool write_png(const std::string& path, int width, int height, Colour colour) {
  std::vector<unsigned char> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      rgba.insert(rgba.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                               static_cast<unsigned char>(c.b), 255});
    }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

class WindowFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    page_dir = new brivna::test::TempDir;
    brivna::test::write_file(*page_dir / "start.html", "<title>Start</title><p>start");
    if (!the_app().frame()) {
      ASSERT_TRUE(the_app().start(std::string(BRIVNA_BINARY_DIR) + "/brivna",
                                  {*page_dir / "start.html"}));
    }
  }
  static void TearDownTestSuite() {
    delete page_dir;
    page_dir = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(frame(), nullptr);
    ASSERT_NE(settings(), nullptr);
    settings()->display_inline_images = true;
  }

  static std::string page(const std::string& name, const std::string& html) {
    brivna::test::write_file(*page_dir / name, html);
    return "file://" + (*page_dir / name);
  }
  static bs::CMainFrame* frame() { return the_app().frame(); }
  static bs::CWinbrivnaView& view() { return *frame()->view(); }
  static bp::SettingsRecord* settings() { return bp::app().settings; }

  // What the view shows now, as a picture of its client area.
  static wxImage view_picture() {
    const wxSize size = view().GetClientSize();
    wxBitmap bitmap(size);
    {
      wxMemoryDC dc(bitmap);
      view().paint_into(dc, wxRect(wxPoint(0, 0), size));
    }
    return bitmap.ConvertToImage();
  }
  static Rgb pixel(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
  }

  static brivna::test::TempDir* page_dir;
};
brivna::test::TempDir* WindowFaults::page_dir = nullptr;

// --- The page's background picture.

// A 10-pixel tile of four 5-pixel squares, each its own colour.
Rgb tile_colour(int x, int y) {
  static const Rgb squares[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{255, 255, 0}, {255, 255, 255}}};
  return squares[(y % 10) / 5][(x % 10) / 5];
}

// The picture covers the page behind the text, its copies laid from the
// document's top-left corner: scrolled, the pattern moves with the page.
TEST_F(WindowFaults, TheBackgroundPictureIsTiledBehindThePageAndScrollsWithIt) {
  ASSERT_TRUE(write_png(*page_dir / "tile.png", 10, 10, tile_colour));
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += "<p>x";
  const std::string url =
      page("tiled.html", "<title>Tiled</title><body background=tile.png bgcolor=#0000ff>" + lines);
  ASSERT_TRUE(view().navigate(url));
  ASSERT_TRUE(pump_until([] { return view().pictures_settled(); }));
  ASSERT_NE(view().document()->background_image(), nullptr);
  ASSERT_TRUE(view().document()->background_image()->loaded);

  // A band at the right of the window, where the short lines leave no text.
  auto check_band = [](const char* when) {
    SCOPED_TRACE(when);
    const wxImage shown = view_picture();
    const wxPoint origin = view().scroll_position();
    const int right = shown.GetWidth() - 40;
    int wrong = 0;
    for (int y = 0; y < shown.GetHeight(); y += 7)
      for (int x = right - 60; x < right; x += 3)
        if (pixel(shown, x, y) != tile_colour(x + origin.x, y + origin.y) && ++wrong < 5)
          ADD_FAILURE() << "at " << x << "," << y << ": " << pixel(shown, x, y) << " for "
                        << tile_colour(x + origin.x, y + origin.y);
    EXPECT_EQ(wrong, 0);
  };
  check_band("at the top");
  view().scroll_to_y(48);
  ASSERT_EQ(view().scroll_position().y % 10, 8) << "a scroll that moves the pattern";
  check_band("scrolled");
}

// --- "Display Inline Images" off.

constexpr int ID_OPTIONS_INLINE_IMAGES = 32804;
constexpr int ID_IMAGE_LOAD = 32850;

int count_red(const wxImage& image) {
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) count += Rgb{255, 0, 0} == Rgb{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
  return count;
}

// Off, a page shows placeholders with their ALT text and fetches nothing;
// the page menu's Load Image still fetches the one picture asked for, and
// turning images on again fetches the rest.
TEST_F(WindowFaults, WithInlineImagesOffNoPictureIsFetchedUntilAskedFor) {
  auto red = [](int, int) { return Rgb{255, 0, 0}; };
  ASSERT_TRUE(write_png(*page_dir / "red1.png", 30, 30, red));
  ASSERT_TRUE(write_png(*page_dir / "red2.png", 30, 30, red));
  const std::string url = page("pictures-off.html",
                               "<title>Off</title><body bgcolor=#ffffff><p>"
                               "<img src=red1.png alt=\"First picture\"> "
                               "<img src=red2.png alt=\"Second picture\">");
  settings()->display_inline_images = false;
  ASSERT_TRUE(view().navigate(url));
  const auto& records = view().document()->images();
  ASSERT_EQ(records.size(), 2u);
  pump_for(500);
  ASSERT_TRUE(pump_until([] { return !view().image_pass_running(); }));
  for (const auto& record : records) {
    EXPECT_TRUE(record->waiting()) << record->source;
    EXPECT_EQ(record->picture, nullptr) << record->source;
  }
  const wxImage off = view_picture();
  EXPECT_EQ(count_red(off), 0) << "no picture is drawn";
  ASSERT_EQ(view().hit_tables().images.size(), 2u) << "the placeholders stand in their places";
  std::string text;
  for (const auto& node : view().line_layout().nodes()) text += node.text;
  EXPECT_NE(text.find("First picture"), std::string::npos) << "the ALT text is shown: " << text;

  // The page menu on the first picture: Load Image.
  const auto first = view().hit_tables().images[0].box;
  ASSERT_EQ(view().prepare_popup(first.left + 2, first.top + 2), 1);
  ASSERT_TRUE(view().handle_command(ID_IMAGE_LOAD));
  ASSERT_TRUE(pump_until([&] { return records[0]->loaded; }));
  pump_for(300);
  ASSERT_TRUE(pump_until([] { return !view().image_pass_running(); }));
  EXPECT_TRUE(records[1]->waiting()) << "only the picture asked for";
  EXPECT_EQ(records[1]->picture, nullptr);
  const int one = count_red(view_picture());
  EXPECT_GE(one, 30 * 30 * 9 / 10);
  EXPECT_LT(one, 2 * 30 * 30 * 9 / 10);

  // Options, Display Inline Images: on again, the rest arrives.
  ASSERT_TRUE(view().handle_command(ID_OPTIONS_INLINE_IMAGES));
  ASSERT_TRUE(settings()->display_inline_images);
  ASSERT_TRUE(pump_until([&] { return records[1]->loaded; }));
  ASSERT_TRUE(pump_until([] { return view().pictures_settled(); }));
  EXPECT_GE(count_red(view_picture()), 2 * 30 * 30 * 9 / 10);
}

// --- The source of the page on view.

// Back and Forward show pages again from memory: the source window follows
// the page on view, made before or after the move.
TEST_F(WindowFaults, TheSourceWindowShowsThePageOnViewAfterBackAndForward) {
  const std::string one = page("one.html", "<title>One</title><p>the first page");
  const std::string two = page("two.html", "<title>Two</title><p>the second page");
  auto source_text = [] { return bs::from_wx(view().source_window().text_control()->GetValue()); };
  ASSERT_TRUE(view().navigate(one));
  ASSERT_TRUE(view().navigate(two, true));
  ASSERT_TRUE(view().back());
  ASSERT_EQ(view().document()->address(), one);
  ASSERT_TRUE(view().has_source());
  EXPECT_NE(source_text().find("<title>One</title>"), std::string::npos) << source_text();
  EXPECT_EQ(view().source_window().address(), one);
  EXPECT_EQ(bs::from_wx(view().source_window().GetTitle()), bs::source_caption(one));
  ASSERT_TRUE(view().forward());
  ASSERT_EQ(view().document()->address(), two);
  EXPECT_NE(source_text().find("<title>Two</title>"), std::string::npos) << source_text();
  EXPECT_EQ(view().source_window().address(), two);
  // A load that fails leaves the page on view, and its source.
  brivna::test::ScopedPrompt prompt;
  EXPECT_FALSE(view().navigate("file://" + (*page_dir / "missing.html")));
  ASSERT_EQ(view().document()->address(), two);
  EXPECT_NE(source_text().find("<title>Two</title>"), std::string::npos) << source_text();
}

// --- Scrolling, resizing and the history window.

// A page whose lines are all short: nothing to scroll to sideways, also
// once the vertical scroll bar has taken its room from the window.
TEST_F(WindowFaults, APageNoWiderThanTheWindowDoesNotScrollSideways) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "<p>line " + std::to_string(i);
  const std::string short_page = page("short.html", "<title>Short</title><p>short");
  const std::string tall = page("tall.html", "<title>Tall</title>" + lines);
  ASSERT_TRUE(view().navigate(short_page));
  ASSERT_TRUE(view().navigate(tall));
  pump_for(300);
  EXPECT_LE(view().GetVirtualSize().x, view().GetClientSize().x);
  view().Scroll(5, 0);
  pump_for(100);
  EXPECT_EQ(view().scroll_position().x, 0);
  EXPECT_GT(view().line_layout().document_size().height, view().GetClientSize().y)
      << "the page is taller than the window";
}

// The paragraph number and where in its text the top line of the window
// starts.
struct TopOfWindow {
  std::string paragraph;
  std::size_t offset = 0;
};

// The text piece on the line at the top of the window (the first line whose
// top is at or below the scroll position).
TopOfWindow top_of_window() {
  const bs::CWinbrivnaView& view = *the_app().frame()->view();
  const int top = view.scroll_position().y;
  const auto& layout = view.line_layout();
  for (std::size_t i = 0; i < layout.lines().size(); ++i) {
    if (layout.lines()[i].top < top) continue;
    for (std::size_t n = 0; n < layout.lines()[i].count; ++n) {
      const auto& node = layout.line_nodes(i)[n];
      if (!node.element || node.text.empty()) continue;
      const std::string& text = node.element->text;
      return {text.substr(0, text.find(':')),
              static_cast<std::size_t>(node.text.data() - text.data())};
    }
  }
  return {};
}

// The window made narrower or wider: the page is laid out anew, and the
// text that was at the top of the window is at its top again (within one
// step of the scroll bar).
TEST_F(WindowFaults, AResizedWindowKeepsTheTextAtItsTop) {
  std::string paragraphs;
  for (int i = 0; i < 120; ++i) {
    paragraphs += "<p>Paragraph " + std::to_string(i) + ":";
    for (int w = 0; w < 40; ++w) paragraphs += " word" + std::to_string(w);
  }
  const std::string url = page("resize.html", "<title>Resize</title>" + paragraphs);
  frame()->SetSize(1000, 700);
  pump_for(300);
  ASSERT_TRUE(view().navigate(url));
  pump_for(200);
  for (const int width : {600, 1100, 750}) {
    SCOPED_TRACE(width);
    view().scroll_to_y(view().line_layout().document_size().height / 2);
    pump_for(100);
    const TopOfWindow before = top_of_window();
    ASSERT_FALSE(before.paragraph.empty());
    const int old_width = view().GetClientSize().x;
    frame()->SetSize(width, 700);
    ASSERT_TRUE(pump_until([&] { return view().GetClientSize().x != old_width; }));
    pump_for(300);
    // The line that now holds the text that was at the top.
    const int top = view().scroll_position().y;
    const auto& layout = view().line_layout();
    std::optional<int> line_top;
    for (std::size_t i = 0; i < layout.lines().size() && !line_top; ++i)
      for (std::size_t n = 0; n < layout.lines()[i].count; ++n) {
        const auto& node = layout.line_nodes(i)[n];
        if (!node.element || node.text.empty()) continue;
        const std::string& text = node.element->text;
        const std::size_t offset = static_cast<std::size_t>(node.text.data() - text.data());
        if (text.substr(0, text.find(':')) == before.paragraph && offset <= before.offset &&
            before.offset < offset + node.text.size())
          line_top = layout.lines()[i].top;
      }
    ASSERT_TRUE(line_top) << before.paragraph;
    EXPECT_GE(*line_top, top) << before.paragraph << " is above the window";
    EXPECT_LT(*line_top, top + 16) << before.paragraph << " is no longer at the top";
  }
  frame()->SetSize(1000, 700);
  pump_for(200);
}

// The history window's buttons are whole inside it, at its first size and
// made as small as it goes.
TEST_F(WindowFaults, TheHistoryWindowShowsItsButtonsWhole) {
  ASSERT_TRUE(view().navigate(page("h1.html", "<title>H1</title><p>one")));
  ASSERT_TRUE(view().navigate(page("h2.html", "<title>H2</title><p>two"), true));
  bs::HistoryWindow& history = view().history_window();
  history.Show();
  ASSERT_TRUE(pump_until([&] { return history.IsShownOnScreen(); }));
  pump_for(500);
  auto check = [&history](const char* when) {
    SCOPED_TRACE(when);
    const wxSize client = history.GetClientSize();
    for (wxButton* button :
         {history.go_to_button(), history.close_button(), history.help_button()}) {
      const wxRect rect = button->GetRect();
      EXPECT_GE(rect.GetTop(), 0) << bs::from_wx(button->GetLabel());
      EXPECT_LE(rect.GetBottom(), client.y - 1) << bs::from_wx(button->GetLabel());
      EXPECT_LE(rect.GetRight(), client.x - 1) << bs::from_wx(button->GetLabel());
      EXPECT_GE(rect.height, button->GetBestSize().y) << bs::from_wx(button->GetLabel());
      EXPECT_GE(rect.width, button->GetBestSize().x) << bs::from_wx(button->GetLabel());
    }
    // The list keeps room above them.
    EXPECT_GT(history.list()->GetSize().y, 20);
  };
  check("first shown");
  history.SetSize(60, 40);
  pump_for(500);
  check("made small");
  history.Hide();
  pump_for(100);
}

// --- The toolbar's Mail and News buttons.

// Ends every modal dialog that opens while it lives, noting its title: a
// dialog that should not have opened fails the test instead of hanging it.
class ModalCloser {
 public:
  ModalCloser() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
          closed.push_back(bs::from_wx(dialog->GetTitle()) + "|" + text_of(dialog));
          dialog->EndModal(wxID_CANCEL);
        }
    });
    timer_.Start(300);
  }
  std::vector<std::string> closed;

 private:
  static std::string text_of(wxWindow* window) {
    std::string text;
    for (wxWindow* child : window->GetChildren()) {
      if (auto* entry = dynamic_cast<wxTextCtrl*>(child)) text += bs::from_wx(entry->GetValue());
      text += text_of(child);
    }
    return text;
  }
  wxTimer timer_;
};

// Until news and mail are built, their buttons say so plainly in a message
// box: no untitled prompt for a newsgroup, no address nothing can open.
TEST_F(WindowFaults, MailAndNewsButtonsSayTheyAreNotAvailableYet) {
  settings()->use_internal_tools = true;
  const std::string shown = view().document() ? view().document()->address() : std::string();
  struct Case {
    int command;
    const char* text;
  } cases[] = {{bs::ID_MAIL, "Sending mail is not available yet."},
               {bs::ID_NEWS, "Reading news is not available yet."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    brivna::test::ScopedPrompt prompt;
    ModalCloser closer;
    // As the toolbar's button sends it.
    wxCommandEvent click(wxEVT_TOOL, bs::to_wx_id(c.command));
    click.SetEventObject(frame()->tool_bar());
    frame()->GetEventHandler()->ProcessEvent(click);
    pump_for(100);
    EXPECT_TRUE(closer.closed.empty()) << "a dialog opened: " << closer.closed.front();
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].text, c.text);
    EXPECT_FALSE(prompt.questions[0].caption.empty());
    EXPECT_EQ(view().document() ? view().document()->address() : std::string(), shown)
        << "nothing was loaded";
  }
}

}  // namespace
