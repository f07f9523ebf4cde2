// The GUI in a real window under the test run's X server: the main window
// that start-up shows, the wx services core code talks to, the About box and
// help. One wx application for the whole binary.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <jpeglib.h>
#include <png.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/fdrepdlg.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/wx.h>

#include "browsing/image_loop.h"
#include "gui_support.h"
#include "html/model/winbrivna_doc.h"
#include "layout/line_layout.h"
#include "peers/peer_servers.h"
#include "platform/app_context.h"
#include "platform/profile_file.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "platform/user_prompt.h"
#include "retrieval/network/proxies.h"
#include "shell/brivna_app.h"
#include "shell/command_ids.h"
#include "shell/form_windows.h"
#include "shell/history_window.h"
#include "shell/main_frame.h"
#include "shell/source_window.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_canvas.h"
#include "shell/wx_measurer.h"
#include "shell/wx_resources.h"
#include "shell/wx_services.h"
#include "test_support.h"

namespace bs = brivna::shell;
namespace bp = brivna::platform;
namespace bl = brivna::layout;
namespace bb = brivna::browsing;
namespace bh = brivna::html;

namespace {

brivna::test::TempDir* config_dir;

bs::CWinbrivnaApp& the_app() { return static_cast<bs::CWinbrivnaApp&>(*wxTheApp); }

using brivna::test::pump_until;

class Gui : public ::testing::Test {
 public:
 protected:
  static void SetUpTestSuite() {
    page_dir = new brivna::test::TempDir;
    write_pages(*page_dir);
    ASSERT_TRUE(the_app().start(std::string(BRIVNA_BINARY_DIR) + "/brivna",
                                {*page_dir / "first.html"}));
  }
  static void TearDownTestSuite() {
    delete page_dir;
    page_dir = nullptr;
  }
  // The pages the window shows: colours of their own, and the defaults.
  static void write_pages(const brivna::test::TempDir& dir) {
    std::string filler;
    for (int i = 0; i < 120; ++i) filler += "<p>filler " + std::to_string(i);
    brivna::test::write_file(
        dir / "first.html",
        "<title>First</title><body bgcolor=#ffff00 text=#ff0000 link=#00ff00>"
        "<h1>HHHHHHHH</h1><p>MMMMMMMM MMMMMMMM <a href=second.html>LLLLLLLL LLLLLLLL</a>"
        "<ul><li>one<li>two</ul><hr>" + filler +
        "<p><a name=far>FFFFFFFF</a>" + filler + "<p>end</body>");
    brivna::test::write_file(dir / "second.html",
                             "<title>Second</title><p>plain <a href=first.html>back</a>");
  }
  // What the view shows now, as a picture of its client area.
  static wxImage view_picture(bs::CWinbrivnaView& view) {
    wxSize size = view.GetClientSize();
    wxBitmap bitmap(size);
    {
      wxMemoryDC dc(bitmap);
      view.paint_into(dc, wxRect(wxPoint(0, 0), size));
    }
    return bitmap.ConvertToImage();
  }
  // How many pixels of a colour a picture holds, within the spread that
  // smoothed glyph edges give (each channel within 70 of the colour's).
  static int count_colour(const wxImage& image, int r, int g, int b) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        count += near(image, x, y, r, g, b);
    return count;
  }
  static bool near(const wxImage& image, int x, int y, int r, int g, int b) {
    return std::abs(image.GetRed(x, y) - r) < 70 && std::abs(image.GetGreen(x, y) - g) < 70 &&
           std::abs(image.GetBlue(x, y) - b) < 70;
  }
  static brivna::test::TempDir* page_dir;
  bs::CMainFrame* frame() { return the_app().frame(); }
};
brivna::test::TempDir* Gui::page_dir = nullptr;

TEST_F(Gui, StartUpShowsTheMainWindowWithTitleMenuAndTheFirstPage) {
  ASSERT_NE(frame(), nullptr);
  EXPECT_TRUE(frame()->IsShown());
  EXPECT_EQ(frame()->GetTitle(), "First - Brivna");
  wxMenuBar* menu = frame()->GetMenuBar();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetMenuCount(), 7u);
  EXPECT_EQ(menu->GetMenuLabelText(0), "File");
  EXPECT_EQ(menu->GetMenuLabelText(6), "Help");
  // Commands keep their numbers behind wx's id limit.
  EXPECT_NE(menu->FindItem(bs::to_wx_id(57664)), nullptr);  // About
  EXPECT_NE(menu->FindItem(bs::to_wx_id(32788)), nullptr);  // Back
  EXPECT_EQ(frame()->GetStatusBar()->GetFieldsCount(), 5);
  ASSERT_NE(frame()->view(), nullptr);
  EXPECT_TRUE(frame()->view()->IsShown());
  ASSERT_NE(frame()->view()->document(), nullptr);
  EXPECT_EQ(frame()->view()->document()->title(), "First");
  wxSize size = frame()->view()->GetClientSize();
  EXPECT_GT(size.x, 100);
  EXPECT_GT(size.y, 100);
}

// The toolkit was started without its GL stack (a driver mapped would mean
// a tenth of a second and tens of megabytes more at every start), and the
// setting that turned it off is not left for the programs we start.
TEST_F(Gui, TheToolkitStartedWithoutItsGlStack) {
  if (std::getenv("GDK_GL")) GTEST_SKIP() << "GDK_GL is set outside: the user's choice is kept";
  std::ifstream maps("/proc/self/maps");
  ASSERT_TRUE(maps);
  std::string line, mapped;
  while (std::getline(maps, line))
    if (line.find("_dri.so") != std::string::npos || line.find("libGLX") != std::string::npos ||
        line.find("libEGL") != std::string::npos)
      mapped += line + "\n";
  EXPECT_EQ(mapped, "");
}

// Windows a page does not need are made when first asked for, and then hold
// what they would have held: a new main window shows two plain pages with no
// source or history window, search bar or security picture made.
TEST_F(Gui, WindowsAPageDoesNotNeedAreMadeWhenFirstAskedFor) {
  auto* second = new bs::CMainFrame();
  bs::CWinbrivnaView& view = *second->view();
  auto dialogs = [&view] {
    int count = 0;
    for (wxWindow* child : view.GetChildren()) count += wxDynamicCast(child, wxDialog) != nullptr;
    return count;
  };
  const std::string first = "file://" + (*page_dir / "first.html");
  const std::string second_page = "file://" + (*page_dir / "second.html");
  ASSERT_TRUE(view.navigate(first));
  ASSERT_TRUE(view.navigate(second_page, true));
  EXPECT_EQ(dialogs(), 0);
  EXPECT_TRUE(view.has_source());
  EXPECT_EQ(second->search_field(), nullptr);
  EXPECT_FALSE(second->search_bar_shown());
  int pictures = 0;
  for (wxWindow* child : second->GetStatusBar()->GetChildren())
    pictures += wxDynamicCast(child, wxStaticBitmap) != nullptr;
  EXPECT_EQ(pictures, 0);
  EXPECT_FALSE(second->signed_indicator_shown());
  EXPECT_FALSE(second->enciphered_indicator_shown());

  bs::SourceWindow& source = view.source_window();
  EXPECT_EQ(dialogs(), 1);
  EXPECT_TRUE(source.has_source());
  EXPECT_NE(bs::from_wx(source.text_control()->GetValue()).find("<title>Second"),
            std::string::npos);
  EXPECT_EQ(source.address(), second_page);
  EXPECT_EQ(bs::from_wx(source.GetTitle()), bs::source_caption(second_page));
  EXPECT_EQ(&view.source_window(), &source) << "made once";

  bs::HistoryWindow& history = view.history_window();
  EXPECT_EQ(dialogs(), 2);
  ASSERT_EQ(history.list()->rows().size(), 2u);
  EXPECT_EQ(history.list()->rows()[0].node->url, first);
  EXPECT_EQ(history.list()->rows()[1].node->url, second_page);
  EXPECT_EQ(history.list()->GetSelection(), 1) << "the page shown is selected";
  // Made, they follow the visits as before: a page shown again from memory
  // shows its own source.
  ASSERT_TRUE(view.navigate(first, true));
  EXPECT_EQ(history.list()->GetSelection(), 0) << "the list follows the visit";
  EXPECT_EQ(source.address(), first);
  ASSERT_TRUE(view.reload());
  EXPECT_EQ(source.address(), first);
  second->Destroy();
  // The main window's view has the core's hooks again.
  brivna::test::pump_for(100);
  ASSERT_TRUE(frame()->view()->navigate(first));
  EXPECT_EQ(frame()->view()->document()->title(), "First");
}

// The page in the window: its own background, text and link colours, the
// link underlined, bullets and a rule; a page that sets no colours gets the
// white background, black text and the default link colours (its link, to
// the page visited before it, in the visited purple).
TEST_F(Gui, PagesArePaintedInTheirColours) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  wxImage page = view_picture(view);
  EXPECT_EQ(page.GetRed(2, 2), 255);  // BGCOLOR yellow at the corner
  EXPECT_EQ(page.GetGreen(2, 2), 255);
  EXPECT_EQ(page.GetBlue(2, 2), 0);
  EXPECT_GT(count_colour(page, 255, 0, 0), 50) << "text in TEXT red";
  EXPECT_GT(count_colour(page, 0, 255, 0), 50) << "the link in LINK green";
  EXPECT_GT(count_colour(page, 0, 0, 0), 10) << "bullets";
  EXPECT_GT(count_colour(page, 255, 255, 255), 20) << "the rule's light edge";
  EXPECT_GT(count_colour(page, 128, 128, 128), 20) << "the rule's shaded edge";
  // The link's underline: one unbroken row of ink under the whole piece
  // (the letters alone leave gaps between them). Ink is anything the
  // yellow background lost red to.
  ASSERT_FALSE(view.hit_tables().anchors.empty());
  const auto& link = view.hit_tables().anchors.front().box;
  int longest = 0;
  for (int y = link.top; y < link.bottom + 3 && y < page.GetHeight(); ++y) {
    int run = 0;
    for (int x = link.left; x < link.right; ++x) {
      run = page.GetRed(x, y) < 230 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GT(longest, (link.right - link.left) * 3 / 4);

  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "second.html"), true));
  EXPECT_EQ(view.document()->title(), "Second");
  // The source window holds what was read, the history window the visits.
  ASSERT_TRUE(view.source_window().has_source());
  EXPECT_NE(bs::from_wx(view.source_window().text_control()->GetValue()).find("<title>Second"),
            std::string::npos);
  EXPECT_EQ(view.source_window().address(), "file://" + (*page_dir / "second.html"));
  EXPECT_GE(view.history_window().list()->rows().size(), 2u);
  wxImage plain = view_picture(view);
  EXPECT_EQ(plain.GetRed(2, 2), 0xFF);  // the default white
  EXPECT_EQ(plain.GetGreen(2, 2), 0xFF);
  EXPECT_GT(count_colour(plain, 0x55, 0x1A, 0x8B), 10) << "the visited purple link";
  EXPECT_EQ(count_colour(plain, 0, 0, 0xEE), 0) << "no unvisited link on the page";
  EXPECT_GT(count_colour(plain, 0, 0, 0), 10) << "black text";
}

// "#name" scrolls to the anchor; a name no anchor has goes to the top; "#"
// alone stays.
TEST_F(Gui, FragmentsScrollToTheirAnchor) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html") + "#far"));
  const int far = view.scroll_position().y;
  EXPECT_GT(far, 0);
  ASSERT_TRUE(view.navigate("#"));
  EXPECT_EQ(view.scroll_position().y, far);
  ASSERT_TRUE(view.navigate("#nothing-has-this-name"));
  EXPECT_EQ(view.scroll_position().y, 0);
  ASSERT_TRUE(view.navigate("#far"));
  EXPECT_EQ(view.scroll_position().y, far);
}

