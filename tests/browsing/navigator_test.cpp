// Navigation without a window: the browsing layer over real local files and
// the real file: module, reporting to a host that records what a window
// would be told. These tests run with no display.
#include "browsing/navigator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/html_converters.h"
#include "html/model/document_list.h"
#include "peers/peer_servers.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "platform/user_prompt.h"
#include "protocols/file/file_module.h"
#include "protocols/hooks.h"
#include "protocols/http/access_auth.h"
#include "protocols/protocols.h"
#include "retrieval/access_manager.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/local_names.h"
#include "retrieval/names/anchor.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/network/proxies.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/streams/conversion.h"

namespace bb = brivna::browsing;
namespace bh = brivna::html;
namespace bp = brivna::platform;
namespace br = brivna::retrieval;
namespace bt = brivna::test;
namespace fs = std::filesystem;

namespace {

// What a window would be told, in order, and the state it would keep.
class RecordingHost : public bb::BrowsingHost {
 public:
  std::vector<std::string> calls;
  bh::CWinbrivnaDoc* shown = nullptr;
  std::vector<bh::CWinbrivnaDoc*> attached;
  bb::ScrollPosition scrolled;
  std::vector<bb::ScrollPosition> attached_at;
  std::vector<std::string> fragments;
  std::vector<std::string> urls_added;
  std::vector<std::string> addresses_shown;
  std::string source_address;
  std::vector<std::function<void()>> posted;
  // Run once, as an event pumped while the next navigation loads.
  std::function<void()> while_busy;

