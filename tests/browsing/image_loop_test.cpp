// The inline-image loop over image records: what it fetches and in which
// order, how Stop and a navigation asked for meanwhile end it, the repaints,
// the memory mark of the pass, and a loop whose owner goes away while a
// picture loads.
#include "browsing/image_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/settings_record.h"

namespace bb = brivna::browsing;
namespace bh = brivna::html;
namespace bp = brivna::platform;

namespace {

// Stands in for the view: every call is appended to calls as a short string, so a test can compare
// the exact sequence. stop is what stop_requested reports, and posted keeps each deferred
// navigation handed over.
class RecordingHost : public bb::ImageLoopHost {
 public:
  bool stop = false;
  std::vector<std::string> calls;
  std::vector<bb::DeferredNavigation> posted;
  std::vector<std::string> finished;

  bool stop_requested() const override { return stop; }
  void start_redraw_timer(int milliseconds) override {
    calls.push_back("timer " + std::to_string(milliseconds));
  }
  void stop_redraw_timer() override { calls.push_back("timer off"); }
  void repaint() override { calls.push_back("repaint"); }
  void images_arrived() override { calls.push_back("arrived"); }
  void post_deferred_navigation(bb::DeferredNavigation navigation) override {
    calls.push_back("post " + navigation.url);
    posted.push_back(std::move(navigation));
  }
  // Logs the handed-on sources, joined by spaces in the order given, which shows the records the
  // pass counted as loaded.
  void finish_images(bh::CWinbrivnaDoc&, const std::vector<bh::ImageRecord*>& images) override {
    std::string names;
    for (const bh::ImageRecord* image : images) names += (names.empty() ? "" : " ") + image->source;
    calls.push_back("finish " + names);
  }
  void pass_ended() override { calls.push_back("end"); }
};

// Answers each load from a table by source ("fail", "stop"; anything else
// loads) and runs a step before answering, as a load that pumps events would.
class FakeLoader : public bb::InlineImageLoader {
 public:
  std::vector<std::string> fetched;
  // Runs inside load before the outcome is returned, as events pumped during a fetch would. The
  // tests use it to press Stop, defer navigations, start a nested pass, clear the cache or destroy
  // the loop.
  std::function<void(const std::string&)> during;
  std::function<bb::ImageLoadOutcome(const std::string&)> outcome = [](const std::string& source) {
    if (source.find("fail") != std::string::npos) return bb::ImageLoadOutcome::Failed;
    if (source.find("stop") != std::string::npos) return bb::ImageLoadOutcome::Stopped;
    return bb::ImageLoadOutcome::Loaded;
  };

  // The source is copied before during runs, so the log and the outcome still have it if during
  // drops the document that holds the record.
  bb::ImageLoadOutcome load(bh::CWinbrivnaDoc&, bh::ImageRecord& image) override {
    EXPECT_TRUE(image.loading) << "marked loading while it loads";
    const std::string source = image.source;
    fetched.push_back(source);
    if (during) during(source);
    return outcome(source);
  }
};

// Each test starts with one document added to the fixture's cache and taken back from it; doc
// points at that document while the cache holds it.
class ImageLoop : public ::testing::Test {
 protected:
  ImageLoop() {
    cache.add_built(std::make_unique<bh::CWinbrivnaDoc>(nullptr, "http://h/page.html"));
    doc = cache.take_built();
  }

  bh::ImageRecord* image(const std::string& name) {
    bh::ImageRequest request;
    request.source = "http://h/" + name;
    return doc->add_image(request);
  }

  bb::DocumentCache cache;
  bh::CWinbrivnaDoc* doc = nullptr;
  RecordingHost host;
  FakeLoader loader;
};

TEST_F(ImageLoop, FetchesTheWaitingImagesInOrderAndRecordsHowEachEnded) {
  bh::ImageRequest background;
  background.source = "http://h/back.gif";
  image("a.gif");
  // The background is set after a.gif is added, yet it is fetched first.
  doc->set_background_image(background);
  bh::ImageRecord* failing = image("fail.gif");
  bh::ImageRecord* stopped = image("stop.gif");
  bh::ImageRecord* done = image("done.gif");
  done->loaded = true;
  image("c.gif");

  bb::InlineImageLoop loop(host, cache);
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched,
            (std::vector<std::string>{"http://h/back.gif", "http://h/a.gif", "http://h/fail.gif",
                                      "http://h/stop.gif", "http://h/c.gif"}))
      << "the background first, then page order; a loaded one is left alone";
  EXPECT_TRUE(failing->failed);
  EXPECT_FALSE(failing->loaded);
  EXPECT_TRUE(stopped->waiting()) << "an interrupted load waits for the next pass";
  EXPECT_FALSE(stopped->loading);
  EXPECT_FALSE(loop.running());
  // With a redraw time of 0, every fetch is followed by a repaint, failed and stopped ones
  // included, five in all. Only the three that loaded in this pass reach finish_images, so
  // done.gif, loaded before, is not handed on again.
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"repaint", "repaint", "repaint", "repaint", "repaint",
                                      "arrived",
                                      "finish http://h/back.gif http://h/a.gif http://h/c.gif",
                                      "end"}))
      << "\"Redraw Time\" 0 repaints after every image";

  // The next pass tries the stopped one again, and only it.
  loader.fetched.clear();
  // fail.gif stays failed and is not asked for again; only the stopped record, left waiting, is
  // fetched.
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched, std::vector<std::string>{"http://h/stop.gif"});
}