// Back and Forward take documents from the cache at the place they were
// left; Reload loads again without a new visit; a visited link changes colour.
TEST_F(Gui, BackForwardAndReloadFollowTheVisitList) {
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::write_file(*page_dir / "third.html",
                           "<title>Third</title><p><a href=fourth.html>unvisited</a>");
  brivna::test::write_file(*page_dir / "fourth.html", "<title>Fourth</title><p>end");
  const std::string first = "file://" + (*page_dir / "first.html");
  const std::string third = "file://" + (*page_dir / "third.html");
  ASSERT_TRUE(view.navigate(first));
  view.scroll_to_y(400);
  const int left_at = view.scroll_position().y;
  EXPECT_GT(left_at, 0);
  ASSERT_TRUE(view.navigate(third, true));
  const bh::CWinbrivnaDoc* third_document = view.document();
  wxImage unvisited = view_picture(view);
  EXPECT_GT(count_colour(unvisited, 0, 0, 255), 10);
  ASSERT_TRUE(view.can_go_back());
  EXPECT_FALSE(view.can_go_forward());
  // The menu items follow the visit list.
  auto enabled = [&](int command) {
    wxUpdateUIEvent event(bs::to_wx_id(command));
    event.SetEventObject(frame());
    frame()->GetEventHandler()->ProcessEvent(event);
    return event.GetEnabled();
  };
  EXPECT_TRUE(enabled(32788));   // Back
  EXPECT_FALSE(enabled(32789));  // Forward
  EXPECT_TRUE(enabled(32794));   // Reload
  EXPECT_TRUE(enabled(57636));   // Find
  // Back: the same document object, no new load, at the place it was left.
  ASSERT_TRUE(view.back());
  EXPECT_EQ(view.document()->title(), "First");
  EXPECT_EQ(view.scroll_position().y, left_at);
  ASSERT_TRUE(view.can_go_forward());
  EXPECT_TRUE(enabled(32789));
  ASSERT_TRUE(view.forward());
  EXPECT_EQ(view.document(), third_document);
  // Reload builds a new document and adds no entry.
  const std::size_t entries = view.history().visits().entries().size();
  ASSERT_TRUE(view.reload());
  EXPECT_EQ(view.document()->title(), "Third");
  EXPECT_EQ(view.history().visits().entries().size(), entries);
  // Once fourth.html was visited, the link to it is drawn in the visited
  // colour (here the user's: set it to red to tell them apart).
  bp::SettingsRecord* settings = bp::app().settings;
  ASSERT_NE(settings, nullptr);
  const bp::Colour saved = settings->visited_anchor_color;
  settings->visited_anchor_color = bp::make_colour(255, 0, 0);
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "fourth.html"), true));
  ASSERT_TRUE(view.back());
  wxImage visited = view_picture(view);
  EXPECT_GT(count_colour(visited, 255, 0, 0), 10);
  EXPECT_LT(count_colour(visited, 0, 0, 255), 3);
  settings->visited_anchor_color = saved;
}

// Find scrolls the match's line to the top, goes on from there, and at the
// end says so and starts over.
TEST_F(Gui, FindScrollsToTheMatchAndWrapsWithTheMessage) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  view.scroll_to_y(0);
  // The message boxes are recorded, not shown.
  brivna::test::ScopedPrompt prompt;
  EXPECT_EQ(view.find_next("FILLER 100", false), bl::FindOutcome::Found);
  const int first_match = view.scroll_position().y;
  EXPECT_GT(first_match, 0);
  // The page holds "filler 100" twice (before and after the anchor).
  EXPECT_EQ(view.find_next("FILLER 100", false), bl::FindOutcome::Found);
  EXPECT_GT(view.scroll_position().y, first_match);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_EQ(view.find_next("FILLER 100", true), bl::FindOutcome::ReachedEnd);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, "Reached end of document.");
  EXPECT_EQ(prompt.questions[0].caption, "Find");
  EXPECT_EQ(view.find_next("filler 100", true), bl::FindOutcome::Found);
  EXPECT_EQ(view.scroll_position().y, first_match);
}

// A server's 404 page is shown as the document, with no message over it.
TEST_F(Gui, AnErrorPageIsShown) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::thread server([listener] {
    int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
    (void)::read(client, buffer, sizeof buffer);
    const std::string reply =
        "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"
        "<title>Not here</title><h1>Nothing here</h1>";
    (void)::write(client, reply.data(), reply.size());
    ::close(client);
  });
  brivna::test::ScopedPrompt prompt;
  bs::CWinbrivnaView& view = *frame()->view();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/missing.html";
  EXPECT_TRUE(view.navigate(url));
  server.join();
  ::close(listener);
  ASSERT_NE(view.document(), nullptr);
  EXPECT_EQ(view.document()->title(), "Not here");
  EXPECT_TRUE(prompt.questions.empty());
}

// Saving to disk writes the exact bytes; the dialog proposes the address's
// last segment; cancelling and a failed transfer leave no file and no busy
// state behind.
TEST_F(Gui, SavingToDiskWritesTheExactBytes) {
  brivna::test::ScopedPrompt prompt;
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::TempDir out;
  const std::string bytes = std::string("GIF89a\0\x01\xFF\r\n<html>\xE9", 17) + std::string(70000, 'z');
  brivna::test::write_file(*page_dir / "data.bin", bytes);
  const std::string source = "file://" + (*page_dir / "data.bin");

  ASSERT_TRUE(view.save_to_disk(source, out / "given.bin"));
  EXPECT_TRUE(brivna::test::read_file(out / "given.bin") == bytes) << "given.bin differs";

  prompt.save_paths.push_back(out / "chosen.bin");
  ASSERT_TRUE(view.save_to_disk(source + "#part"));
  ASSERT_EQ(prompt.save_proposals.size(), 1u);
  EXPECT_EQ(prompt.save_proposals[0], "data.bin");
  EXPECT_TRUE(brivna::test::read_file(out / "chosen.bin") == bytes) << "chosen.bin differs";

  prompt.save_paths.push_back(std::nullopt);  // Cancel
  EXPECT_FALSE(view.save_to_disk(source));
  EXPECT_TRUE(prompt.questions.empty());

  EXPECT_FALSE(view.save_to_disk("file://" + (*page_dir / "no-such.bin"), out / "none.bin"));
  EXPECT_FALSE(std::filesystem::exists(out / "none.bin"));
  ASSERT_FALSE(prompt.questions.empty());
  EXPECT_EQ(prompt.questions.back().text, "Unable to transfer file");
  EXPECT_EQ(prompt.questions.back().caption, "Brivna");

  // Nothing is left busy: a navigation goes ahead.
  EXPECT_FALSE(bs::navigation_flags().busy);
  EXPECT_TRUE(view.navigate("file://" + (*page_dir / "second.html")));
}

// Stands in for the images code: each picture takes a while (the event loop
// runs meanwhile, as during a real fetch) and arrives 60 x 50 pixels.
class SlowPictures : public bb::InlineImageLoader {
 public:
  explicit SlowPictures(bs::CWinbrivnaView& view) : view_(view) {}
  std::vector<std::string> fetched;
  std::function<void()> on_first;

  bb::ImageLoadOutcome load(bh::CWinbrivnaDoc&, bh::ImageRecord& image) override {
    fetched.push_back(image.source.substr(image.source.rfind('/') + 1));
    if (fetched.size() == 1 && on_first) wxTheApp->CallAfter(on_first);
    brivna::test::pump_for(100);
    if (bs::navigation_flags().stop) return bb::ImageLoadOutcome::Stopped;
    image.width = 60;
    image.height = 50;
    view_.picture_resized(0);
    return bb::ImageLoadOutcome::Loaded;
  }

 private:
  bs::CWinbrivnaView& view_;
};

// Pictures arrive after the page is shown and it is laid out again for their
// size; two clicks while they load stop the pass, and only the second runs,
// after it.
TEST_F(Gui, TheImagePassRunsAfterThePageAndDefersNavigations) {
  bs::CWinbrivnaView& view = *frame()->view();
  bp::SettingsRecord* settings = bp::app().settings;
  ASSERT_NE(settings, nullptr);
  const double saved_redraw = settings->redraw_time;
  settings->redraw_time = 0;  // repaint (and lay out) after every picture
  brivna::test::write_file(*page_dir / "pictures.html",
                           "<title>Pictures</title><p><img src=a.gif><img src=b.gif>");
  brivna::test::write_file(*page_dir / "more-pictures.html",
                           "<title>More</title><p><img src=c.gif><img src=d.gif><img src=e.gif>");
  brivna::test::write_file(*page_dir / "clicked-first.html", "<title>Clicked first</title>");
  brivna::test::write_file(*page_dir / "clicked-second.html", "<title>Clicked second</title>");
  auto loader = std::make_unique<SlowPictures>(view);
  SlowPictures& pictures = *loader;
  view.set_image_loader(std::move(loader));

  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "pictures.html")));
  EXPECT_FALSE(view.image_pass_running()) << "the page is shown first";
  auto image_widths = [&] {
    std::vector<int> widths;
    for (const bl::CLineList& node : view.line_layout().nodes())
      if (node.kind == bl::PieceKind::Image) widths.push_back(node.width);
    return widths;
  };
  EXPECT_EQ(image_widths(), (std::vector<int>{26 + 8, 26 + 8})) << "placeholders";
  ASSERT_TRUE(pump_until([&] { return pictures.fetched.size() == 2 && !view.image_pass_running(); }));
  EXPECT_EQ(pictures.fetched, (std::vector<std::string>{"a.gif", "b.gif"}));
  EXPECT_EQ(image_widths(), (std::vector<int>{60 + 8, 60 + 8})) << "laid out for the pictures";

  // Two clicks during the first picture of the next page.
  pictures.fetched.clear();
  bool deferred[2] = {false, false};
  pictures.on_first = [&] {
    deferred[0] = view.navigate("file://" + (*page_dir / "clicked-first.html"), true);
    deferred[1] = view.navigate("file://" + (*page_dir / "clicked-second.html"), true);
    EXPECT_EQ(view.document()->title(), "More") << "nothing loads inside the pass";
    ASSERT_TRUE(view.deferred_navigation());
    EXPECT_EQ(view.deferred_navigation()->url, "file://" + (*page_dir / "clicked-second.html"));
  };
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "more-pictures.html")));
  ASSERT_TRUE(pump_until([&] { return view.document()->title() == "Clicked second"; }));
  EXPECT_TRUE(deferred[0] && deferred[1]);
  EXPECT_EQ(pictures.fetched, std::vector<std::string>{"c.gif"}) << "the pass stopped";
  for (const bh::CWinbrivnaDoc* document : view.document_cache().documents())
    EXPECT_NE(document->title(), "Clicked first") << "only the latest deferred one ran";
  EXPECT_FALSE(view.deferred_navigation());
  // It went as a followed link: a child of the page it was clicked on.
  const bb::HistoryNode* node = view.history().tree().current();
  ASSERT_TRUE(node && node->parent);
  EXPECT_EQ(node->parent->title, "More");

  view.set_default_image_loader();
  settings->redraw_time = saved_redraw;
}

// Fails every picture at once: enough for an image pass to run.
class NoPictures : public bb::InlineImageLoader {
 public:
  bb::ImageLoadOutcome load(bh::CWinbrivnaDoc&, bh::ImageRecord&) override {
    return bb::ImageLoadOutcome::Failed;
  }
};

