// The image store under the inline-image loop: one fetch and one picture for
// every record of a source, on one page and across the pages held; a failed
// source failing once per pass; the count and kilobyte limits dropping the
// least recently used pictures but never one of the page on view, and a
// dropped picture fetched again when its page is shown; the limits as the
// settings give them.
#include "browsing/image_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "browsing/image_loop.h"
#include "images/image_decoder.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "test_support.h"

namespace bb = brivna::browsing;
namespace bh = brivna::html;
namespace bi = brivna::images;

namespace {

// A host that ignores every call except finish_images, whose sources it gathers in the order they
// are handed on.
class QuietHost : public bb::ImageLoopHost {
 public:
  std::vector<std::string> finished;
  bool stop_requested() const override { return false; }
  void start_redraw_timer(int) override {}
  void stop_redraw_timer() override {}
  void repaint() override {}
  void images_arrived() override {}
  void post_deferred_navigation(bb::DeferredNavigation) override {}
  void finish_images(bh::CWinbrivnaDoc&, const std::vector<bh::ImageRecord*>& images) override {
    for (const bh::ImageRecord* image : images) finished.push_back(image->source);
  }
  void pass_ended() override {}
};

// "Decodes" a picture of the size its table gives (8 by 8 otherwise) for
// each fetch, a new one every time; a source containing "fail" fails and one
// containing "stop" is stopped.
class DecodingLoader : public bb::InlineImageLoader {
 public:
  // Width and height for each source; a source that is not listed gets an 8 by 8 picture.
  std::map<std::string, std::pair<int, int>> sizes;
  std::vector<std::string> fetched;
  // The records that took a picture already in the store, in the order the loop reported them
  // through picture_shared.
  std::vector<const bh::ImageRecord*> shared_with;

  // Every fetch makes a new picture of width by height RGBA pixels, four bytes each, all set to
  // 0xFF, so two fetches of one source never share a picture. A stop source gets only one row
  // ready and reports Stopped.
  bb::ImageLoadOutcome load(bh::CWinbrivnaDoc&, bh::ImageRecord& image) override {
    fetched.push_back(image.source);
    if (image.source.find("fail") != std::string::npos) return bb::ImageLoadOutcome::Failed;
    auto picture = std::make_shared<bi::Picture>();
    const auto size = sizes.contains(image.source) ? sizes[image.source] : std::pair{8, 8};
    picture->width = size.first;
    picture->height = size.second;
    picture->rgba.assign(static_cast<std::size_t>(size.first) * size.second * 4, 0xFF);
    picture->rows_ready = image.source.find("stop") != std::string::npos ? 1 : size.second;
    image.picture = picture;
    if (image.source.find("stop") != std::string::npos) return bb::ImageLoadOutcome::Stopped;
    return bb::ImageLoadOutcome::Loaded;
  }
  // Called for a record that got its picture from the store without a fetch; it checks that the
  // picture is already set.
  void picture_shared(bh::CWinbrivnaDoc&, bh::ImageRecord& image) override {
    EXPECT_TRUE(image.picture) << "the picture is there when the view is told";
    shared_with.push_back(&image);
  }

  int fetches_of(const std::string& source) const {
    return static_cast<int>(std::count(fetched.begin(), fetched.end(), source));
  }
};

std::string address(const std::string& name) { return "http://h/" + name; }

class ImageStoreTest : public ::testing::Test {
 protected:
  // A page of the view's cache with IMG elements of the given names.
  bh::CWinbrivnaDoc* page(const std::string& name, const std::vector<std::string>& images) {
    cache.add_built(std::make_unique<bh::CWinbrivnaDoc>(nullptr, address(name)));
    bh::CWinbrivnaDoc* document = cache.take_built();
    for (const std::string& image : images) {
      bh::ImageRequest request;
      request.source = address(image);
      document->add_image(request);
    }
    return document;
  }
  // Uses at, so an index past the page's records throws instead of reading off the end.
  bh::ImageRecord& image(bh::CWinbrivnaDoc* document, std::size_t n) {
    return *document->images().at(n);
  }
  // Shows document: its pass runs.
  void show(bh::CWinbrivnaDoc* document) { loop->run(document, loader, 0); }
  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    for (const std::string& source : loop->store().sources())
      names.push_back(source.substr(address("").size()));
    return names;
  }
  // Replaces the loop with one whose store keeps the given count and kilobyte limits; the old
  // loop, its store included, is destroyed.
  void make_loop(bb::ImageStoreLimits limits) {
    loop = std::make_unique<bb::InlineImageLoop>(host, cache, limits);
  }