// "Display Inline Images" off for the length of a test.
class ImagesOff {
 public:
  // Swaps the application's settings pointer for a local record with inline images off, and puts
  // the old pointer back on destruction. Copying is deleted so the old pointer is restored exactly
  // once.
  ImagesOff() : saved_(bp::app().settings) {
    record_.display_inline_images = false;
    bp::app().settings = &record_;
  }
  ~ImagesOff() { bp::app().settings = saved_; }
  ImagesOff(const ImagesOff&) = delete;
  ImagesOff& operator=(const ImagesOff&) = delete;

 private:
  bp::SettingsRecord record_;
  bp::SettingsRecord* saved_;
};

// With inline images off a pass fetches nothing, not even the background
// or a picture another page already brought: every image keeps waiting, to
// be fetched once they are turned on again.
TEST_F(ImageLoop, WithInlineImagesOffNothingIsFetched) {
  bh::ImageRequest background;
  background.source = "http://h/back.gif";
  doc->set_background_image(background);
  bh::ImageRecord* a = image("a.gif");
  bh::ImageRecord* b = image("b.gif");
  bb::InlineImageLoop loop(host, cache);
  {
    ImagesOff off;
    loop.run(doc, loader, 0);
    EXPECT_TRUE(loader.fetched.empty());
    EXPECT_TRUE(a->waiting());
    EXPECT_TRUE(b->waiting());
    EXPECT_TRUE(doc->background_image()->waiting());
    // The pass still ends with pass_ended, but nothing is repainted, reported or handed on.
    EXPECT_EQ(host.calls, std::vector<std::string>{"end"});
  }
  // The guard is gone and the earlier settings are back, so the same records are now fetched,
  // background first.
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched,
            (std::vector<std::string>{"http://h/back.gif", "http://h/a.gif", "http://h/b.gif"}));
}

// The page menu's Load Image with inline images off: that picture comes,
// and only it, once; a failed one asked for again is tried again.
TEST_F(ImageLoop, APictureAskedForByNameComesWithInlineImagesOff) {
  ImagesOff off;
  bh::ImageRecord* a = image("a.gif");
  bh::ImageRecord* failing = image("fail.gif");
  bh::ImageRecord* c = image("c.gif");
  bb::InlineImageLoop loop(host, cache);
  EXPECT_FALSE(loop.has_requests());
  // load_on_request queues this one record; the next pass fetches it even with inline images off,
  // then empties the queue.
  loop.load_on_request(*c);
  EXPECT_TRUE(loop.has_requests());
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched, std::vector<std::string>{"http://h/c.gif"});
  EXPECT_TRUE(c->loaded);
  EXPECT_TRUE(a->waiting());
  EXPECT_FALSE(loop.has_requests()) << "the pass took it";

  loader.fetched.clear();
  loop.run(doc, loader, 0);
  EXPECT_TRUE(loader.fetched.empty()) << "asked for once, fetched once";

  loop.load_on_request(*failing);
  loop.run(doc, loader, 0);
  ASSERT_TRUE(failing->failed);
  // A pass does not fetch a failed record again by itself. Asking for it again puts it back to
  // waiting, so the following pass tries it a second time.
  loop.load_on_request(*failing);
  EXPECT_TRUE(failing->waiting()) << "asked for again, it waits again";
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched, (std::vector<std::string>{"http://h/fail.gif", "http://h/fail.gif"}));
}

TEST_F(ImageLoop, ATimedPassRepaintsByItsTimerAndOnceAtTheEnd) {
  image("a.gif");
  image("b.gif");
  bb::InlineImageLoop loop(host, cache);
  // A redraw time of 1.5 seconds starts a 1500 ms timer. Instead of a repaint after each image,
  // the timer is stopped at the end and one repaint comes before the arrival, the handing on and
  // the end.
  loop.run(doc, loader, 1.5);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"timer 1500", "timer off", "repaint", "arrived",
                                                  "finish http://h/a.gif http://h/b.gif", "end"}));
}