// What goes on the wire: a typed address sends no Referer, a followed link
// its page's address; HEAD shows the header and keeps the page on view; a
// form's answer dropped from memory is posted again from the history only
// when the user says so.
TEST_F(Gui, RequestsCarryTheReferringPageTheMethodAndTheFormBody) {
  brivna::test::ScriptedHttpServer server;
  ASSERT_TRUE(server.started());
  auto html = [](const std::string& title) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>" + title +
           "</title><p><img src=x.gif>" + title;
  };
  brivna::test::ScopedPrompt prompt;
  bp::SettingsRecord* settings = bp::app().settings;
  const int saved_percent = settings->memory_cache_percent;
  settings->memory_cache_percent = 0;  // keep only the shown and the newest document
  bs::CWinbrivnaView& view = *frame()->view();
  view.set_image_loader(std::make_unique<NoPictures>());
  auto header_of = [](const std::string& request) { return request.substr(0, request.find("\r\n\r\n")); };

  ASSERT_TRUE(server.reply("/typed.html", html("Typed")));
  ASSERT_TRUE(view.navigate(server.url("/typed.html")));
  auto got = server.requests("/typed.html");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].find("Referer:"), std::string::npos);

  ASSERT_TRUE(server.reply("/linked.html", html("Linked")));
  ASSERT_TRUE(view.navigate(server.url("/linked.html"), true));
  got = server.requests("/linked.html");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(header_of(got[0]).find("\r\nReferer: " + server.url("/typed.html")), std::string::npos)
      << got[0];

  ASSERT_TRUE(server.reply("/linked.html",
                           "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nX-Probe: yes\r\n\r\n"));
  bs::Navigation head;
  head.request = brivna::retrieval::Request::head();
  EXPECT_FALSE(view.navigate(server.url("/linked.html"), head));
  got = server.requests("/linked.html");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("HEAD /linked.html HTTP/1.0\r\n", 0), 0u) << got[0];
  EXPECT_EQ(view.document()->title(), "Linked") << "HEAD never replaces the page";
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_NE(prompt.questions[0].text.find("X-Probe: yes"), std::string::npos);
  prompt.questions.clear();

  // A form's answer, then a page after it: the answer leaves memory once
  // its image pass has counted it.
  ASSERT_TRUE(server.reply("/answer", html("Answer")));
  bs::Navigation post;
  post.request = brivna::retrieval::Request::post("q=two+words&n=1");
  ASSERT_TRUE(view.navigate(server.url("/answer"), post));
  got = server.requests("/answer");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("POST /answer HTTP/1.0\r\n", 0), 0u);
  ASSERT_TRUE(pump_until([&] { return !view.image_pass_running(); }));
  brivna::test::pump_for(50);
  ASSERT_TRUE(server.reply("/after.html", html("After")));
  ASSERT_TRUE(view.navigate(server.url("/after.html")));
  for (const bh::CWinbrivnaDoc* document : view.document_cache().documents())
    ASSERT_NE(document->title(), "Answer") << "the test needs the answer dropped";

  // Back to the answer: asked first; No leaves everything as it was.
  prompt.answers.push_back(bp::IDNO);
  const auto position = view.history().visits().position();
  EXPECT_FALSE(view.back());
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, bs::RESEND_FORM_QUESTION);
  EXPECT_EQ(view.history().visits().position(), position) << "the visit list is put back";
  EXPECT_EQ(view.document()->title(), "After");
  EXPECT_TRUE(server.requests("/answer").empty());
  // Yes sends the same form again.
  prompt.answers.push_back(bp::IDYES);
  ASSERT_TRUE(server.reply("/answer", html("Answer")));
  ASSERT_TRUE(view.back());
  got = server.requests("/answer");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("POST /answer HTTP/1.0\r\n", 0), 0u);
  EXPECT_EQ(got[0].substr(got[0].find("\r\n\r\n") + 4, 15), "q=two+words&n=1");
  EXPECT_EQ(view.document()->title(), "Answer");
  EXPECT_EQ(server.forget(), 0);

  ASSERT_TRUE(pump_until([&] { return !view.image_pass_running(); }));
  view.set_default_image_loader();
  settings->memory_cache_percent = saved_percent;
}

// The link under the pointer: its address in the status bar (an image map's
// with the point, clamped to the picture), and what a click does with each
// modifier key.
TEST_F(Gui, LinksAreShownFollowedSavedAndCopiedByTheirModifierKeys) {
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::write_file(*page_dir / "links.html",
                           "<title>Links</title><p><a href=second.html>TEXTLINK</a> "
                           "<a href=map.html><img src=map.gif ismap width=100 height=50 border=2></a>"
                           " <a href=ftp://h/f.txt>FTPLINK</a>");
  const std::string links = "file://" + (*page_dir / "links.html");
  ASSERT_TRUE(view.navigate(links));
  view_picture(view);  // painting fills the hit tables
  const auto& anchors = view.hit_tables().anchors;
  ASSERT_EQ(anchors.size(), 3u);
  const bl::Box text = anchors[0].box, map = anchors[1].box, ftp = anchors[2].box;
  EXPECT_EQ(view.status_text_at(text.left + 1, text.top + 1), "file://" + (*page_dir / "second.html"));
  EXPECT_EQ(view.status_text_at(text.left - 5, text.top + 1), "") << "beside the link";
  struct Case {
    int dx, dy;  // from the box's corner; the picture starts 2 pixels in
    const char* point;
  } points[] = {{2, 2, "?0,0"}, {12, 7, "?10,5"}, {0, 0, "?0,0"},
                {map.right - map.left, map.bottom - map.top, "?100,50"}};
  for (const Case& c : points)
    EXPECT_EQ(view.status_text_at(map.left + c.dx, map.top + c.dy),
              "file://" + (*page_dir / "map.html") + c.point)
        << c.dx << "," << c.dy;

  // The status bar follows the pointer.
  wxMouseEvent move(wxEVT_MOTION);
  const wxPoint origin = view.scroll_position();
  move.SetPosition(wxPoint(text.left + 1 - origin.x, text.top + 1 - origin.y));
  view.GetEventHandler()->ProcessEvent(move);
  EXPECT_EQ(frame()->pane_text(bp::PANE_MESSAGE), "file://" + (*page_dir / "second.html"));

  brivna::test::ScopedPrompt prompt;
  // Ctrl+Shift copies the address and loads nothing.
  ASSERT_TRUE(view.click_at(map.left + 12, map.top + 7, true, true));
  EXPECT_EQ(view.document()->title(), "Links");
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject copied;
  EXPECT_TRUE(wxTheClipboard->GetData(copied));
  wxTheClipboard->Close();
  EXPECT_EQ(bs::from_wx(copied.GetText()), "file://" + (*page_dir / "map.html") + "?10,5");
  // Ctrl asks for the header, of web addresses only.
  EXPECT_FALSE(view.click_at(ftp.left + 1, ftp.top + 1, false, true));
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, "Only web (http and https) addresses can be asked for their header.");
  // Shift saves the link's document instead of showing it.
  brivna::test::TempDir out;
  prompt.save_paths.push_back(out / "saved.html");
  ASSERT_TRUE(view.click_at(text.left + 1, text.top + 1, true, false));
  EXPECT_EQ(view.document()->title(), "Links");
  EXPECT_EQ(brivna::test::read_file(out / "saved.html"),
            brivna::test::read_file(*page_dir / "second.html"));
  // A plain click follows the link, as a link: the history knows it came
  // from this page.
  ASSERT_TRUE(view.click_at(text.left + 1, text.top + 1, false, false));
  EXPECT_EQ(view.document()->title(), "Second");
  ASSERT_TRUE(view.history().tree().current()->visited_before);
  EXPECT_EQ(view.history().tree().current()->visited_before->title, "Links");

  // Load-to-disk mode turns a plain click into a save; its pane says so.
  ASSERT_TRUE(view.back());
  view_picture(view);
  ASSERT_TRUE(view.handle_command(32803));
  EXPECT_TRUE(bs::navigation_flags().to_disk);
  EXPECT_NE(frame()->pane_text(bp::PANE_DISK_MODE), "");
  prompt.save_paths.push_back(out / "mode.html");
  ASSERT_TRUE(view.click_at(text.left + 1, text.top + 1, false, false));
  EXPECT_EQ(view.document()->title(), "Links");
  EXPECT_TRUE(std::filesystem::exists(out / "mode.html"));
  ASSERT_TRUE(view.handle_command(32803));
  EXPECT_FALSE(bs::navigation_flags().to_disk);
  EXPECT_EQ(frame()->pane_text(bp::PANE_DISK_MODE), "");

  // The popup's menu by what is under the point.
  EXPECT_EQ(view.prepare_popup(text.left + 1, text.top + 1), 0);
  EXPECT_EQ(view.prepare_popup(map.left + 5, map.top + 5), 2);
  EXPECT_EQ(view.prepare_popup(text.left - 5, text.top + 1), 3);
  // ... and its commands: copy the page's address where there is no link.
  ASSERT_TRUE(view.handle_command(32853));
  ASSERT_TRUE(wxTheClipboard->Open());
  EXPECT_TRUE(wxTheClipboard->GetData(copied));
  wxTheClipboard->Close();
  EXPECT_EQ(bs::from_wx(copied.GetText()), links);
}

// B, F, R and C act alone; with Ctrl, Alt or Meta held they are the menus'
// (Ctrl+F finds, Alt+F opens the File menu). Alt+Left and Alt+Right go back
// and forward. Typed addresses lose their blanks and are remembered.
TEST_F(Gui, LetterKeysAndTypedAddresses) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.open_typed_address("  file://" + (*page_dir / "first.html") + " \r\n"));
  EXPECT_EQ(view.last_typed_address(), "file://" + (*page_dir / "first.html"));
  ASSERT_TRUE(view.open_local_file(*page_dir / "second.html"));
  EXPECT_EQ(view.document()->title(), "Second");
  bool skipped = false;
  auto key = [&](int code, int modifiers) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.SetEventObject(&view);
    event.m_keyCode = code;
    event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    event.m_altDown = (modifiers & wxMOD_ALT) != 0;
    event.m_metaDown = (modifiers & wxMOD_META) != 0;
    event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    view.GetEventHandler()->ProcessEvent(event);
    skipped = event.GetSkipped();
    return view.document()->title();
  };
  EXPECT_EQ(key('B', wxMOD_NONE), "First");
  EXPECT_FALSE(skipped);
  EXPECT_EQ(key('F', wxMOD_NONE), "Second");
  struct Case {
    int code;
    int modifiers;
  } theirs[] = {{'B', wxMOD_CONTROL}, {'B', wxMOD_ALT},   {'B', wxMOD_META},
                {'B', wxMOD_SHIFT},   {'H', wxMOD_ALT},   {'C', wxMOD_CONTROL},
                {'R', wxMOD_CONTROL | wxMOD_SHIFT},       {WXK_LEFT, wxMOD_CONTROL},
                {WXK_LEFT, wxMOD_NONE}, {WXK_RIGHT, wxMOD_ALT | wxMOD_SHIFT}};
  for (const Case& c : theirs) {
    bs::navigation_flags().stop = false;
    EXPECT_EQ(key(c.code, c.modifiers), "Second") << c.code << " with " << c.modifiers;
    EXPECT_TRUE(skipped) << c.code << " with " << c.modifiers << " is left to the menus";
    EXPECT_FALSE(bs::navigation_flags().stop) << c.code;
  }
  EXPECT_EQ(key(WXK_LEFT, wxMOD_ALT), "First");
  EXPECT_FALSE(skipped);
  EXPECT_EQ(key(WXK_RIGHT, wxMOD_ALT), "Second");
  key('C', wxMOD_NONE);
  EXPECT_TRUE(bs::navigation_flags().stop);
  const std::size_t entries = view.history().visits().entries().size();
  EXPECT_EQ(key('R', wxMOD_NONE), "Second");
  EXPECT_EQ(view.history().visits().entries().size(), entries);
}

// The URL box: each shown page goes to its top; Enter loads what it holds,
// completed; a load that fails selects the first line again.
TEST_F(Gui, TheUrlBoxListsShownPagesAndLoadsWhatIsTyped) {
  bs::CWinbrivnaView& view = *frame()->view();
  wxComboBox& box = *frame()->url_box();
  const std::string first = "file://" + (*page_dir / "first.html");
  const std::string second = "file://" + (*page_dir / "second.html");
  ASSERT_TRUE(view.navigate(first));
  ASSERT_TRUE(view.navigate(second));
  EXPECT_EQ(bs::from_wx(box.GetValue()), second);
  ASSERT_GE(box.GetCount(), 2u);
  EXPECT_EQ(bs::from_wx(box.GetString(0)), second);
  EXPECT_EQ(bs::from_wx(box.GetString(1)), first);
  EXPECT_EQ(frame()->url_list().entries()[0].title, "Second");

  box.SetValue(bs::to_wx("First page  -  " + first));
  ASSERT_TRUE(frame()->go_to_url_box());
  EXPECT_EQ(view.document()->title(), "First");
  EXPECT_EQ(bs::from_wx(box.GetString(0)), first);

  brivna::test::ScopedPrompt prompt;
  box.SetValue(bs::to_wx("file://" + (*page_dir / "no-such-page.html")));
  EXPECT_FALSE(frame()->go_to_url_box());
  EXPECT_EQ(bs::from_wx(box.GetValue()), first) << "the first line again";
}

// While a load runs the frame says so: "BUSY", the URL box disabled, the
// icon turning; closing is refused then. A click on the icon stops.
// Closing during a load is tried from outside (tests/slow_pages.sh): the
// window would close here, under the other tests.
TEST_F(Gui, TheFrameShowsALoad) {
  bs::CWinbrivnaView& view = *frame()->view();
  std::string big = "<title>Big</title>";
  for (int i = 0; i < 4000; ++i) big += "<p>line " + std::to_string(i);
  brivna::test::write_file(*page_dir / "big.html", big);
  brivna::test::ScopedPrompt prompt;
  bool box_enabled = true, icon_running = false;
  wxString busy_text;
  wxTheApp->CallAfter([&] {
    busy_text = frame()->pane_text(bp::PANE_BUSY);
    box_enabled = frame()->url_box()->IsEnabled();
    icon_running = frame()->activity_icon()->running();
  });
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "big.html")));
  EXPECT_EQ(busy_text, "BUSY");
  EXPECT_FALSE(box_enabled);
  EXPECT_TRUE(icon_running);
  EXPECT_TRUE(prompt.questions.empty());
  ASSERT_NE(frame(), nullptr);
  EXPECT_EQ(frame()->pane_text(bp::PANE_MESSAGE), "Done");
  // Afterwards all is back.
  EXPECT_EQ(frame()->pane_text(bp::PANE_BUSY), "");
  EXPECT_TRUE(frame()->url_box()->IsEnabled());
  EXPECT_FALSE(frame()->activity_icon()->running());
  // The icon stops a load when clicked.
  wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
  frame()->activity_icon()->GetEventHandler()->ProcessEvent(down);
  frame()->activity_icon()->GetEventHandler()->ProcessEvent(up);
  EXPECT_TRUE(bs::navigation_flags().stop);
}