  bb::DocumentCache cache;
  QuietHost host;
  DecodingLoader loader;
  std::unique_ptr<bb::InlineImageLoop> loop =
      std::make_unique<bb::InlineImageLoop>(host, cache, bb::ImageStoreLimits{});
};

TEST_F(ImageStoreTest, RecordsOfOneSourceShareOneFetchAndOnePicture) {
  bh::CWinbrivnaDoc* first = page("one.html", {"logo.gif", "photo.gif", "logo.gif"});
  show(first);
  // The second logo.gif record is not fetched: it takes the picture that the first one brought.
  EXPECT_EQ(loader.fetched, (std::vector<std::string>{address("logo.gif"), address("photo.gif")}));
  ASSERT_TRUE(image(first, 0).picture);
  EXPECT_EQ(image(first, 2).picture, image(first, 0).picture) << "the very same picture";
  EXPECT_NE(image(first, 1).picture, image(first, 0).picture);
  for (std::size_t n = 0; n < 3; ++n) EXPECT_TRUE(image(first, n).loaded) << n;
  EXPECT_EQ(loader.shared_with, std::vector<const bh::ImageRecord*>{&image(first, 2)})
      << "the view hears of the picture it did not fetch";
  EXPECT_EQ(host.finished,
            (std::vector<std::string>{address("logo.gif"), address("photo.gif"), address("logo.gif")}));

  // Another page held by the view: its pictures come from the store.
  bh::CWinbrivnaDoc* second = page("two.html", {"photo.gif", "new.gif", "logo.gif"});
  loader.fetched.clear();
  show(second);
  EXPECT_EQ(loader.fetched, std::vector<std::string>{address("new.gif")});
  EXPECT_EQ(image(second, 0).picture, image(first, 1).picture);
  EXPECT_EQ(image(second, 2).picture, image(first, 0).picture);
  // photo.gif is taken first, new.gif is fetched next and logo.gif is taken last, so logo.gif is
  // in front and photo.gif is at the back.
  EXPECT_EQ(kept(), (std::vector<std::string>{"logo.gif", "new.gif", "photo.gif"}))
      << "each source moves to the front as a record takes its picture";
}

TEST_F(ImageStoreTest, AFailedSourceFailsEveryRecordOfThePassAndIsTriedOnANewPass) {
  bh::CWinbrivnaDoc* first = page("one.html", {"fail.gif", "a.gif", "fail.gif"});
  show(first);
  // One fetch serves every record of the failing source in this pass. Each of them is marked
  // failed and none gets a picture.
  EXPECT_EQ(loader.fetches_of(address("fail.gif")), 1);
  EXPECT_TRUE(image(first, 0).failed);
  EXPECT_TRUE(image(first, 2).failed);
  EXPECT_FALSE(image(first, 2).picture);
  EXPECT_TRUE(loader.shared_with.empty());
  EXPECT_EQ(kept(), std::vector<std::string>{"a.gif"}) << "no picture is kept for a failure";

  // A later page (or this one reloaded) asks the server again.
  bh::CWinbrivnaDoc* second = page("two.html", {"fail.gif"});
  show(second);
  // A failure is not remembered across passes, so the next page's pass fetches fail.gif a second
  // time.
  EXPECT_EQ(loader.fetches_of(address("fail.gif")), 2);
  EXPECT_TRUE(image(second, 0).failed);
}