  bb::ScrollPosition scrolled_to() const override { return scrolled; }
  void document_attached(bh::CWinbrivnaDoc* document, bb::ScrollPosition at) override {
    shown = document;
    attached.push_back(document);
    attached_at.push_back(at);
    calls.push_back("attach " + (document ? document->title() : std::string("none")));
  }
  void scroll_to_fragment(const std::string& fragment) override {
    fragments.push_back(fragment);
    calls.push_back("fragment " + fragment);
  }
  void scroll_to(bb::ScrollPosition at) override {
    scrolled = at;
    calls.push_back("scroll " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  void address_shown(const std::string& url) override { addresses_shown.push_back(url); }
  void page_load_ended() override { calls.push_back("load ended"); }
  void repaint_page() override { calls.push_back("repaint"); }
  void show_source(std::string_view, const std::string& address) override {
    source_address = address;
    calls.push_back("source");
  }
  void clear_source() override { calls.push_back("clear source"); }
  void history_changed() override { calls.push_back("history"); }
  void set_busy(bool busy) override {
    calls.push_back(busy ? "busy" : "idle");
    if (busy && while_busy) std::exchange(while_busy, nullptr)();
  }
  void activity_ended() override { calls.push_back("activity ended"); }
  void set_pane_text(int pane, std::string_view text) override {
    calls.push_back("pane " + std::to_string(pane) + " " + std::string(text));
  }
  void set_title(const std::string& title) override { calls.push_back("title " + title); }
  void set_security_indicators(bool signed_document, bool enciphered, const std::string&) override {
    calls.push_back(std::string("security ") + (signed_document ? "signed" : "-") +
                    (enciphered ? " enciphered" : " -"));
  }
  void set_searchable(bool searchable) override {
    calls.push_back(std::string("searchable ") + (searchable ? "yes" : "no"));
  }
  void url_added(const std::string& title, const std::string& url) override {
    urls_added.push_back(title + " " + url);
  }
  void post(std::function<void()> task) override { posted.push_back(std::move(task)); }
  void start_redraw_timer(int) override { calls.push_back("redraw timer"); }
  void stop_redraw_timer() override { calls.push_back("redraw timer off"); }
  void redraw_pictures() override { calls.push_back("redraw"); }
  void image_pass_ended() override { calls.push_back("pass ended"); }
  void loads_stopped() override { calls.push_back("stopped"); }

  std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

class Navigating : public bt::RetrievalTest {
 public:
  // Public: the tables' actions reach the pages through the fixture.
  void SetUp() override {
    RetrievalTest::SetUp();
    ASSERT_FALSE(dir.path().empty());
    bp::app().resources.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS");
    saved_settings_ = bp::settings_path();
    bp::set_settings_path(dir / "kelbri.ini");
    bb::navigation_flags() = {};
    bh::clear_kept_documents();
    brivna::protocols::install_file_module();
    bh::install_html_converters();
    bt::write_file(dir / "a.html", A_PAGE);
    bt::write_file(dir / "b.html", "<title>B</title><p>second");
    bt::write_file(dir / "c.html", "<title>C</title><p>third");
    bt::write_file(dir / "d.html", "<title>D</title><p>fourth");
    fs::create_directories(dir / "out");
    navigator = std::make_unique<bb::Navigator>(host, dir / "visited");
  }
  void TearDown() override {
    navigator.reset();
    bb::navigation_flags() = {};
    bh::clear_kept_documents();
    br::provide_protocol("file", br::ProtocolModule{});
    br::free_conversion_table();
    br::free_protocol_list();
    br::free_anchor_table();
    br::free_suffix_table();
    br::reset_load_context();
    bp::set_settings_path(saved_settings_);
    RetrievalTest::TearDown();
  }

  std::string url(const std::string& name) const { return br::file_url_for_local_name(dir / name); }
  std::string shown_title() const {
    return navigator->document() ? navigator->document()->title() : "(none)";
  }
  std::optional<std::size_t> position() const { return navigator->history().visits().position(); }
  std::size_t visits() const { return navigator->history().visits().entries().size(); }
  std::vector<std::string> questions() const {
    std::vector<std::string> texts;
    for (const auto& q : prompt.questions) texts.push_back(q.text);
    return texts;
  }
  static std::string message(int number) {
    return bp::split_caption(bp::load_string(number), "").text;
  }
  // The names in the save folder: a transfer leaves nothing half-written.
  std::vector<std::string> saved_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* A_PAGE =
      "<title>A</title><p>first <a href=b.html>b</a><p><a name=far>far away</a>";

  bt::TempDir dir;
  RecordingHost host;
  std::unique_ptr<bb::Navigator> navigator;

 private:
  std::string saved_settings_;
};

// CTest runs this binary with DISPLAY removed: nothing here may need a window.
// Run by hand, start it as `env -u DISPLAY browsing_tests`.
TEST(NavigatingHeadless, RunsWithoutADisplay) {
  EXPECT_EQ(std::getenv("DISPLAY"), nullptr) << "the browsing tests run with DISPLAY unset";
}

TEST_F(Navigating, APageIsLoadedShownAndRecordedWhileTheWindowShowsBusy) {
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  EXPECT_EQ(shown_title(), "A");
  EXPECT_EQ(host.shown, navigator->document());
  EXPECT_EQ(navigator->requested_url(), url("a.html"));
  // Busy first and idle last; the page is attached in between, after its
  // visit is recorded and its source handed over.
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.front(), "busy");
  EXPECT_EQ(host.calls.back(), "idle");
  EXPECT_EQ(host.count("busy"), 1u);
  EXPECT_EQ(host.count("idle"), 1u);
  const auto at = [&](const std::string& call) {
    return std::find(host.calls.begin(), host.calls.end(), call) - host.calls.begin();
  };
  EXPECT_LT(at("history"), at("attach A"));
  EXPECT_LT(at("source"), at("attach A"));
  EXPECT_LT(at("security - -"), at("attach A"));
  EXPECT_LT(at("searchable no"), at("attach A"));
  EXPECT_EQ(host.source_address, url("a.html"));
  EXPECT_EQ(host.urls_added, std::vector<std::string>{"A " + url("a.html")});
  EXPECT_EQ(visits(), 1u);
  EXPECT_EQ(position(), 0u);
  EXPECT_TRUE(navigator->visited_links().visit_time(url("a.html")).has_value());
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_FALSE(bb::navigation_flags().busy);
  EXPECT_TRUE(bb::navigation_flags().finished);
}

// A page held in the document cache is shown again without being read: the
// file changed on the disk since, and only Reload shows the change.
TEST_F(Navigating, AHeldPageIsShownWithoutASecondLoadAndReloadReadsItAgain) {
  struct Case {
    const char* name;
    bool reload;
    const char* title;
    bool same_document;
  } cases[] = {
      {"revisit", false, "A", true},
      {"reload", true, "A changed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bt::write_file(dir / "a.html", A_PAGE);
    navigator = nullptr;
    navigator = std::make_unique<bb::Navigator>(host, dir / "visited");
    ASSERT_TRUE(navigator->navigate(url("a.html")));
    const bh::CWinbrivnaDoc* first = navigator->document();
    ASSERT_TRUE(navigator->navigate(url("b.html")));
    bt::write_file(dir / "a.html", "<title>A changed</title>");
    ASSERT_TRUE(navigator->navigate(url("a.html"), false, c.reload));
    EXPECT_EQ(shown_title(), c.title);
    EXPECT_EQ(navigator->document() == first, c.same_document);
    EXPECT_TRUE(prompt.questions.empty());
  }
}

TEST_F(Navigating, TheCacheKeepsThePlaceAPageWasScrolledTo) {
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  host.scrolled = {0, 480};
  ASSERT_TRUE(navigator->navigate(url("b.html")));
  host.scrolled = {0, 32};
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  ASSERT_EQ(host.attached_at.size(), 3u);
  EXPECT_EQ(host.attached_at[1], (bb::ScrollPosition{0, 0}));
  EXPECT_EQ(host.attached_at[2], (bb::ScrollPosition{0, 480}));
}

// Whatever asks for an address while a load runs (events are pumped during
// a load) is refused with the busy message; the load under way goes on, and
// the visit list still names the page on view.
TEST_F(Navigating, ANavigationWhileOneRunsIsRefusedWithTheBusyMessage) {
  struct Case {
    const char* name;
    std::function<bool(bb::Navigator&, const Navigating&)> action;
  } cases[] = {
      {"navigate", [](bb::Navigator& n, const Navigating& t) { return n.navigate(t.url("d.html")); }},
      {"back", [](bb::Navigator& n, const Navigating&) { return n.back(); }},
      {"reload", [](bb::Navigator& n, const Navigating&) { return n.reload(); }},
      {"typed address", [](bb::Navigator& n, const Navigating& t) {
         return n.open_typed_address("  " + t.url("d.html") + " ");
       }},
      {"local file", [](bb::Navigator& n, const Navigating& t) { return n.open_local_file(t.dir / "d.html"); }},
      {"save to disk", [](bb::Navigator& n, const Navigating& t) {
         return n.save_to_disk(t.url("d.html"), t.dir / "out/d.html");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navigator = nullptr;
    navigator = std::make_unique<bb::Navigator>(host, dir / "visited");
    prompt.questions.clear();
    ASSERT_TRUE(navigator->navigate(url("a.html")));
    ASSERT_TRUE(navigator->navigate(url("b.html")));
    std::optional<bool> inner;
    host.while_busy = [&] { inner = c.action(*navigator, *this); };
    EXPECT_TRUE(navigator->navigate(url("c.html")));
    ASSERT_TRUE(inner.has_value());
    EXPECT_FALSE(*inner);
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].text, message(bb::MSG_BUSY));
    EXPECT_EQ(prompt.questions[0].style, bp::MB_OK | bp::MB_ICONWARNING);
    EXPECT_EQ(shown_title(), "C");
    EXPECT_EQ(visits(), 3u);
    EXPECT_EQ(position(), 2u);
    EXPECT_TRUE(saved_files().empty());
  }
}

// Back and Forward walk the visit list; a visit made from the middle of it
// drops the entries after it.
TEST_F(Navigating, BackAndForwardWalkTheVisitList) {
  for (const char* page : {"a.html", "b.html", "c.html"}) ASSERT_TRUE(navigator->navigate(url(page)));
  struct Step {
    const char* name;
    std::function<bool(bb::Navigator&)> action;
    bool done;
    const char* title;
    std::size_t position;
    bool can_go_back, can_go_forward;
    std::size_t visits;
  } steps[] = {
      {"back", [](bb::Navigator& n) { return n.back(); }, true, "B", 1, true, true, 3},
      {"back", [](bb::Navigator& n) { return n.back(); }, true, "A", 0, false, true, 3},
      {"back at the start", [](bb::Navigator& n) { return n.back(); }, false, "A", 0, false, true, 3},
      {"forward", [](bb::Navigator& n) { return n.forward(); }, true, "B", 1, true, true, 3},
      {"reload", [](bb::Navigator& n) { return n.reload(); }, true, "B", 1, true, true, 3},
      {"forward", [](bb::Navigator& n) { return n.forward(); }, true, "C", 2, true, false, 3},
      {"forward at the end", [](bb::Navigator& n) { return n.forward(); }, false, "C", 2, true, false, 3},
      {"back", [](bb::Navigator& n) { return n.back(); }, true, "B", 1, true, true, 3},
      {"a new page", [this](bb::Navigator& n) { return n.navigate(url("d.html")); }, true, "D", 2,
       true, false, 3},
      {"back", [](bb::Navigator& n) { return n.back(); }, true, "B", 1, true, true, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(step.action(*navigator), step.done);
    EXPECT_EQ(shown_title(), step.title);
    EXPECT_EQ(position(), step.position);
    EXPECT_EQ(navigator->can_go_back(), step.can_go_back);
    EXPECT_EQ(navigator->can_go_forward(), step.can_go_forward);
    EXPECT_EQ(visits(), step.visits);
  }
  EXPECT_EQ(navigator->history().visits().entries()[2]->url, url("d.html"));
  EXPECT_TRUE(prompt.questions.empty());
}

// A page that can no longer be read puts the visit list back where it was.
TEST_F(Navigating, AFailedBackOrReloadLeavesTheVisitListWhereItWas) {
  for (const char* page : {"a.html", "b.html"}) ASSERT_TRUE(navigator->navigate(url(page)));
  fs::remove(dir / "b.html");
  EXPECT_FALSE(navigator->reload());
  EXPECT_EQ(position(), 1u);
  EXPECT_EQ(prompt.questions.size(), 1u);
  // The reloaded page went from the window and the cache.
  EXPECT_EQ(navigator->document(), nullptr);
  EXPECT_EQ(host.shown, nullptr);
  EXPECT_TRUE(navigator->back());
  EXPECT_EQ(shown_title(), "A");
  EXPECT_EQ(position(), 0u);
  EXPECT_FALSE(navigator->forward());
  EXPECT_EQ(position(), 0u);
  EXPECT_EQ(shown_title(), "A");
  EXPECT_TRUE(navigator->can_go_forward());
}

// A failed load says why once; the page on view stays, with its source.
TEST_F(Navigating, AFailedLoadSaysWhyAndKeepsThePageOnView) {
  struct Case {
    const char* name;
    std::string address;
    std::string message;
  } cases[] = {
      {"missing file", url("none.html"), url("none.html") + ": The local file was not found."},
      {"header of a local file", url("a.html"), message(61231)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(navigator->navigate(url("b.html")));
    prompt.questions.clear();
    host.calls.clear();
    host.urls_added.clear();
    const std::size_t visits_before = visits();
    const bool done = c.name == std::string("missing file") ? navigator->navigate(c.address)
                                                            : navigator->ask_header(c.address, false);
    EXPECT_FALSE(done);
    EXPECT_EQ(questions(), std::vector<std::string>{c.message});
    EXPECT_EQ(shown_title(), "B");
    EXPECT_EQ(host.count("attach B"), 0u);
    EXPECT_TRUE(host.urls_added.empty());
    EXPECT_EQ(visits(), visits_before);
    EXPECT_EQ(host.source_address, url("b.html"));
    EXPECT_FALSE(bb::navigation_flags().busy);
  }
}

TEST_F(Navigating, AFailedLoadWithNothingOnViewShowsNothing) {
  EXPECT_FALSE(navigator->navigate(url("none.html")));
  EXPECT_EQ(navigator->document(), nullptr);
  EXPECT_TRUE(host.attached.empty());
  EXPECT_EQ(host.count("repaint"), 1u);
  EXPECT_EQ(navigator->requested_url(), url("none.html"));
}

// Saving to disk: the file is there only when the whole document arrived;
// a cancelled or failed save leaves nothing behind, and an older file as it
// was.
TEST_F(Navigating, SavingToDiskLeavesAFileOnlyWhenTheWholeDocumentArrived) {
  struct Case {
    const char* name;
    std::string address;
    std::string target;                       // "" asks the save dialog
    std::optional<std::string> dialog_answer;  // nothing: Cancel
    std::string old_content;                  // of out/page.html, before
    bool done;
    std::vector<std::string> files;
    std::string content;  // of out/page.html, after
    std::vector<std::string> messages;
  } cases[] = {
      {"cancelled", url("a.html"), "", std::nullopt, "", false, {}, "", {}},
      {"named in the dialog", url("a.html"), "", dir / "out/page.html", "", true, {"page.html"}, A_PAGE, {}},
      {"given", url("a.html"), dir / "out/page.html", std::nullopt, "", true, {"page.html"}, A_PAGE, {}},
      {"replacing", url("a.html"), dir / "out/page.html", std::nullopt, "old", true, {"page.html"}, A_PAGE, {}},
      {"failed", url("none.html"), dir / "out/page.html", std::nullopt, "", false, {}, "",
       {url("none.html") + ": The local file was not found.", bb::UNABLE_TO_TRANSFER}},
      {"failed over an old file", url("none.html"), dir / "out/page.html", std::nullopt, "old", false,
       {"page.html"}, "old", {url("none.html") + ": The local file was not found.", bb::UNABLE_TO_TRANSFER}},
      {"the shown page by its fragment", "#far", dir / "out/page.html", std::nullopt, "", true,
       {"page.html"}, "<title>B</title><p>second", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    if (!c.old_content.empty()) bt::write_file(dir / "out/page.html", c.old_content);
    ASSERT_TRUE(navigator->navigate(url("b.html")));
    prompt.questions.clear();
    prompt.save_proposals.clear();
    prompt.save_paths = {c.dialog_answer};
    const std::size_t visits_before = visits();
    host.attached.clear();
    EXPECT_EQ(navigator->save_to_disk(c.address, c.target), c.done);
    EXPECT_EQ(saved_files(), c.files);
    if (!c.content.empty()) EXPECT_EQ(bt::read_file(dir / "out/page.html"), c.content);
    EXPECT_EQ(questions(), c.messages);
    if (c.target.empty()) EXPECT_EQ(prompt.save_proposals, std::vector<std::string>{"a.html"});
    // Saving shows nothing new.
    EXPECT_EQ(shown_title(), "B");
    EXPECT_TRUE(host.attached.empty());
    EXPECT_EQ(visits(), visits_before);
  }
}

TEST_F(Navigating, SavingTheShownPageWithNothingShownCannotTransfer) {
  EXPECT_FALSE(navigator->save_to_disk("#far", dir / "out/page.html"));
  EXPECT_EQ(questions(), std::vector<std::string>{bb::UNABLE_TO_TRANSFER});
  EXPECT_TRUE(saved_files().empty());
}

// Load-to-disk mode saves what a plain navigation would have shown.
TEST_F(Navigating, LoadToDiskModeSavesTypedAddressesAndSaysSoInItsPane) {
  navigator->toggle_load_to_disk();
  EXPECT_TRUE(bb::navigation_flags().to_disk);
  EXPECT_EQ(host.count("pane " + std::to_string(bp::PANE_DISK_MODE) + " TO DISK"), 1u);
  prompt.save_paths = {dir / "out/typed.html"};
  EXPECT_TRUE(navigator->open_typed_address(" " + url("c.html") + "\t"));
  EXPECT_EQ(navigator->last_typed_address(), url("c.html"));
  EXPECT_EQ(saved_files(), std::vector<std::string>{"typed.html"});
  EXPECT_EQ(navigator->document(), nullptr);
  navigator->toggle_load_to_disk();
  EXPECT_FALSE(bb::navigation_flags().to_disk);
  EXPECT_EQ(host.count("pane " + std::to_string(bp::PANE_DISK_MODE) + " "), 1u);
  EXPECT_TRUE(navigator->open_typed_address(url("c.html")));
  EXPECT_EQ(shown_title(), "C");
}

// "#name" is a place in the shown document: nothing is loaded, but the
// move is a visit of its own, and the URL box shows where the reader is.
TEST_F(Navigating, AFragmentScrollsTheShownDocumentWithoutALoad) {
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  ASSERT_TRUE(navigator->navigate(url("b.html")));
  const bh::CWinbrivnaDoc* b = navigator->document();
  struct Case {
    std::string address;
    std::vector<std::string> fragments;
    const char* title;
    std::size_t attached;
    std::size_t visits;
    std::string shown;  // what the URL box says afterwards
  } cases[] = {
      {"#far", {"far"}, "B", 0, 3, url("b.html") + "#far"},
      {"#", {}, "B", 0, 3, url("b.html") + "#far"},
      {url("a.html") + "#far", {"far"}, "A", 1, 4, url("a.html") + "#far"},
      {url("b.html"), {}, "B", 1, 5, url("b.html")},
      {url("b.html") + "#near", {"near"}, "B", 0, 6, url("b.html") + "#near"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    host.fragments.clear();
    host.attached.clear();
    host.calls.clear();
    EXPECT_TRUE(navigator->navigate(c.address));
    EXPECT_EQ(host.fragments, c.fragments);
    EXPECT_EQ(shown_title(), c.title);
    EXPECT_EQ(host.attached.size(), c.attached);
    EXPECT_EQ(visits(), c.visits);
    ASSERT_FALSE(host.addresses_shown.empty());
    EXPECT_EQ(host.addresses_shown.back(), c.shown);
    // A page shown again with a fragment is scrolled after it is laid out.
    if (!c.fragments.empty() && c.attached) {
      auto attach = std::find(host.calls.begin(), host.calls.end(), "attach A");
      auto fragment = std::find(host.calls.begin(), host.calls.end(), "fragment " + c.fragments[0]);
      EXPECT_LT(attach, fragment);
    }
  }
  EXPECT_EQ(navigator->document(), b);
  EXPECT_TRUE(prompt.questions.empty());
}

// The window is named after the page it shows, unless the settings name it.
TEST_F(Navigating, TheWindowTitleIsThePagesTitleThenTheProgramsName) {
  bt::write_file(dir / "untitled.html", "<p>no title here");
  struct Case {
    const char* file;
    const char* settings;
    std::string title;
  } cases[] = {
      {"a.html", "", "A - Brivna"},
      {"untitled.html", "", url("untitled.html") + " - Brivna"},
      {"a.html", "[Customize]\nTitle=yes\nAppName=Kiosk\n", "Kiosk - A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + c.settings);
    bt::write_file(dir / "kelbri.ini", c.settings);
    host.calls.clear();
    ASSERT_TRUE(navigator->navigate(url(c.file), false, true));
    EXPECT_EQ(host.count("title " + c.title), 1u);
  }
}

// Back and Forward across moves within one page come back to where each
// visit was left, without loading or laying out the page again.
TEST_F(Navigating, BackAndForwardWithinAPageReturnToThePlacesLeft) {
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  host.scrolled = {0, 120};
  ASSERT_TRUE(navigator->navigate("#far", true));
  EXPECT_EQ(host.fragments, std::vector<std::string>{"far"});
  host.scrolled = {0, 900};  // the reader scrolled on from the place
  host.attached.clear();
  host.calls.clear();
  ASSERT_TRUE(navigator->can_go_back());
  EXPECT_TRUE(navigator->back());
  EXPECT_EQ(host.scrolled, (bb::ScrollPosition{0, 120}));
  EXPECT_EQ(host.addresses_shown.back(), url("a.html"));
  EXPECT_TRUE(navigator->forward());
  EXPECT_EQ(host.scrolled, (bb::ScrollPosition{0, 900}));
  EXPECT_EQ(host.addresses_shown.back(), url("a.html") + "#far");
  EXPECT_TRUE(host.attached.empty());
  EXPECT_EQ(visits(), 2u);
  EXPECT_EQ(position(), 1u);
  // The jump from a link in the page hangs under the page in the history.
  const bb::HistoryNode* jump = navigator->history().visits().current();
  ASSERT_NE(jump, nullptr);
  ASSERT_NE(jump->parent, nullptr);
  EXPECT_EQ(jump->parent->url, url("a.html"));
  // Back from another page to a place within the first scrolls to it after
  // the page is laid out.
  ASSERT_TRUE(navigator->navigate(url("b.html")));
  host.fragments.clear();
  EXPECT_TRUE(navigator->back());
  EXPECT_EQ(shown_title(), "A");
  EXPECT_EQ(host.fragments, std::vector<std::string>{"far"});
}

// A form's answer held in memory is shown again as it is; one that would be
// sent again asks first.
TEST_F(Navigating, GoingBackToAFormsAnswerAsksBeforeSendingItAgain) {
  bb::HistoryNode held;
  ASSERT_TRUE(navigator->navigate(url("b.html")));
  held.url = url("b.html");
  held.method = br::RequestMethod::post;
  bb::HistoryNode gone;
  gone.url = url("c.html");
  gone.method = br::RequestMethod::post;
  prompt.answers = {bp::IDNO};
  EXPECT_FALSE(navigator->go_to(&gone));
  EXPECT_EQ(questions(), std::vector<std::string>{bb::RESEND_FORM_QUESTION});
  EXPECT_EQ(shown_title(), "B");
  prompt.questions.clear();
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  EXPECT_TRUE(navigator->go_to(&held));
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_EQ(shown_title(), "B");
}

// Stop ends what loads and tells the window; the next navigation clears it.
TEST_F(Navigating, StopIsClearedByTheNextNavigation) {
  navigator->stop();
  EXPECT_TRUE(bb::navigation_flags().stop);
  EXPECT_EQ(host.count("stopped"), 1u);
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  EXPECT_FALSE(bb::navigation_flags().stop);
}

// Fetches nothing: records the pictures asked for, and runs what a click
// pumped during a fetch would do.
class ScriptedLoader : public bb::InlineImageLoader {
 public:
  explicit ScriptedLoader(std::vector<std::string>& fetched) : fetched_(fetched) {}
  std::function<void()> during_fetch;
  bb::ImageLoadOutcome load(bh::CWinbrivnaDoc&, bh::ImageRecord& image) override {
    fetched_.push_back(image.source.substr(image.source.rfind('/') + 1));
    if (during_fetch) std::exchange(during_fetch, nullptr)();
    if (bb::navigation_flags().stop) return bb::ImageLoadOutcome::Stopped;
    // Pictures named "missing..." are not there.
    return image.source.find("/missing") != std::string::npos ? bb::ImageLoadOutcome::Failed
                                                               : bb::ImageLoadOutcome::Loaded;
  }

 private:
  std::vector<std::string>& fetched_;
};

// The image pass runs after the page is shown; a navigation asked for
// meanwhile stops it and is performed, as a followed link, once it ended.
TEST_F(Navigating, TheImagePassRunsAfterThePageAndDefersANavigationAskedMeanwhile) {
  bt::write_file(dir / "e.html", "<title>E</title><img src=one.gif><img src=two.gif>");
  bt::write_file(dir / "f.html", "<title>E</title><img src=one.gif><img src=missing1.gif>"
                                 "<img src=missing2.gif>");
  const std::string done = "pane " + std::to_string(bp::PANE_MESSAGE) + " Done";
  struct Case {
    const char* name;
    const char* page;
    bool click_during_fetch;
    std::vector<std::string> fetched;
    const char* title_after;
    std::vector<std::string> calls_at_end;
  } cases[] = {
      {"undisturbed", "e.html", false, {"one.gif", "two.gif"}, "E",
       {"redraw timer off", "redraw", "activity ended", "repaint", "pass ended", done}},
      {"a click during the first picture", "e.html", true, {"one.gif"}, "B",
       {"redraw timer off", "redraw", "pass ended", done}},
      {"two pictures fail", "f.html", false, {"one.gif", "missing1.gif", "missing2.gif"}, "E",
       {"redraw timer off", "redraw", "activity ended", "repaint", "pass ended",
        done + " (2 pictures failed)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navigator = nullptr;
    navigator = std::make_unique<bb::Navigator>(host, dir / "visited");
    std::vector<std::string> fetched;
    auto loader = std::make_unique<ScriptedLoader>(fetched);
    ScriptedLoader& scripted = *loader;
    navigator->set_image_loader(std::move(loader));
    host.calls.clear();
    ASSERT_TRUE(navigator->navigate(url(c.page)));
    EXPECT_FALSE(navigator->pictures_settled());
    // Not done while pictures are to come.
    EXPECT_EQ(host.count(done), 0u);
    host.posted.clear();
    navigator->post_load_images();
    // Nothing is fetched inside the call: the pass is posted.
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_TRUE(fetched.empty());
    std::optional<bool> clicked;
    if (c.click_during_fetch) {
      scripted.during_fetch = [&] {
        clicked = navigator->navigate(url("b.html"));
        ASSERT_TRUE(navigator->deferred_navigation().has_value());
        EXPECT_EQ(navigator->deferred_navigation()->url, url("b.html"));
        EXPECT_TRUE(bb::navigation_flags().stop);
      };
    }
    host.calls.clear();
    std::exchange(host.posted, {}).front()();
    EXPECT_EQ(fetched, c.fetched);
    ASSERT_GE(host.calls.size(), c.calls_at_end.size());
    EXPECT_EQ(std::vector<std::string>(host.calls.end() - c.calls_at_end.size(), host.calls.end()),
              c.calls_at_end);
    EXPECT_FALSE(navigator->image_pass_running());
    EXPECT_EQ(shown_title(), "E");
    if (c.click_during_fetch) {
      EXPECT_EQ(clicked, true);
      EXPECT_EQ(host.count("stopped"), 1u);
      // The deferred navigation waits for its own event.
      ASSERT_EQ(host.posted.size(), 1u);
      std::exchange(host.posted, {}).front()();
      EXPECT_FALSE(navigator->deferred_navigation().has_value());
    } else {
      EXPECT_TRUE(host.posted.empty());
      EXPECT_TRUE(navigator->pictures_settled());
    }
    EXPECT_EQ(shown_title(), c.title_after);
  }
  EXPECT_EQ(bb::done_text(1), "Done (1 picture failed)");
  // A page without pictures is done when it is shown.
  host.calls.clear();
  ASSERT_TRUE(navigator->navigate(url("c.html")));
  EXPECT_EQ(host.count(done), 1u);
}

// Over HTTP, with a server that answers each request with the bytes the
// test gives it and keeps the requests it got.
class NavigatingOverHttp : public Navigating {
 public:
  using Sending = brivna::test::ScriptedHttpServer::Sending;
  static void SetUpTestSuite() { server = new brivna::test::ScriptedHttpServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    Navigating::SetUp();
    ASSERT_TRUE(server->started()) << "the scripted server did not start";
    bp::app().pump = &pump;
    br::transfer_state().async_mode = 1;
    brivna::protocols::install_protocol_modules();
  }
  void TearDown() override {
    if (server->started()) EXPECT_EQ(server->forget(), 0) << "replies no request asked for";
    br::provide_protocol("http", br::ProtocolModule{});
    brivna::protocols::free_protection_table();
    br::free_proxy_table();
    br::clear_host_cache();
    Navigating::TearDown();
  }
  void answer(const std::string& path, const std::string& bytes) {
    if (!server->reply(path, bytes)) ADD_FAILURE() << "the server did not take " << path;
  }
  std::string http(const std::string& path) const { return server->url(path); }
  // The request lines the server got for path since the last look.
  std::vector<std::string> request_lines(const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& request : server->requests(path))
      lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
  }

  static brivna::test::ScriptedHttpServer* server;
  bp::HeadlessPump pump;
};
brivna::test::ScriptedHttpServer* NavigatingOverHttp::server = nullptr;

// A page the server sent is held: going to it again asks nothing of the
// server, and Reload asks again.
TEST_F(NavigatingOverHttp, AHeldPageIsNotAskedForAgainButReloadAsks) {
  answer("/page", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Served</title><p>once");
  ASSERT_TRUE(navigator->navigate(http("/page")));
  EXPECT_EQ(request_lines("/page"), std::vector<std::string>{"GET /page HTTP/1.0"});
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  ASSERT_TRUE(navigator->navigate(http("/page")));
  EXPECT_EQ(shown_title(), "Served");
  EXPECT_TRUE(request_lines("/page").empty());
  answer("/page", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Served again</title>");
  ASSERT_TRUE(navigator->reload());
  EXPECT_EQ(request_lines("/page"), std::vector<std::string>{"GET /page HTTP/1.0"});
  EXPECT_EQ(shown_title(), "Served again");
  EXPECT_TRUE(prompt.questions.empty());
}

// A server's error page is shown as a page, with no message over it; a
// server that answers nothing gets a message, and the page on view stays.
TEST_F(NavigatingOverHttp, AnErrorPageIsShownAndAnEmptyAnswerSaysWhy) {
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  struct Case {
    const char* path;
    std::string reply;
    bool shown;
    const char* title;
    std::vector<std::string> messages;
  } cases[] = {
      {"/not-found",
       "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<title>Gone</title><p>scripted 404",
       true, "Gone", {}},
      {"/empty", "", false, "Gone", {http("/empty") + ": " + message(61207)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    prompt.questions.clear();
    answer(c.path, c.reply);
    EXPECT_EQ(navigator->navigate(http(c.path)), c.shown);
    EXPECT_EQ(shown_title(), c.title);
    EXPECT_EQ(questions(), c.messages);
  }
}

// A link's header is asked with HEAD; the page on view stays.
TEST_F(NavigatingOverHttp, AskingForAHeaderSendsHeadAndKeepsThePage) {
  ASSERT_TRUE(navigator->navigate(url("a.html")));
  answer("/head", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_FALSE(navigator->ask_header(http("/head"), false));
  EXPECT_EQ(request_lines("/head"), std::vector<std::string>{"HEAD /head HTTP/1.0"});
  EXPECT_EQ(shown_title(), "A");
  EXPECT_EQ(visits(), 1u);
}

}  // namespace