// Hotlists marked as menus sit before Help; their entries load their pages.
TEST_F(Gui, HotlistMenusGoBeforeHelpAndLoadTheirEntries) {
  wxMenuBar& bar = *frame()->GetMenuBar();
  const std::size_t plain = bar.GetMenuCount();
  const std::string second = "file://" + (*page_dir / "second.html");
  bb::HotlistSource pages{"Pages", {{"Second", second, {}, false}}};
  bb::HotlistSource more{"Help me", {{"First", "file://" + (*page_dir / "first.html"), {}, false}}};
  frame()->set_hotlist_menus({pages, more});
  ASSERT_EQ(bar.GetMenuCount(), plain + 2);
  EXPECT_EQ(bar.GetMenuLabel(plain - 1), "&Pages");
  EXPECT_EQ(bar.GetMenuLabel(plain), "Help &me")
      << "H is Help's, e Edit's, l Hotlist's, p the first hotlist's";
  EXPECT_EQ(bar.GetMenuLabelText(plain + 1), "Help");
  wxCommandEvent choose(wxEVT_MENU, 10001);
  frame()->GetEventHandler()->ProcessEvent(choose);
  EXPECT_EQ(frame()->view()->document()->title(), "Second");
  // Built again, not added twice; and gone when no hotlist is a menu.
  frame()->set_hotlist_menus({pages});
  EXPECT_EQ(bar.GetMenuCount(), plain + 1);
  frame()->set_hotlist_menus({});
  EXPECT_EQ(bar.GetMenuCount(), plain);
}

// An external tool is the command line in [Tools]; "(none)" is no tool.
TEST_F(Gui, ExternalToolsStartFromTheirCommandLines) {
  brivna::test::TempDir out;
  const std::string mark = out / "tool ran";
  bp::write_string("Tools", "Tool 5", "touch '" + mark + "'");
  bp::write_string("Tools", "Tool 6", "(none)");
  auto enabled = [&](int command) {
    wxUpdateUIEvent event(bs::to_wx_id(command));
    frame()->update_command(command, event);
    return event.GetEnabled();
  };
  EXPECT_TRUE(enabled(bs::ID_TOOL_5));
  EXPECT_FALSE(enabled(bs::ID_TOOL_6));
  ASSERT_TRUE(frame()->handle_command(bs::ID_TOOL_5));
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(mark); }));
  bp::write_string("Tools", "Tool 5", std::nullopt);
  bp::write_string("Tools", "Tool 6", std::nullopt);
}

// The status bar's indicators show what the page says of itself; over the
// signed one the signer is named.
TEST_F(Gui, SecurityIndicatorsFollowTheDocument) {
  frame()->set_security_indicators(true, true, "CN=Signer");
  EXPECT_TRUE(frame()->signed_indicator_shown());
  EXPECT_TRUE(frame()->enciphered_indicator_shown());
  wxWindow* indicator = nullptr;
  for (wxWindow* child : frame()->GetStatusBar()->GetChildren())
    if (child->IsShown() && !indicator) indicator = child;
  ASSERT_NE(indicator, nullptr);
  wxMouseEvent move(wxEVT_MOTION);
  indicator->GetEventHandler()->ProcessEvent(move);
  EXPECT_EQ(frame()->pane_text(bp::PANE_MESSAGE), "Document signed by: CN=Signer");
  // A page that is neither clears both.
  ASSERT_TRUE(frame()->view()->navigate("file://" + (*page_dir / "second.html")));
  EXPECT_FALSE(frame()->signed_indicator_shown());
  EXPECT_FALSE(frame()->enciphered_indicator_shown());
}

// A real WSGI endpoint that reports each request it got.
class FormEcho {
 public:
  FormEcho() : process_({"/usr/bin/python3", brivna::test::peers_dir() + "/form_echo.py"}) {
    port_ = std::atoi(process_.read_line(10000).c_str());
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  struct Request {
    std::string method, path, query, type, body;
  };
  Request next() {
    std::string line = process_.read_line(10000);
    Request r;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    if (fields.size() != 5) return r;
    r.method = fields[0];
    r.path = fields[1];
    r.query = fields[2];
    r.type = fields[3];
    for (std::size_t i = 0; i + 1 < fields[4].size(); i += 2)
      r.body += static_cast<char>(std::stoi(fields[4].substr(i, 2), nullptr, 16));
    return r;
  }

 private:
  brivna::test::ChildProcess process_;
  int port_ = 0;
};

// Forms in the page: controls filled in, sent by their button, by Enter and
// by an image input to a real endpoint; Reset brings the page's values back.
TEST_F(Gui, FormsAreFilledInSentAndReset) {
  FormEcho echo;
  ASSERT_GT(echo.port(), 0);
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::write_file(
      *page_dir / "form.html",
      "<title>Form</title><form action=\"" + echo.url("/s") + "\">"
      "<input name=q value=start><input type=checkbox name=c><input type=radio name=r value=1 checked>"
      "<input type=radio name=r value=2><select name=s><option value=a>A<option value=b>B</select>"
      "<select name=m multiple size=3><option>X<option>Y<option>Z</select>"
      "<textarea name=t></textarea><input type=submit name=go value=Go><input type=reset></form>"
      "<form action=\"" + echo.url("/post") + "\" method=post enctype=multipart/x-www-form-data>"
      "<input name=w></form>"
      "<form action=\"" + echo.url("/map") + "\"><input type=image src=i.gif name=map width=40 height=30>"
      "<input type=hidden name=h value=1></form>");
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "form.html")));
  const auto& forms = view.document()->forms();  // newest first
  ASSERT_EQ(forms.size(), 3u);
  bh::FormRecord& form = *forms[2];
  auto window = [&](std::size_t i) { return bs::FormWindows::window_of(*form.controls.at(i)); };
  auto* q = dynamic_cast<wxTextCtrl*>(window(0));
  auto* c = dynamic_cast<wxCheckBox*>(window(1));
  auto* r1 = dynamic_cast<wxRadioButton*>(window(2));
  auto* r2 = dynamic_cast<wxRadioButton*>(window(3));
  auto* s = dynamic_cast<wxChoice*>(window(4));
  auto* m = dynamic_cast<wxListBox*>(window(5));
  auto* t = dynamic_cast<wxTextCtrl*>(window(6));
  auto* go = dynamic_cast<wxButton*>(window(7));
  auto* reset = dynamic_cast<wxButton*>(window(8));
  ASSERT_TRUE(q && c && r1 && r2 && s && m && t && go && reset);
  EXPECT_TRUE(q->IsShown());
  EXPECT_EQ(q->GetValue(), "start");
  EXPECT_TRUE(r1->GetValue());
  EXPECT_FALSE(r2->GetValue());
  EXPECT_EQ(s->GetSelection(), 0);
  // Placed where the layout put them.
  const wxPoint at = q->GetPosition();
  bool found = false;
  for (const bl::CLineList& node : view.line_layout().nodes())
    if (node.control == form.controls[0].get()) {
      found = true;
      EXPECT_EQ(at, wxPoint(node.x + 2, node.y + 2) - view.scroll_position());
    }
  EXPECT_TRUE(found);

  // Tab and Shift+Tab walk the controls in page order.
  auto tab = [&](wxWindow* from, bool back) {
    from->SetFocus();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.SetEventObject(from);
    key.m_keyCode = WXK_TAB;
    key.m_shiftDown = back;
    from->GetEventHandler()->ProcessEvent(key);
    return wxWindow::FindFocus();
  };
  // A letter in a field is the field's, not Back's.
  const std::size_t visits = view.history().visits().entries().size();
  wxKeyEvent letter(wxEVT_CHAR_HOOK);
  letter.SetEventObject(q);
  letter.m_keyCode = 'B';
  q->GetEventHandler()->ProcessEvent(letter);
  EXPECT_EQ(view.document()->title(), "Form");
  EXPECT_EQ(view.history().visits().entries().size(), visits);
  EXPECT_EQ(tab(q, false), c);
  EXPECT_EQ(tab(c, true), q);
  // Round to the page's last stop: the image input, which Tab reaches as it
  // reaches links; one more Shift+Tab goes to the last control.
  EXPECT_EQ(tab(q, true), &view) << "round to the page's last stop";
  ASSERT_NE(view.focused_element(), nullptr);
  ASSERT_NE(view.focused_element()->image, nullptr);
  EXPECT_EQ(view.focused_element()->image->input_name, "map");
  ASSERT_TRUE(view.act_on_page_key(WXK_TAB, wxMOD_SHIFT));
  EXPECT_EQ(wxWindow::FindFocus(), bs::FormWindows::window_of(*forms[1]->controls.at(0)))
      << "back to the page's last control";

  q->SetValue("two words & more");
  c->SetValue(true);
  r2->SetValue(true);
  s->SetSelection(1);
  m->SetSelection(0);
  m->SetSelection(2);
  t->SetValue("l1\nl2");
  wxCommandEvent press(wxEVT_BUTTON, go->GetId());
  press.SetEventObject(go);
  go->GetEventHandler()->ProcessEvent(press);
  ASSERT_TRUE(pump_until([&] { return view.document()->title() == "Echo"; }));
  FormEcho::Request got = echo.next();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.path, "/s");
  EXPECT_EQ(got.query, "go=Go&q=two%20words%20%26%20more&c=on&r=2&s=b&m=X&m=Z&t=l1%0Al2");
  EXPECT_FALSE(q->IsShown()) << "another page is on view";

  // Back: the page as it was left; Reset brings its own values back.
  ASSERT_TRUE(view.back());
  EXPECT_TRUE(q->IsShown());
  EXPECT_EQ(q->GetValue(), "two words & more");
  wxCommandEvent clear(wxEVT_BUTTON, reset->GetId());
  clear.SetEventObject(reset);
  reset->GetEventHandler()->ProcessEvent(clear);
  EXPECT_EQ(q->GetValue(), "start");
  EXPECT_FALSE(c->GetValue());
  EXPECT_TRUE(r1->GetValue());
  EXPECT_EQ(s->GetSelection(), 0);
  wxArrayInt chosen;
  EXPECT_EQ(m->GetSelections(chosen), 0);
  EXPECT_EQ(t->GetValue(), "");

  // Enter in a text field sends its form: here a multipart POST.
  auto* w = dynamic_cast<wxTextCtrl*>(bs::FormWindows::window_of(*forms[1]->controls.at(0)));
  ASSERT_TRUE(w);
  w->SetValue(wxString::FromUTF8("caf\xC3\xA9"));
  wxCommandEvent enter(wxEVT_TEXT_ENTER, w->GetId());
  enter.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(enter);
  ASSERT_TRUE(pump_until([&] { return view.document()->title() == "Echo"; }));
  got = echo.next();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/post");
  ASSERT_TRUE(got.type.starts_with("multipart/x-www-form-data; boundary=\"-mimesep-")) << got.type;
  // The page has no character set of its own: it was read, and is sent, as
  // windows-1252.
  EXPECT_NE(got.body.find("\r\nContent-Length: 4\r\nContent-ID: w\r\n\r\ncaf\xE9\r\n"),
            std::string::npos)
      << ::testing::PrintToString(got.body);

  // An image input sends the point clicked inside it, then its form.
  ASSERT_TRUE(view.back());
  view_picture(view);  // painting fills the hit tables
  const bl::CLineList* image = nullptr;
  for (const auto& entry : view.hit_tables().anchors)
    if (entry.node->image && entry.node->image->form) image = entry.node;
  ASSERT_NE(image, nullptr);
  const int border = image->image->border;
  ASSERT_TRUE(view.click_at(image->x + border + 7, image->y + border + 5, false, false));
  got = echo.next();
  EXPECT_EQ(got.path, "/map");
  EXPECT_EQ(got.query, "map.x=7&map.y=5&h=1");
}