// Reload fetches the page's pictures again; another page's records keep
// the pictures they hold.
TEST_F(ImageStoreTest, APageLoadedAgainFetchesItsPicturesAgain) {
  bh::CWinbrivnaDoc* first = page("one.html", {"a.gif", "b.gif"});
  show(first);
  bh::CWinbrivnaDoc* other = page("two.html", {"c.gif"});
  show(other);
  // Holding a copy of the shared pointer keeps the old picture alive, so the new picture can be
  // compared with it.
  const auto held = image(first, 0).picture;
  // Drops the store's pictures of first's sources, a.gif and b.gif; c.gif of the other page stays.
  loop->store().forget_pictures_of(*first);
  EXPECT_EQ(kept(), std::vector<std::string>{"c.gif"});
  bh::CWinbrivnaDoc* again = page("one.html", {"a.gif", "b.gif"});
  loader.fetched.clear();
  show(again);
  EXPECT_EQ(loader.fetched, (std::vector<std::string>{address("a.gif"), address("b.gif")}));
  EXPECT_NE(image(again, 0).picture, held) << "a new picture, not the old one";
}

TEST_F(ImageStoreTest, AStoppedFetchKeepsNothingAndTheNextPassFetchesAgain) {
  bh::CWinbrivnaDoc* first = page("one.html", {"stop.gif"});
  show(first);
  EXPECT_EQ(loader.fetches_of(address("stop.gif")), 1);
  EXPECT_TRUE(image(first, 0).waiting());
  // The stopped fetch left only a partial picture, and the store kept none of it.
  EXPECT_TRUE(loop->store().sources().empty());
  show(first);
  EXPECT_EQ(loader.fetches_of(address("stop.gif")), 2);
}

TEST_F(ImageStoreTest, TheLeastRecentlyUsedPictureGoesFirstAndItsPageFetchesItAgain) {
  // A count limit of three, with room to spare in kilobytes: a fourth picture pushes out the least
  // recently used one.
  make_loop({3, 20000});
  bh::CWinbrivnaDoc* a = page("a.html", {"a.gif"});
  bh::CWinbrivnaDoc* b = page("b.html", {"b.gif"});
  bh::CWinbrivnaDoc* c = page("c.html", {"c.gif"});
  show(a);
  show(b);
  show(c);
  EXPECT_EQ(kept(), (std::vector<std::string>{"c.gif", "b.gif", "a.gif"}));
  // Page a is shown again: nothing is fetched, but its picture is now the
  // most recently used one.
  show(a);
  EXPECT_EQ(loader.fetched.size(), 3u);
  EXPECT_EQ(kept(), (std::vector<std::string>{"a.gif", "c.gif", "b.gif"}));

  bh::CWinbrivnaDoc* d = page("d.html", {"d.gif"});
  show(d);
  // Before d the order was a, c, b. d goes in front, and b, now fourth and not on view, is
  // dropped.
  EXPECT_EQ(kept(), (std::vector<std::string>{"d.gif", "a.gif", "c.gif"}));
  EXPECT_FALSE(image(b, 0).picture) << "its memory goes with it";
  EXPECT_TRUE(image(b, 0).waiting());
  EXPECT_TRUE(image(a, 0).loaded);
  EXPECT_TRUE(image(a, 0).picture);

  // Showing b fetches b.gif again and puts it in front; c.gif is now fourth and is dropped, so c's
  // record waits.
  show(b);
  EXPECT_EQ(loader.fetches_of(address("b.gif")), 2) << "fetched again when its page is shown";
  EXPECT_TRUE(image(b, 0).loaded);
  EXPECT_EQ(kept(), (std::vector<std::string>{"b.gif", "d.gif", "a.gif"}));
  EXPECT_TRUE(image(c, 0).waiting());
}