TEST_F(ImageLoop, ANavigationDuringThePassStopsItAndOnlyTheLatestIsPostedAfterwards) {
  image("a.gif");
  image("b.gif");
  image("c.gif");
  bb::InlineImageLoop loop(host, cache);
  // Two link clicks while the first picture loads: each presses Stop and
  // waits as the deferred navigation.
  loader.during = [&](const std::string& source) {
    EXPECT_TRUE(loop.running());
    if (source != "http://h/a.gif") return;
    // Only the latest deferred navigation is kept: the second click replaces the first.
    loop.defer("http://h/first-click.html", false);
    loop.defer("http://h/second-click.html", true, brivna::retrieval::Request::post("q=1"));
    // Once Stop is pressed, the pass fetches nothing after a.gif.
    host.stop = true;
  };
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched, std::vector<std::string>{"http://h/a.gif"});
  EXPECT_EQ(host.posted, (std::vector<bb::DeferredNavigation>{
                            {"http://h/second-click.html", true,
                             brivna::retrieval::Request::post("q=1")}}))
      << "with its method and body";
  // Posting hands the navigation over, so none is left deferred in the loop.
  EXPECT_FALSE(loop.deferred());
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"repaint", "arrived", "post http://h/second-click.html",
                                      "end"}))
      << "with a navigation waiting the pictures are not handed on";
}

TEST_F(ImageLoop, APassAskedForWhileOneRunsOrForADocumentGoneLoadsNothing) {
  image("a.gif");
  bb::InlineImageLoop loop(host, cache);
  // A pass asked for from inside a load returns without loading, because one is already running.
  loader.during = [&](const std::string&) { loop.run(doc, loader, 0); };
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched, std::vector<std::string>{"http://h/a.gif"})
      << "the inner pass did not load again";

  bb::DocumentCache other;
  bh::CWinbrivnaDoc stray(nullptr, "http://h/stray.html");
  bh::ImageRequest request;
  request.source = "http://h/s.gif";
  stray.add_image(request);
  loader.fetched.clear();
  host.calls.clear();
  // stray is not in the loop's cache, and nullptr names no document. Neither pass fetches
  // anything, but each still ends with pass_ended.
  loop.run(&stray, loader, 0);
  loop.run(nullptr, loader, 0);
  EXPECT_TRUE(loader.fetched.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"end", "end"}));
}

TEST_F(ImageLoop, APassCountsTheDocumentInTheTrim) {
  bb::InlineImageLoop loop(host, cache);
  // With no load start noted for the document, the pass leaves its size at minus LOAD_START_MARK.
  // After note_load_started, the next pass leaves it at zero.
  loop.run(doc, loader, 0);
  EXPECT_EQ(cache.memory(doc)->size, -bb::LOAD_START_MARK) << "even with no images";
  cache.note_load_started(doc);
  loop.run(doc, loader, 0);
  EXPECT_EQ(cache.memory(doc)->size, 0);
}

TEST_F(ImageLoop, EndsQuietlyWhenItsDocumentOrTheLoopItselfGoesAwayDuringALoad) {
  image("a.gif");
  image("b.gif");
  // The document is dropped from the cache while its first picture loads.
  bb::InlineImageLoop loop(host, cache);
  // Clearing the cache while a.gif loads drops doc. The pass then fetches nothing more, stops
  // running and reports only its end.
  loader.during = [&](const std::string&) { cache.clear(); };
  loop.run(doc, loader, 0);
  EXPECT_EQ(loader.fetched.size(), 1u);
  EXPECT_FALSE(loop.running());
  EXPECT_EQ(host.calls, std::vector<std::string>{"end"});

  // The view (and its loop) is destroyed while a picture loads.
  cache.add_built(std::make_unique<bh::CWinbrivnaDoc>(nullptr, "http://h/page2.html"));
  // doc is pointed at a fresh document, because the earlier one went with the clear.
  doc = cache.take_built();
  image("a.gif");
  image("b.gif");
  auto owned = std::make_unique<bb::InlineImageLoop>(host, cache);
  loader.fetched.clear();
  host.calls.clear();
  // The loop is destroyed from inside its own load. raw keeps the address so that run can be
  // called on it, and after the reset the loop touches neither the host nor the document.
  loader.during = [&](const std::string&) { owned.reset(); };
  bb::InlineImageLoop* raw = owned.get();
  raw->run(doc, loader, 0);
  EXPECT_EQ(loader.fetched.size(), 1u);
  EXPECT_TRUE(host.calls.empty()) << "nothing of the gone loop's window is touched";
}

}  // namespace