// A searchable page shows the search bar; its words become the query.
TEST_F(Gui, ASearchablePageShowsTheSearchBar) {
  FormEcho echo;
  ASSERT_GT(echo.port(), 0);
  brivna::test::ScopedPrompt prompt;
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate(echo.url("/index?old=1")));
  echo.next();
  ASSERT_TRUE(view.navigate(echo.url("/index")));
  echo.next();
  ASSERT_TRUE(view.document()->searchable());
  EXPECT_TRUE(frame()->search_bar_shown());
  frame()->search_field()->SetValue("two words&more");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, frame()->search_field()->GetId());
  enter.SetEventObject(frame()->search_field());
  frame()->search_field()->GetEventHandler()->ProcessEvent(enter);
  EXPECT_EQ(view.document()->title(), "Echo");
  EXPECT_FALSE(frame()->search_bar_shown()) << "the answer is no index";
  FormEcho::Request got = echo.next();
  EXPECT_EQ(got.path, "/index");
  EXPECT_EQ(got.query, "two+words%26more");
  EXPECT_TRUE(prompt.questions.empty());
}

// A login form to a protected place: the credentials are asked once and
// the form goes again with them; a form whose answer moved is fetched with
// GET at the new place.
TEST_F(Gui, ALoginFormAndAFormWhoseAnswerMoved) {
  FormEcho echo;
  ASSERT_GT(echo.port(), 0);
  brivna::test::ScopedPrompt prompt;
  prompt.credentials.push_back(bp::Credentials{"user", "secret"});
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::write_file(
      *page_dir / "login.html",
      "<title>Login</title><form action=\"" + echo.url("/private") + "\" method=post>"
      "<input name=who value=me></form>"
      "<form action=\"" + echo.url("/redirect") + "\" method=post><input name=n value=1></form>");
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "login.html")));
  const auto& forms = view.document()->forms();  // newest first
  ASSERT_EQ(forms.size(), 2u);
  ASSERT_TRUE(view.submit_form(*forms[1]));
  EXPECT_EQ(view.document()->title(), "Echo");
  EXPECT_EQ(prompt.credentials_questions.size(), 1u);
  FormEcho::Request first = echo.next(), second = echo.next();
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(second.method, "POST");
  EXPECT_EQ(second.path, "/private");
  EXPECT_EQ(second.body, "who=me") << "the form again, with the credentials";

  ASSERT_TRUE(view.back());
  ASSERT_TRUE(view.submit_form(*view.document()->forms()[0]));
  EXPECT_EQ(view.document()->title(), "Echo");
  FormEcho::Request posted = echo.next(), landed = echo.next();
  EXPECT_EQ(posted.method, "POST");
  EXPECT_EQ(posted.body, "n=1");
  EXPECT_EQ(landed.method, "GET");
  EXPECT_EQ(landed.path, "/landed");
  EXPECT_EQ(landed.body, "");
}

// A control stays on its place in the page while the page scrolls.
TEST_F(Gui, FormControlsScrollWithThePage) {
  std::string page = "<title>Long form</title><form action=/s>";
  for (int i = 0; i < 80; ++i) page += "<p>line " + std::to_string(i);
  page += "<p><input name=far value=here></form>";
  brivna::test::write_file(*page_dir / "long-form.html", page);
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "long-form.html")));
  wxWindow* field = bs::FormWindows::window_of(*view.document()->forms()[0]->controls.at(0));
  ASSERT_TRUE(field);
  const bl::CLineList* node = nullptr;
  for (const bl::CLineList& n : view.line_layout().nodes())
    if (n.kind == bl::PieceKind::Control) node = &n;
  ASSERT_TRUE(node);
  for (int y : {0, node->y - 100, node->y - 20}) {
    view.scroll_to_y(y);
    brivna::test::pump_for(30);
    const wxPoint origin = view.scroll_position();
    EXPECT_EQ(field->GetPosition(), wxPoint(node->x + 2 - origin.x, node->y + 2 - origin.y))
        << "scrolled to " << origin.y;
  }
}

// Pictures of the page are fetched and decoded after it is shown: the page
// is laid out for their size and paints them; a missing one shows the broken
// icon; no message box for it.
TEST_F(Gui, InlinePicturesArriveAndArePainted) {
  const std::string png = std::string(BRIVNA_SOURCE_DIR) + "/../shared/corpora/pngsuite/png/basn2c08.png";
  if (!std::filesystem::exists(png)) GTEST_SKIP() << "no PngSuite at " << png;
  std::filesystem::copy_file(png, *page_dir / "p.png", std::filesystem::copy_options::overwrite_existing);
  brivna::test::write_file(*page_dir / "pictures2.html",
                           "<title>Pictures</title><body bgcolor=#ffffff><p><img src=p.png>"
                           "<img src=missing.gif><a href=x.html><img src=p.png border=2></a>");
  brivna::test::ScopedPrompt prompt;
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "pictures2.html")));
  const auto& records = view.document()->images();
  ASSERT_EQ(records.size(), 3u);
  ASSERT_TRUE(pump_until([&] { return view.pictures_settled(); }));
  EXPECT_TRUE(records[0]->loaded);
  EXPECT_TRUE(records[1]->failed);
  EXPECT_TRUE(records[2]->loaded);
  ASSERT_TRUE(records[0]->picture);
  EXPECT_EQ(records[0]->picture->width, 32);
  EXPECT_EQ(records[0]->picture->rows_ready, 32);
  std::vector<int> widths;
  for (const bl::CLineList& node : view.line_layout().nodes())
    if (node.kind == bl::PieceKind::Image) widths.push_back(node.width);
  EXPECT_EQ(widths, (std::vector<int>{32 + 8, 26 + 8, 32 + 8})) << "laid out for the pictures";
  // The picture's own colours where it stands (PngSuite's basn2c08 is a
  // gradient: no white anywhere in it).
  wxImage page = view_picture(view);
  const bl::Box box = view.hit_tables().images.at(0).box;
  const wxPoint origin = view.scroll_position();
  int coloured = 0;
  const int border = records[0]->border;
  for (int y = box.top + border; y < box.top + border + 32; ++y)
    for (int x = box.left + border; x < box.left + border + 32; ++x) {
      const int px = x - origin.x, py = y - origin.y;
      coloured += !(page.GetRed(px, py) == 255 && page.GetGreen(px, py) == 255 &&
                    page.GetBlue(px, py) == 255);
    }
  EXPECT_GT(coloured, 32 * 32 * 9 / 10);
  for (const auto& q : prompt.questions) ADD_FAILURE() << "asked: " << q.text;
}

// Pictures made here, one of each format, each with a colour to look for:
// a red GIF, a PNG whose left pixel is blue and right pixel transparent, a
// green JPEG, a black XBM.
void write_pictures(const std::string& dir) {
  // A 1x1 GIF: palette red, black; the one pixel is colour 0.
  const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                               0xFF, 0, 0, 0, 0, 0,
                               0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                               2, 2, 0x44, 0x01, 0, 0x3B};
  brivna::test::write_file(dir + "/red.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 2;
  png.height = 1;
  png.format = PNG_FORMAT_RGBA;
  const unsigned char rgba[] = {0, 0, 255, 255, 200, 100, 50, 0};
  ASSERT_TRUE(png_image_write_to_file(&png, (dir + "/half.png").c_str(), 0, rgba, 0, nullptr));
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  FILE* out = std::fopen((dir + "/green.jpg").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_stdio_dest(&jpeg, out);
  jpeg.image_width = 16;
  jpeg.image_height = 16;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_start_compress(&jpeg, TRUE);
  unsigned char row[16 * 3];
  for (int i = 0; i < 16; ++i) row[3 * i] = 0, row[3 * i + 1] = 200, row[3 * i + 2] = 0;
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW rows[] = {row};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::fclose(out);
  brivna::test::write_file(dir + "/ink.xbm",
                           "#define ink_width 8\n#define ink_height 2\n"
                           "static char ink_bits[] = {0xff, 0xff};\n");
}

// A page of every format: each picture shows its colours where it stands
// (the PNG's transparent half shows the page's BGCOLOR), the linked one has
// its border in the link colour, and a picture that is not there keeps its
// placeholder with the ALT text. Opened by itself, a picture is a page.
TEST_F(Gui, PicturesOfEveryFormatAreShownWithTheirColours) {
  write_pictures(page_dir->path());
  brivna::test::write_file(
      *page_dir / "formats.html",
      "<title>Formats</title><body bgcolor=#ffff00 link=#ff00ff><p>"
      "<img src=red.gif width=20 height=20 border=0>"
      "<img src=half.png width=40 height=20 border=0>"
      "<img src=green.jpg width=20 height=20 border=0>"
      "<img src=ink.xbm width=20 height=20 border=0>"
      "<a href=not-visited-yet.html><img src=red.gif width=20 height=20 border=3></a>"
      "<img src=gone.gif width=20 height=20 alt=\"WWWWWWWW WWWWWWWW\">");
  brivna::test::ScopedPrompt prompt;
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "formats.html")));
  const auto& records = view.document()->images();
  ASSERT_EQ(records.size(), 6u);
  ASSERT_TRUE(pump_until([&] { return view.pictures_settled(); }));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(records[i]->loaded) << i;
  EXPECT_TRUE(records[5]->failed);
  EXPECT_EQ(records[0]->picture, records[4]->picture) << "one picture for both GIFs";

  wxImage page = view_picture(view);
  // Painted again (a scroll, an exposure): the finished pictures' bitmaps
  // are not made again.
  const std::size_t made = bs::finished_bitmaps_made();
  view_picture(view);
  EXPECT_EQ(bs::finished_bitmaps_made(), made);
  const auto& boxes = view.hit_tables().images;
  ASSERT_EQ(boxes.size(), 6u);
  const wxPoint origin = view.scroll_position();
  // The colour at a point of picture n, from its box's top left corner.
  auto colour_at = [&](std::size_t n, int dx, int dy) {
    const int x = boxes[n].box.left + dx - origin.x, y = boxes[n].box.top + dy - origin.y;
    return std::make_tuple(int(page.GetRed(x, y)), int(page.GetGreen(x, y)), int(page.GetBlue(x, y)));
  };
  auto near_colour = [](std::tuple<int, int, int> got, int r, int g, int b) {
    return std::abs(std::get<0>(got) - r) < 40 && std::abs(std::get<1>(got) - g) < 40 &&
           std::abs(std::get<2>(got) - b) < 40;
  };
  struct Probe {
    std::size_t picture;
    int dx, dy, r, g, b;
    const char* what;
  } probes[] = {
      {0, 10, 10, 255, 0, 0, "the GIF's red"},
      {1, 5, 10, 0, 0, 255, "the PNG's opaque blue half"},
      {1, 35, 10, 255, 255, 0, "the page's yellow through the PNG's transparent half"},
      {2, 10, 10, 0, 200, 0, "the JPEG's green"},
      {3, 10, 5, 0, 0, 0, "the XBM's ink"},
      {4, 1, 13, 255, 0, 255, "the linked picture's border in the link colour"},
      {4, 13, 13, 255, 0, 0, "the linked picture inside its border"},
  };
  for (const Probe& p : probes) {
    const auto got = colour_at(p.picture, p.dx, p.dy);
    EXPECT_TRUE(near_colour(got, p.r, p.g, p.b))
        << p.what << ": " << std::get<0>(got) << "," << std::get<1>(got) << "," << std::get<2>(got);
  }
  // The placeholder grew to hold its ALT text, and the text is drawn in it.
  const bl::Box placeholder = boxes[5].box;
  EXPECT_GT(placeholder.right - placeholder.left, 60);
  int dark = 0;
  for (int y = placeholder.top; y < placeholder.bottom; ++y)
    for (int x = placeholder.left; x < placeholder.right; ++x)
      dark += near(page, x - origin.x, y - origin.y, 0, 0, 0);
  EXPECT_GT(dark, 40) << "the ALT text's letters";

  // The GIF's address opened by itself: a page of its own with the picture
  // at its size in the middle.
  const std::string gif = "file://" + (*page_dir / "red.gif");
  ASSERT_TRUE(view.navigate(gif));
  EXPECT_EQ(view.document()->title(), gif);
  ASSERT_EQ(view.document()->images().size(), 1u);
  ASSERT_TRUE(pump_until([&] { return !view.image_pass_running() && view.document()->images()[0]->loaded; }));
  EXPECT_EQ(view.document()->images()[0]->width, 1);
  EXPECT_EQ(view.document()->images()[0]->height, 1);
  page = view_picture(view);
  const bl::Box shown = view.hit_tables().images.at(0).box;
  const int centre = (shown.left + shown.right) / 2;
  EXPECT_NEAR(centre, view.GetClientSize().x / 2, 4) << "centred";
  for (const auto& q : prompt.questions) ADD_FAILURE() << "asked: " << q.text;
}