TEST_F(ImageStoreTest, APictureOfThePageOnViewIsNeverDropped) {
  // One picture and zero kilobytes, so any picture is over the limits; a.gif, at 100 by 100, comes
  // to 39 kilobytes.
  make_loop({1, 0});
  bh::CWinbrivnaDoc* big = page("big.html", {"a.gif", "b.gif", "c.gif", "b.gif"});
  loader.sizes[address("a.gif")] = {100, 100};
  show(big);
  EXPECT_EQ(loader.fetched.size(), 3u);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(image(big, n).loaded) << n;
    EXPECT_TRUE(image(big, n).picture) << n;
  }
  // While big.html is on view, all three of its pictures stay, although a limit of one picture is
  // set.
  EXPECT_EQ(loop->store().size(), 3u) << "over both limits while shown";

  bh::CWinbrivnaDoc* next = page("next.html", {"b.gif", "d.gif"});
  show(next);
  // Showing next.html trims the store to the two pictures that page shows, both kept although the
  // count limit is one. b.gif comes from the store rather than a fetch, and a.gif and c.gif are
  // taken from big.html's records.
  EXPECT_EQ(kept(), (std::vector<std::string>{"d.gif", "b.gif"}));
  EXPECT_EQ(loader.fetches_of(address("b.gif")), 1);
  EXPECT_TRUE(image(big, 0).waiting());
  EXPECT_FALSE(image(big, 1).waiting()) << "b is on view in the other page";
  EXPECT_EQ(image(big, 1).picture, image(next, 0).picture);
  EXPECT_TRUE(image(big, 2).waiting());
}

// Pictures kept in order of use (the last kept is the most recent), the
// store trimmed as each arrives while a page that shows none of them is on
// view.
struct TrimCase {
  const char* name;
  bb::ImageStoreLimits limits;
  std::vector<std::pair<std::string, int>> kilobytes;  // each picture, oldest first
  std::vector<std::string> kept;                      // most recent first
};

// Lets gtest print a case by its name alone.
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class ImageStoreTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(ImageStoreTrim, KeepsTheMostRecentWithinBothLimits) {
  const TrimCase& c = GetParam();
  bb::DocumentCache cache;
  cache.add_built(std::make_unique<bh::CWinbrivnaDoc>(nullptr, "http://h/page.html"));
  // holder owns the records. on_view is the page passed as the one on view, and it shows none of
  // them, so the trim spares no picture.
  bh::CWinbrivnaDoc* holder = cache.take_built();
  cache.add_built(std::make_unique<bh::CWinbrivnaDoc>(nullptr, "http://h/other.html"));
  bh::CWinbrivnaDoc* on_view = cache.take_built();
  bb::ImageStore store(cache, c.limits);
  for (const auto& [name, kilobytes] : c.kilobytes) {
    bh::ImageRequest request;
    request.source = name;
    bh::ImageRecord* record = holder->add_image(request);
    auto picture = std::make_shared<bi::Picture>();
    picture->width = 16;
    // 16 rows of 16 RGBA pixels a kilobyte, and a row more that rounds away.
    picture->height = kilobytes * 16 + 1;
    picture->rgba.resize(static_cast<std::size_t>(picture->width) * picture->height * 4);
    picture->rows_ready = picture->height;
    record->picture = picture;
    record->loaded = true;
    // The store is trimmed on every keep, so the limits hold after each call and not only at the
    // end.
    store.keep(*on_view, *record, bb::ImageLoadOutcome::Loaded);
    // For 2 kilobytes the picture is 16 by 33, which is 2112 bytes, and picture_kilobytes gives 2.
    EXPECT_EQ(bb::picture_kilobytes(*picture), kilobytes);
  }
  EXPECT_EQ(store.sources(), c.kept);
  // store.kilobytes() must equal the sum of the kept pictures' sizes, so dropped pictures no
  // longer count.
  std::int64_t total = 0;
  for (const auto& [name, kilobytes] : c.kilobytes)
    if (std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end()) total += kilobytes;
  EXPECT_EQ(store.kilobytes(), total);
  // A dropped picture is taken from its record as well, and the record is no longer loaded.
  for (const auto& record : holder->images()) {
    const bool kept = std::find(c.kept.begin(), c.kept.end(), record->source) != c.kept.end();
    EXPECT_EQ(static_cast<bool>(record->picture), kept) << record->source;
    EXPECT_EQ(record->loaded, kept) << record->source;
  }
}