// The icons of generated pages come from the desktop's theme, never from a
// server; a name that is no icon is a broken picture.
TEST_F(Gui, BuiltInIconsAreDrawnNotFetched) {
  brivna::test::write_file(*page_dir / "icons.html",
                           "<title>Icons</title><p><a href=x><img src=brivna-internal-dir></a>"
                           "<img src=brivna-internal-text><img src=brivna-internal-nonesuch>");
  brivna::test::ScopedPrompt prompt;
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "icons.html")));
  const auto& records = view.document()->images();
  ASSERT_EQ(records.size(), 3u);
  ASSERT_TRUE(pump_until([&] { return view.pictures_settled(); }));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(records[i]->loaded) << i;
    ASSERT_TRUE(records[i]->picture) << i;
    EXPECT_EQ(records[i]->picture->width, 16) << i;
    EXPECT_EQ(records[i]->picture->rows_ready, records[i]->picture->height) << i;
  }
  EXPECT_NE(records[0]->picture->rgba, records[1]->picture->rgba) << "each name its own icon";
  EXPECT_TRUE(records[2]->failed);
  EXPECT_TRUE(prompt.questions.empty());
}

// The keys scroll the page: a page down and back, the end and the top.
TEST_F(Gui, KeysScrollThePage) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  view.scroll_to_y(0);
  auto press = [&](int key) {
    wxKeyEvent event(wxEVT_CHAR);
    event.SetEventObject(&view);
    event.m_keyCode = key;
    view.GetEventHandler()->ProcessEvent(event);
    return view.scroll_position().y;
  };
  const int page_down = press(WXK_PAGEDOWN);
  EXPECT_GT(page_down, view.GetClientSize().y / 2);
  EXPECT_LT(press(WXK_UP), page_down);
  EXPECT_EQ(press(WXK_PAGEUP), 0);
  const int end = press(WXK_END);
  EXPECT_GT(end, page_down);
  EXPECT_EQ(press(WXK_HOME), 0);
}

TEST_F(Gui, CoreStatusTextReachesTheFirstPane) {
  bp::app().status->set_status_text(bp::PANE_MESSAGE, "Read 10 bytes of page.html");
  EXPECT_EQ(frame()->pane_text(bp::PANE_MESSAGE), "Read 10 bytes of page.html");
  bp::app().status->set_status_text(bp::PANE_BUSY, "BUSY");
  EXPECT_EQ(frame()->GetStatusBar()->GetStatusText(2), "BUSY");
}

TEST_F(Gui, EventPumpWaitsForADescriptorWhileEventsRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  bool event_ran = false;
  wxTheApp->CallAfter([&] { event_ran = true; });
  EXPECT_EQ(bp::app().pump->wait_fd(fds[0], bp::FD_READABLE, 100), 0);  // nothing to read
  EXPECT_TRUE(event_ran) << "waiting must keep the window alive";
  wxTheApp->CallAfter([&] { ASSERT_EQ(write(fds[1], "x", 1), 1); });
  EXPECT_EQ(bp::app().pump->wait_fd(fds[0], bp::FD_READABLE, 5000), bp::FD_READABLE);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(Gui, AboutBoxShowsNameVersionAndSupportAddress) {
  bp::write_string("About", "VELKEmail", "help@example.org");
  wxString version, support, caption;
  // The box is modal: read it and close it from inside its own loop.
  wxTheApp->CallAfter([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      if (!dialog || !dialog->IsModal()) continue;
      caption = dialog->GetTitle();
      if (auto* t = dynamic_cast<wxStaticText*>(dialog->FindWindow(259))) version = t->GetLabel();
      if (auto* t = dynamic_cast<wxStaticText*>(dialog->FindWindow(260))) support = t->GetLabel();
      dialog->EndModal(wxID_OK);
    }
  });
  the_app().show_about();
  EXPECT_EQ(caption, "About Brivna");
  EXPECT_EQ(version, wxString::Format("Version 4.00.08.08 (%d-bit)", int(sizeof(void*) * 8)));
  EXPECT_EQ(support, "Support: help@example.org");
}

TEST_F(Gui, DialogButtonsOneTwoNineAreOkCancelHelp) {
  wxDialog dialog;
  ASSERT_TRUE(bs::load_dialog(dialog, frame(), 100));
  EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
  EXPECT_EQ(dialog.FindWindow(1), nullptr);
  EXPECT_FALSE(bs::load_dialog(dialog, frame(), 4242));
}

TEST_F(Gui, HelpOpensTheHelpBook) {
  ASSERT_NE(the_app().help(), nullptr);
  the_app().show_help();
  EXPECT_TRUE(pump_until([] {
    for (wxWindow* w : wxTopLevelWindows)
      if (w->IsShown() && w->GetLabel().Contains("Help")) return true;
    return false;
  }));
}

TEST_F(Gui, RealFontsMeasureAndLinesFitTheWidth) {
  bs::WxTextMeasurer measurer;
  bl::LogFont times;
  times.face_name = "Times New Roman";
  times.height = -16;
  auto font = measurer.create_font(times);
  EXPECT_LT(measurer.text_width(*font, "iiii"), measurer.text_width(*font, "WWWW"))
      << "a proportional face";
  bl::FontMetrics metrics = measurer.metrics(*font);
  EXPECT_GT(metrics.height, 12);
  EXPECT_GT(metrics.height_of_a, 6);
  EXPECT_LE(metrics.height_of_a, metrics.height);

  bl::StyleSheet sheet;
  sheet.load();
  bl::LayoutEnvironment env;
  env.measurer = &measurer;
  env.styles = &sheet;
  bh::CWinbrivnaDoc doc(nullptr, "file:///t.html");
  doc.begin(bh::find_style("Normal"));
  for (int i = 0; i < 6; ++i) {
    doc.paragraph_break(i % 2 ? bh::Alignment::Center : bh::Alignment::Default);
    doc.append_text("The quick brown fox jumps over the lazy dog, again and again, "
                    "while the layout breaks these words into lines that fit. ");
  }
  bl::LineLayout layout;
  layout.layout(doc, {400, 300}, env);
  EXPECT_GT(layout.lines().size(), 12u);
  const bl::Font& normal = sheet.font_for(*sheet.find_style("Normal"), 0, measurer);
  for (const bl::CLineList& n : layout.nodes()) {
    if (n.element->alignment == bh::Alignment::Center) {
      // Centred between the margins: as much room on the left as on the right.
      EXPECT_LE(std::abs((n.x - 20) - (400 - 20 - (n.x + n.width))), 1) << n.text;
      continue;
    }
    // A piece may end in the space that follows its last word.
    std::string_view text = n.text;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    EXPECT_EQ(n.x, 20);
    EXPECT_LE(n.x + measurer.text_width(normal, text), 400 - 20) << n.text;
  }
}

TEST_F(Gui, SavedPlacementIsFittedToTheScreen) {
  // Edges whose difference overflows an int, and a window far off screen.
  const struct {
    const char *x, *y, *width, *height;
  } cases[] = {
      {"0", "-2147483648", "800", "2147483647"},
      {"-2147483648", "-2147483648", "2147483647", "2147483647"},
      {"90000", "90000", "90800", "90600"},
  };
  wxRect screen = wxDisplay(0u).GetGeometry();
  for (const auto& c : cases) {
    bp::write_string("Main Window", "x", c.x);
    bp::write_string("Main Window", "y", c.y);
    bp::write_string("Main Window", "width", c.width);
    bp::write_string("Main Window", "height", c.height);
    auto* placed = new bs::CMainFrame();
    wxRect rect = placed->GetRect();
    placed->Destroy();
    EXPECT_TRUE(screen.Contains(rect)) << c.y << ": " << rect.x << "," << rect.y << " "
                                       << rect.width << "x" << rect.height;
  }
  for (const char* key : {"x", "y", "width", "height"})
    bp::write_string("Main Window", key, std::nullopt);
  // The windows made and closed here leave the main window's view its
  // documents: a page loaded there is shown there.
  brivna::test::pump_for(100);
  ASSERT_TRUE(frame()->view()->navigate("file://" + (*page_dir / "second.html")));
  EXPECT_EQ(frame()->view()->document()->title(), "Second");
}

TEST_F(Gui, ScreenshotSizeBeyondTheCapIsRefusedAndNothingWaits) {
  // The real program under this display: it must end at once with a reason,
  // not sit behind a modal box that nobody will answer.
  std::string out = *config_dir / "huge.png";
  std::string command = "timeout 60 '" + std::string(BRIVNA_BINARY_DIR) +
                        "/brivna' --screenshot '" + out +
                        "' --size 100000x100000 about:blank 2>&1; echo \"exit=$?\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ::pclose(pipe);
  EXPECT_NE(output.find("--size 100000x100000"), std::string::npos) << output;
  EXPECT_EQ(output.find("exit=0"), std::string::npos) << output;
  EXPECT_EQ(output.find("exit=124"), std::string::npos) << "it waited: " << output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Real input from the X server (XTest), as a user gives it: the pointer
// over links, clicks with their modifier keys, the popup menu, the letter
// keys and typing into the URL box. The RealInput tests run in a process of
// their own (see CMakeLists.txt): without a window manager, what the other
// tests do to the window (the clipboard, full screen, dialogs) can leave the
// test's X server sending it no keys.
class RealInput {
 public:
  // The test's X server has no window manager to give the window the
  // keyboard when it is shown, or back after full screen: it is given here,
  // as a click on a managed desktop would.
  explicit RealInput(bs::CWinbrivnaView& view) : view_(view) {
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(::getpid()) +
                                " --name 'Brivna$' windowfocus --sync %1 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    brivna::test::pump_for(60);
    const wxSize size = view.GetClientSize();
    sim_.MouseMove(view.ClientToScreen(wxPoint(size.x - 30, size.y - 10)));
    sim_.MouseClick();
    brivna::test::pump_for(100);
  }
  // The screen point of a document point.
  wxPoint screen(int x, int y) const {
    const wxPoint origin = view_.scroll_position();
    return view_.ClientToScreen(wxPoint(x - origin.x, y - origin.y));
  }
  void move(int x, int y) {
    sim_.MouseMove(screen(x, y));
    brivna::test::pump_for(60);
  }
  void click(int x, int y, int modifiers = wxMOD_NONE) {
    move(x, y);
    if (modifiers & wxMOD_SHIFT) sim_.KeyDown(WXK_SHIFT);
    if (modifiers & wxMOD_CONTROL) sim_.KeyDown(WXK_CONTROL);
    sim_.MouseClick();
    if (modifiers & wxMOD_CONTROL) sim_.KeyUp(WXK_CONTROL);
    if (modifiers & wxMOD_SHIFT) sim_.KeyUp(WXK_SHIFT);
    brivna::test::pump_for(60);
  }
  // A right click; while the popup menu is open, key is typed into it (again
  // if the menu was not ready for it), and Escape closes it if it stays.
  void popup(int x, int y, int key) {
    bool open = false, closed = false;
    auto on_open = [&](wxMenuEvent& event) { event.Skip(); open = true; };
    auto on_close = [&](wxMenuEvent& event) { event.Skip(); closed = open; open = false; };
    view_.Bind(wxEVT_MENU_OPEN, on_open);
    view_.Bind(wxEVT_MENU_CLOSE, on_close);
    int ticks = 0;
    wxTimer typist;
    typist.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!open) return;
      sim_.Char(++ticks < 8 ? key : WXK_ESCAPE);
    });
    typist.Start(250);
    move(x, y);
    sim_.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(brivna::test::pump_until([&] { return closed; })) << "the popup menu came and went";
    typist.Stop();
    view_.Unbind(wxEVT_MENU_OPEN, on_open);
    view_.Unbind(wxEVT_MENU_CLOSE, on_close);
    EXPECT_LT(ticks, 8) << "the menu took the key";
    brivna::test::pump_for(60);
  }
  void key(int code, int modifiers = wxMOD_NONE) {
    sim_.Char(code, modifiers);
    brivna::test::pump_for(60);
  }
  void text(const char* text) {
    sim_.Text(text);
    brivna::test::pump_for(60);
  }
  wxUIActionSimulator& simulator() { return sim_; }

 private:
  bs::CWinbrivnaView& view_;
  wxUIActionSimulator sim_;
};

TEST_F(Gui, RealInputPointerClicksAndPopupMenusActOnTheLinkUnderThem) {
  bs::CWinbrivnaView& view = *frame()->view();
  frame()->Raise();
  brivna::test::write_file(*page_dir / "real.html",
                           "<title>Real</title><p><a href=second.html>TEXTLINK TEXTLINK</a>"
                           "<p>words beside <a href=first.html><img src=picture.gif width=120 "
                           "height=60 alt=PICTURE></a>");
  const std::string page = "file://" + (*page_dir / "real.html");
  const std::string second = "file://" + (*page_dir / "second.html");
  ASSERT_TRUE(view.navigate(page));
  view.Refresh();
  view.Update();
  view_picture(view);
  const auto& anchors = view.hit_tables().anchors;
  ASSERT_EQ(anchors.size(), 2u);
  const bl::Box text = anchors[0].box, picture = anchors[1].box;
  RealInput input(view);
  brivna::test::ScopedPrompt prompt;

  // Hovering: the address in the status bar and the hand; beside, neither.
  input.move(text.left + 3, text.top + 3);
  EXPECT_TRUE(pump_until([&] { return frame()->pane_text(bp::PANE_MESSAGE) == second; }))
      << frame()->pane_text(bp::PANE_MESSAGE);
  EXPECT_TRUE(view.GetCursor().IsOk()) << "the hand over a link";
  input.move(text.right + 40, text.top + 3);
  EXPECT_TRUE(pump_until([&] { return frame()->pane_text(bp::PANE_MESSAGE).empty(); }));
  EXPECT_FALSE(view.GetCursor().IsOk()) << "the usual pointer elsewhere";

  // Shift and a click save the link's document.
  brivna::test::TempDir out;
  prompt.save_paths.push_back(out / "saved.html");
  input.click(text.left + 3, text.top + 3, wxMOD_SHIFT);
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(out / "saved.html"); }));
  EXPECT_EQ(view.document()->title(), "Real");

  // The popup on the linked picture: "Copy Image Address" by its mnemonic.
  input.popup(picture.left + 10, picture.top + 10, 'a');
  std::string copied_text;
  EXPECT_TRUE(pump_until([&] {
    if (!wxTheClipboard->Open()) return false;
    wxTextDataObject copied;
    if (wxTheClipboard->GetData(copied)) copied_text = bs::from_wx(copied.GetText());
    wxTheClipboard->Close();
    return copied_text == "file://" + (*page_dir / "picture.gif");
  })) << copied_text;
  EXPECT_EQ(view.document()->title(), "Real");
  // ... and on the text link, "Open This Link".
  input.popup(text.left + 3, text.top + 3, 'o');
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Second"; }));

  // The letter keys: back, forward, reload, stop.
  view.SetFocus();
  input.key('b');
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Real"; }));
  input.key('f');
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Second"; }));
  input.key(WXK_LEFT, wxMOD_ALT);
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Real"; }));
  const std::size_t entries = view.history().visits().entries().size();
  input.key('r');
  brivna::test::pump_for(200);
  EXPECT_EQ(view.document()->title(), "Real");
  EXPECT_EQ(view.history().visits().entries().size(), entries) << "a reload is no new visit";
  bs::navigation_flags().stop = false;
  input.key('c');
  EXPECT_TRUE(pump_until([] { return bs::navigation_flags().stop; }));

  // A plain click follows the link.
  input.click(text.left + 3, text.top + 3);
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Second"; }));
}

// Typing into the URL box: Ctrl+L puts the focus there, "example" and Enter
// ask for http://www.example.com/ (here through a proxy on this machine that
// answers for it); the box keeps at most "Remember Last" lines.
TEST_F(Gui, RealInputTypedIntoTheUrlBoxAWordIsCompletedAndTheListStaysShort) {
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::ScriptedHttpServer proxy;
  ASSERT_TRUE(proxy.started());
  ASSERT_TRUE(proxy.reply("/", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                               "<title>Example</title><p>answered by the proxy"));
  const std::string section(bp::setting::PROXY_SECTION);
  ASSERT_TRUE(bp::write_string(section, "http_proxy", "http://" + proxy.host() + "/"));
  brivna::retrieval::read_proxy_settings();
  struct Restore {
    std::string section;
    ~Restore() {
      bp::write_string(section, "http_proxy", "");
      brivna::retrieval::read_proxy_settings();
    }
  } restore{section};

  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "second.html")));
  frame()->Raise();
  RealInput input(view);
  input.move(20, 20);
  view.SetFocus();
  input.key('l', wxMOD_CONTROL);
  EXPECT_TRUE(pump_until([&] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == frame()->url_box() || focus->GetParent() == frame()->url_box());
  })) << "Ctrl+L focuses the URL box";
  input.text("example");
  input.key(WXK_RETURN);
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Example"; }));
  const auto requests = proxy.requests("/");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET http://www.example.com/ HTTP/1.0");
  EXPECT_EQ(bs::from_wx(frame()->url_box()->GetString(0)), "http://www.example.com/");

  // More pages than the list keeps: the newest "Remember Last" stay.
  const int keep = bp::app().settings->remember_last;
  for (int i = 0; i <= keep + 2; ++i) {
    const std::string name = "remember" + std::to_string(i) + ".html";
    brivna::test::write_file(*page_dir / name, "<title>R" + std::to_string(i) + "</title>");
    ASSERT_TRUE(view.navigate("file://" + (*page_dir / name)));
  }
  EXPECT_EQ(frame()->url_box()->GetCount(), static_cast<unsigned>(keep));
  EXPECT_EQ(bs::from_wx(frame()->url_box()->GetString(0)),
            "file://" + (*page_dir / ("remember" + std::to_string(keep + 2) + ".html")));
}

// Keys from the X server: Ctrl+F opens Find (not Forward), Alt+Left goes
// back. Each modeless window (Find, Document Source, History), closed with
// Escape while it has the keyboard, gives it back to the page, whose letter
// keys work again.
TEST_F(Gui, RealInputModifiedKeysAndTheFocusAfterEachModelessWindow) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "second.html")));
  frame()->Raise();
  RealInput input(view);
  view.SetFocus();
  brivna::test::pump_for(100);
  auto find_dialog = [] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxFindReplaceDialog*>(window); dialog && dialog->IsShown())
        return dialog;
    return static_cast<wxFindReplaceDialog*>(nullptr);
  };
  input.key('f', wxMOD_CONTROL);
  EXPECT_TRUE(pump_until([&] { return find_dialog() != nullptr; })) << "Ctrl+F opens Find";
  EXPECT_EQ(view.document()->title(), "Second") << "and does not go forward";
  auto page_has_keys = [&] { return wxWindow::FindFocus() == &view; };
  struct Modeless {
    const char* name;
    std::function<void()> open;
  } windows[] = {
      {"Find", [&] { view.show_find_dialog(); }},
      {"Document Source", [&] { view.source_window().Show(); view.source_window().Raise(); }},
      {"History", [&] { view.history_window().Show(); view.history_window().Raise(); }},
  };
  for (const Modeless& window : windows) {
    window.open();
    brivna::test::pump_for(200);
    // Without a window manager the new window is given the keyboard here,
    // as a click on it would.
    const std::string command = "xdotool search --all --onlyvisible --pid " +
                                std::to_string(::getpid()) + " --name '^" + window.name +
                                "' windowfocus --sync %1 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    brivna::test::pump_for(200);
    ASSERT_FALSE(page_has_keys()) << window.name << " has the keyboard";
    input.key(WXK_ESCAPE);
    EXPECT_TRUE(pump_until([&] { return page_has_keys(); }))
        << "closing " << window.name << " gives the keyboard back to the page";
    const std::string before = view.document()->title();
    input.key(before == "Second" ? 'b' : 'f');
    EXPECT_TRUE(pump_until([&] { return view.document()->title() != before; }))
        << "the page takes its letter keys after " << window.name;
  }
  EXPECT_FALSE(find_dialog());
  // Alt+Left and Alt+Right from the X server, while the page has the keys.
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "second.html")));
  input.key(WXK_LEFT, wxMOD_ALT);
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "First"; })) << "Alt+Left";
  input.key(WXK_RIGHT, wxMOD_ALT);
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Second"; })) << "Alt+Right";
}

// A slow load from a server that sends one byte at a time: the first pane
// counts the bytes, the icon turns, and both stop at the end; a real click
// on the icon during the next load stops it.
TEST_F(Gui, RealInputProgressDuringASlowLoadAndTheIconStopsIt) {
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::ScriptedHttpServer server;
  ASSERT_TRUE(server.started());
  std::string body = "<title>Slow</title>";
  while (body.size() < 600) body += "<p>slowly ";
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_TRUE(server.reply("/slow.html", answer, brivna::test::ScriptedHttpServer::Sending::byte_by_byte));
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "second.html")));

  std::vector<std::string> texts;
  int running = 0;
  wxTimer sampler;
  sampler.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const std::string text = bs::from_wx(frame()->pane_text(bp::PANE_MESSAGE));
    if (texts.empty() || texts.back() != text) texts.push_back(text);
    running += frame()->activity_icon()->running();
  });
  sampler.Start(50);
  ASSERT_TRUE(view.navigate(server.url("/slow.html")));
  sampler.Stop();
  EXPECT_EQ(view.document()->title(), "Slow");
  const std::regex progress("Transferred [0-9]+/" + std::to_string(body.size()) +
                            " bytes \\([0-9]+%\\) of slow\\.html");
  int counted = 0;
  for (const std::string& text : texts) counted += std::regex_match(text, progress);
  std::string seen;
  for (const std::string& text : texts) seen += "\n  " + text;
  EXPECT_GE(counted, 3) << "the byte count moves during the load:" << seen;
  EXPECT_GT(running, 3) << "the icon turned";
  EXPECT_FALSE(frame()->activity_icon()->running()) << "and stops at the end";

  // The next slow load is stopped by a real click on the icon.
  ASSERT_TRUE(server.reply("/slow.html", answer, brivna::test::ScriptedHttpServer::Sending::byte_by_byte));
  RealInput input(view);
  brivna::test::ScopedPrompt prompt;
  wxWindow& icon = *frame()->activity_icon();
  const wxPoint centre = icon.ClientToScreen(wxPoint(icon.GetClientSize().x / 2, icon.GetClientSize().y / 2));
  wxTimer clicker;
  clicker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    input.simulator().MouseMove(centre);
    input.simulator().MouseClick();
  });
  clicker.StartOnce(300);
  const auto started = std::chrono::steady_clock::now();
  view.navigate(server.url("/slow.html"));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(view.document()->title(), "Slow") << "the held page stays, the stopped one is not shown as done";
  EXPECT_LT(took, std::chrono::milliseconds(1100)) << "stopped long before the last byte";
  EXPECT_FALSE(frame()->activity_icon()->running());
}

// Paste: an address on the clipboard as one loads at once; text goes into
// the URL box. The toolbar hides and shows.
TEST_F(Gui, PasteAndTheToolbar) {
  bs::CWinbrivnaView& view = *frame()->view();
  const std::string second = "file://" + (*page_dir / "second.html");
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  // A URI list, as file managers and browsers put addresses there.
  ASSERT_TRUE(wxTheClipboard->Open());
  auto* address = new wxCustomDataObject(wxDataFormat(bs::URI_LIST_FORMAT));
  const std::string list = "# a comment\r\n" + second + "\r\nfile:///elsewhere\r\n";
  address->SetData(list.size(), list.data());
  wxTheClipboard->SetData(address);
  wxTheClipboard->Close();
  ASSERT_TRUE(frame()->handle_command(bs::ID_EDIT_PASTE));
  EXPECT_EQ(view.document()->title(), "Second");

  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject("some words"));
  wxTheClipboard->Close();
  ASSERT_TRUE(frame()->handle_command(bs::ID_EDIT_PASTE));
  EXPECT_EQ(view.document()->title(), "Second");
  EXPECT_EQ(frame()->url_box()->GetValue(), "some words");

  ASSERT_TRUE(frame()->handle_command(bs::ID_TOGGLE_TOOLBAR));
  EXPECT_FALSE(frame()->tool_bar()->IsShown());
  EXPECT_FALSE(bp::app().settings->toolbar);
  ASSERT_TRUE(frame()->handle_command(bs::ID_TOGGLE_TOOLBAR));
  EXPECT_TRUE(frame()->tool_bar()->IsShown());
  EXPECT_TRUE(bp::app().settings->toolbar);

  // Words beside the icons where they fit, icons alone where they do not.
  const wxSize size = frame()->GetSize();
  frame()->SetSize(wxSize(640, size.y));
  EXPECT_TRUE(pump_until([&] { return !frame()->tool_bar()->HasFlag(wxTB_HORZ_TEXT); }));
  frame()->SetSize(wxSize(1600, size.y));
  EXPECT_TRUE(pump_until([&] { return frame()->tool_bar()->HasFlag(wxTB_HORZ_TEXT); }));
  frame()->SetSize(size);

}