// Counting from the newest picture back, the first one that would pass a limit goes with all older
// ones. With 40 kilobytes, c at 16 and b at 32 make 48, so b goes and so does a, though a alone
// would fit. b at 64 is over the limit by itself, so nothing stays. Pictures of 0 kilobytes fit a
// limit of 0, and a count of 0 keeps none.
INSTANTIATE_TEST_SUITE_P(
    Limits, ImageStoreTrim,
    ::testing::Values(
        TrimCase{"CountOnly", {2, 20000}, {{"a", 1}, {"b", 1}, {"c", 1}}, {"c", "b"}},
        TrimCase{"KilobytesUpToTheLimitInclusive", {10, 32}, {{"a", 16}, {"b", 16}, {"c", 16}},
                 {"c", "b"}},
        // Once over a limit, older pictures go even when they would fit.
        TrimCase{"EverythingPastTheFirstOverflow", {10, 40}, {{"a", 4}, {"b", 32}, {"c", 16}},
                 {"c"}},
        TrimCase{"ABigNewestPictureAloneIsOver", {10, 40}, {{"a", 4}, {"b", 64}}, {}},
        TrimCase{"PicturesUnderAKilobyteCountNothing", {10, 0}, {{"a", 0}, {"b", 0}}, {"b", "a"}},
        TrimCase{"NoPictures", {0, 20000}, {{"a", 1}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case rewrites kelbri.ini, loads a settings record from it, and reads the limits while the
// application points at that record.
TEST(ImageStoreLimits, ComeFromTheDocumentCachingSection) {
  brivna::test::TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
  struct Case {
    const char* file;
    int count;
    std::int64_t kilobytes;
  };
  // An empty file gives the defaults of 500 and 20000. "  64kb" reads as 64 and a count of -3 as
  // 0. "lots" leaves the count at 500 but gives 0 kilobytes, and a value too large for 64 bits
  // gives INT64_MAX / 1024.
  const Case cases[] = {
      {"", 500, 20000},
      {"[Document Caching]\nImage Count Limit=7\nImage KB Limit=123\n", 7, 123},
      {"[Document Caching]\nImage KB Limit=  64kb\nImage Count Limit=-3\n", 0, 64},
      {"[Document Caching]\nImage KB Limit=lots\n", 500, 0},
      {"[Document Caching]\nImage KB Limit=99999999999999999999999\n", 500,
       INT64_MAX / 1024},
  };
  for (const Case& c : cases) {
    brivna::test::write_file(dir / "kelbri.ini", c.file);
    brivna::platform::SettingsRecord record;
    record.load();
    brivna::platform::app().settings = &record;
    const bb::ImageStoreLimits limits = bb::image_store_limits();
    // The pointer is reset so it does not name the record, which is local to the loop; the
    // defaults below are then read with no settings.
    brivna::platform::app().settings = nullptr;
    EXPECT_EQ(limits.count, c.count) << c.file;
    EXPECT_EQ(limits.kilobytes, c.kilobytes) << c.file;
  }
  EXPECT_EQ(bb::image_store_limits().count, 500) << "without settings, the defaults";
  EXPECT_EQ(bb::image_store_limits().kilobytes, 20000);
}

}  // namespace