// Kiosk mode: the page fills the screen without menus or bars; the warning
// comes once per run.
TEST_F(Gui, KioskModeHidesTheBarsAndWarnsOnce) {
  brivna::test::ScopedPrompt prompt;
  ASSERT_TRUE(frame()->handle_command(bs::ID_KIOSK_MODE));
  brivna::test::pump_for(200);
  EXPECT_TRUE(frame()->in_kiosk_mode());
  EXPECT_TRUE(frame()->IsFullScreen());
  EXPECT_FALSE(frame()->GetMenuBar() && frame()->GetMenuBar()->IsShown());
  EXPECT_FALSE(frame()->tool_bar()->IsShownOnScreen());
  EXPECT_FALSE(frame()->GetStatusBar() && frame()->GetStatusBar()->IsShown());
  EXPECT_FALSE(frame()->url_box()->IsShownOnScreen());
  EXPECT_FALSE(frame()->activity_icon()->IsShownOnScreen());
  EXPECT_TRUE(frame()->view()->IsShownOnScreen());
  ASSERT_TRUE(frame()->handle_command(bs::ID_KIOSK_MODE));
  brivna::test::pump_for(200);
  EXPECT_FALSE(frame()->in_kiosk_mode());
  EXPECT_FALSE(frame()->IsFullScreen());
  EXPECT_TRUE(frame()->tool_bar()->IsShownOnScreen());
  EXPECT_TRUE(frame()->GetStatusBar()->IsShown());
  EXPECT_TRUE(frame()->url_box()->IsShownOnScreen());
  ASSERT_TRUE(frame()->handle_command(bs::ID_KIOSK_MODE));
  ASSERT_TRUE(frame()->handle_command(bs::ID_LEAVE_KIOSK_MODE));
  EXPECT_FALSE(frame()->in_kiosk_mode());
  ASSERT_EQ(prompt.questions.size(), 1u) << "the warning once per run";
  EXPECT_EQ(prompt.questions[0].caption, "Kiosk Mode");
}

// Last: closing the window ends the run and shut-down saves the bar flags.
// The text on the clipboard now ("" when none).
std::string clipboard_text() {
  std::string text;
  if (!wxTheClipboard->Open()) return text;
  wxTextDataObject data;
  if (wxTheClipboard->GetData(data)) text = bs::from_wx(data.GetText());
  wxTheClipboard->Close();
  return text;
}

TEST_F(Gui, DraggingSelectsTextThatCopyAndSelectAllTake) {
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::write_file(*page_dir / "select.html",
                           "<title>Select</title><body bgcolor=#ffffff text=#000000>"
                           "<p>alpha beta gamma <a href=second.html>linked</a> delta"
                           "<p>next paragraph<form><input name=field value=\"field words\"></form>");
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "select.html")));
  view.scroll_to_y(0);
  const bl::LineLayout& layout = view.line_layout();
  auto piece = [&](std::string_view text) -> const bl::CLineList& {
    for (const bl::CLineList& n : layout.nodes())
      if (n.kind == bl::PieceKind::Text && n.text.find(text) != std::string_view::npos) return n;
    ADD_FAILURE() << text;
    return layout.nodes().front();
  };
  const bl::CLineList& words = piece("alpha");
  const bl::CLineList& next = piece("next");
  const int y = words.y + words.height / 2;
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  auto highlighted = [&] {
    return count_colour(view_picture(view), highlight.Red(), highlight.Green(), highlight.Blue());
  };
  const int unselected = highlighted();
  // From the margin before "alpha" to the room after "paragraph".
  view.press_at(2, y, 1);
  view.drag_to(words.x + 40, y);
  view.drag_to(next.x + next.width + 50, next.y + next.height / 2);
  EXPECT_TRUE(view.release_at(next.x + next.width + 50, next.y + next.height / 2));
  EXPECT_EQ(view.selected_text(), "alpha beta gamma linked delta\n\nnext paragraph");
  // Painted in the desktop's selection colour.
  EXPECT_GT(highlighted(), unselected + 500);
  // The page has the keyboard: Edit, Copy takes the selected text.
  view.SetFocus();
  ASSERT_TRUE(frame()->handle_command(bs::ID_EDIT_COPY));
  EXPECT_EQ(clipboard_text(), "alpha beta gamma linked delta\n\nnext paragraph");

  // A click without a drag clears it, and paints no highlight.
  view.press_at(words.x + 5, y, 1);
  EXPECT_FALSE(view.release_at(words.x + 5, y));
  EXPECT_EQ(view.selected_text(), "");
  EXPECT_EQ(highlighted(), unselected);
  // Shift and a click take the selection on from where it started.
  view.press_at(words.x + 5, y, 1);
  view.release_at(words.x + 5, y);
  view.press_at(words.x + words.width / 2, y, 1, true);
  view.release_at(words.x + words.width / 2, y);
  EXPECT_GT(view.selected_text().size(), 3u);
  EXPECT_TRUE(view.selected_text().starts_with("lpha")) << view.selected_text();
  // A double click a word, a triple click the line.
  view.press_at(words.x + 60, y, 2);
  view.release_at(words.x + 60, y);
  EXPECT_FALSE(view.selected_text().empty());
  EXPECT_EQ(view.selected_text().find(' '), std::string::npos) << view.selected_text();
  view.press_at(words.x + 5, y, 3);
  view.release_at(words.x + 5, y);
  EXPECT_EQ(view.selected_text(), "alpha beta gamma linked delta");

  // A drag that starts on the link selects nothing.
  view_picture(view);
  const bl::Box link = view.hit_tables().anchors.at(0).box;
  view.clear_selection();
  view.press_at(link.left + 2, link.top + 2, 1);
  view.drag_to(link.left - 60, link.top + 2);
  EXPECT_FALSE(view.release_at(link.left - 60, link.top + 2));
  EXPECT_EQ(view.selected_text(), "");

  // Select All takes the whole page; a relayout at another width keeps it.
  ASSERT_TRUE(view.handle_command(bs::ID_EDIT_SELECT_ALL));
  EXPECT_EQ(view.selected_text(), "alpha beta gamma linked delta\n\nnext paragraph");
  const wxSize size = frame()->GetSize();
  frame()->SetSize(wxSize(size.x - 200, size.y));
  pump_until([&] { return view.GetClientSize().x < size.x - 150; });
  EXPECT_EQ(view.selected_text(), "alpha beta gamma linked delta\n\nnext paragraph");
  frame()->SetSize(size);

  // A text field with the keyboard keeps Copy and Select All for itself.
  auto* field = dynamic_cast<wxTextCtrl*>(
      bs::FormWindows::window_of(*view.document()->forms().at(0)->controls.at(0)));
  ASSERT_NE(field, nullptr);
  field->SetFocus();
  ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == field; }));
  field->SetSelection(0, 5);
  ASSERT_TRUE(frame()->handle_command(bs::ID_EDIT_COPY));
  EXPECT_EQ(clipboard_text(), "field");
  ASSERT_TRUE(view.handle_command(bs::ID_EDIT_SELECT_ALL));
  EXPECT_EQ(field->GetStringSelection(), "field words");
  EXPECT_EQ(view.selected_text(), "alpha beta gamma linked delta\n\nnext paragraph")
      << "the page's selection stays as it was";
  view.SetFocus();
}

TEST_F(Gui, TabWalksLinksAndControlsAndEnterFollowsTheFocusedLink) {
  bs::CWinbrivnaView& view = *frame()->view();
  brivna::test::write_file(*page_dir / "tabs.html",
                           "<title>Tabs</title><p><a href=second.html>first link</a>"
                           "<form><input name=a><input name=b></form>"
                           "<p><a href=first.html>last link</a>");
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "tabs.html")));
  view.SetFocus();
  const auto& controls = view.document()->forms().at(0)->controls;
  wxWindow* a = bs::FormWindows::window_of(*controls.at(0));
  wxWindow* b = bs::FormWindows::window_of(*controls.at(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(view.focused_element(), nullptr) << "a new page starts before its first link";
  // Keys with Ctrl or Alt are not the walk's.
  EXPECT_FALSE(view.act_on_page_key(WXK_TAB, wxMOD_CONTROL));
  EXPECT_FALSE(view.act_on_page_key(WXK_TAB, wxMOD_ALT));
  EXPECT_FALSE(view.act_on_page_key(WXK_RETURN, wxMOD_NONE)) << "no link has the focus";

  ASSERT_TRUE(view.act_on_page_key(WXK_TAB, wxMOD_NONE));
  ASSERT_NE(view.focused_element(), nullptr);
  EXPECT_EQ(view.focused_element()->text, "first link");
  // A click elsewhere takes the focus off it; the walk starts over.
  view.press_at(5, view.line_layout().document_size().height - 5, 1);
  view.release_at(5, view.line_layout().document_size().height - 5);
  EXPECT_EQ(view.focused_element(), nullptr);
  ASSERT_TRUE(view.act_on_page_key(WXK_TAB, wxMOD_NONE));
  ASSERT_NE(view.focused_element(), nullptr);
  EXPECT_EQ(view.focused_element()->text, "first link");
  // On into the first control, whose window takes the keyboard.
  ASSERT_TRUE(view.act_on_page_key(WXK_TAB, wxMOD_NONE));
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == a; }));
  // Tab inside the controls, as their windows get it.
  auto tab_in = [&](wxWindow* from, bool back) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.SetEventObject(from);
    key.m_keyCode = WXK_TAB;
    key.m_shiftDown = back;
    from->GetEventHandler()->ProcessEvent(key);
  };
  tab_in(a, false);
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == b; }));
  // From the last control to the next link: the page has the keyboard again.
  tab_in(b, false);
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == &view; }));
  ASSERT_NE(view.focused_element(), nullptr);
  EXPECT_EQ(view.focused_element()->text, "last link");
  // Shift+Tab goes back into the last control.
  ASSERT_TRUE(view.act_on_page_key(WXK_TAB, wxMOD_SHIFT));
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == b; }));
  tab_in(b, true);
  tab_in(a, true);
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == &view; }));
  EXPECT_EQ(view.focused_element()->text, "first link");
  // Enter follows it.
  ASSERT_TRUE(view.act_on_page_key(WXK_RETURN, wxMOD_NONE));
  EXPECT_TRUE(pump_until([&] { return view.document()->title() == "Second"; }));
  EXPECT_EQ(view.focused_element(), nullptr);
}

TEST_F(Gui, FindSelectsTheMatchAndScrollsOnlyWhenItIsOutOfView) {
  bs::CWinbrivnaView& view = *frame()->view();
  ASSERT_TRUE(view.navigate("file://" + (*page_dir / "first.html")));
  view.scroll_to_y(0);
  brivna::test::ScopedPrompt prompt;
  // Across the edge of the link.
  EXPECT_EQ(view.find_next("mmmmmmmm llllllll", false), bl::FindOutcome::Found);
  EXPECT_EQ(view.selected_text(), "MMMMMMMM LLLLLLLL");
  EXPECT_EQ(view.scroll_position().y, 0) << "a match in view is not scrolled to";
  view.SetFocus();
  ASSERT_TRUE(frame()->handle_command(bs::ID_EDIT_COPY));
  EXPECT_EQ(clipboard_text(), "MMMMMMMM LLLLLLLL");
  // One out of view goes to the top.
  EXPECT_EQ(view.find_next("FFFFFFFF", true), bl::FindOutcome::Found);
  EXPECT_EQ(view.selected_text(), "FFFFFFFF");
  EXPECT_GT(view.scroll_position().y, 0);
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(Gui, ZZExitClosesTheWindowAndSavesTheBarFlags) {
  wxCommandEvent exit(wxEVT_MENU, bs::to_wx_id(57665));
  frame()->GetEventHandler()->ProcessEvent(exit);
  EXPECT_TRUE(pump_until([] { return the_app().frame() == nullptr; }));
  std::string settings = bp::settings_path();
  the_app().OnExit();
  EXPECT_EQ(bp::profile_get_string(settings, "Main", "Toolbar", "?"), "yes");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  brivna::test::TempDir config;
  config_dir = &config;
  brivna::test::ScopedEnv config_home("XDG_CONFIG_HOME", config.path().c_str());
  brivna::test::ScopedEnv data_home("XDG_DATA_HOME", config.path().c_str());
  wxApp::SetInstance(new bs::CWinbrivnaApp);
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) return 1;
  int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
