// The in-memory document list: what the trim keeps, how lookups treat letter
// case, the memory accounting, and the slot of the last built document.
#include "browsing/document_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bb = brivna::browsing;
namespace bh = brivna::html;

namespace {

constexpr std::int64_t MB = bb::LOAD_START_MARK;

std::unique_ptr<bh::CWinbrivnaDoc> doc(const std::string& address) {
  return std::make_unique<bh::CWinbrivnaDoc>(nullptr, address);
}

// The addresses held, most recently used first, joined by spaces.
std::string order(const bb::DocumentCache& cache) {
  std::string out;
  for (const bh::CWinbrivnaDoc* d : cache.documents())
    out += (out.empty() ? "" : " ") + d->address();
  return out;
}

bh::CWinbrivnaDoc* held(const bb::DocumentCache& cache, const std::string& address) {
  for (bh::CWinbrivnaDoc* d : cache.documents())
    if (d->address() == address) return d;
  return nullptr;
}

// How a document of a trim case got its size.
enum class Sized {
  never,            // no image pass yet: 0
  image_pass,       // an image pass: -1 MB
  shown_then_pass,  // shown when a later load started, then an image pass: 0
};

// Fills a cache with documents named "a", "b" ... (most recent first).
void fill(bb::DocumentCache& cache, const std::vector<Sized>& sizes) {
  // Added oldest first, so that the first named ends up in front.
  for (std::size_t i = sizes.size(); i-- > 0;) {
    cache.add_built(doc(std::string(1, static_cast<char>('a' + i))));
    bh::CWinbrivnaDoc* d = cache.documents().front();
    if (sizes[i] == Sized::shown_then_pass) cache.note_load_started(d);
    if (sizes[i] != Sized::never) cache.note_image_pass(d);
  }
}

TEST(DocumentCache, TrimKeepsWhatFitsTheBudgetTheShownAndTheFirst) {
  using enum Sized;
  struct Case {
    const char* what;
    std::vector<Sized> sizes;
    std::size_t budget;
    const char* shown;  // nullptr: none
    const char* kept;
  } cases[] = {
      {"two megabytes hold two", {image_pass, image_pass, image_pass, image_pass}, 2 * MB, nullptr,
       "a b"},
      {"one byte short holds one", {image_pass, image_pass, image_pass}, 2 * MB - 1, nullptr, "a"},
      {"the first stays past any budget", {image_pass, image_pass}, 0, nullptr, "a"},
      {"the shown stays past the budget", {image_pass, image_pass, image_pass, image_pass}, MB,
       "c", "a c"},
      {"a shown first document is kept once", {image_pass, image_pass, image_pass}, MB, "a", "a"},
      {"documents of size 0 always fit", {never, image_pass, shown_then_pass, never}, MB, nullptr,
       "a b c d"},
      // The running total counts the dropped documents too.
      {"a dropped document still counts", {image_pass, image_pass, never, image_pass}, MB,
       nullptr, "a"},
      {"the first document counts against the rest", {image_pass, never, shown_then_pass}, 0,
       nullptr, "a"},
      {"a large budget keeps all", {image_pass, image_pass, image_pass}, SIZE_MAX, nullptr,
       "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bb::DocumentCache cache;
    fill(cache, c.sizes);
    const bh::CWinbrivnaDoc* shown = c.shown ? held(cache, c.shown) : nullptr;
    cache.trim(c.budget, shown);
    EXPECT_EQ(order(cache), c.kept);
  }
}

TEST(DocumentCache, MemoryFollowsTheLoadStartsAndImagePasses) {
  bb::DocumentCache cache;
  cache.add_built(doc("http://a.example/"));
  bh::CWinbrivnaDoc* d = cache.take_built();
  auto memory = [&] {
    auto m = cache.memory(d);
    return std::pair(m ? m->mark : -1, m ? m->size : -1);
  };
  EXPECT_EQ(memory(), std::pair(std::int64_t{0}, std::int64_t{0}));
  cache.note_image_pass(d);
  EXPECT_EQ(memory(), std::pair(std::int64_t{0}, -MB));
  cache.note_load_started(d);
  EXPECT_EQ(memory(), std::pair(MB, -MB));  // the size waits for the next pass
  cache.note_image_pass(d);
  EXPECT_EQ(memory(), std::pair(MB, std::int64_t{0}));
  // A load started with nothing shown touches nothing.
  cache.note_load_started(nullptr);
  cache.note_image_pass(nullptr);
  EXPECT_FALSE(cache.memory(nullptr));
}

TEST(DocumentCache, FindIgnoresCaseAndBringsTheDocumentToTheFront) {
  struct Case {
    const char* query;
    const char* found;  // nullptr: none
    const char* order_after;
  } cases[] = {
      // The list holds a, b, c, in this order, before each lookup.
      {"http://b.example/Page", "http://b.example/Page", "b a c"},
      {"HTTP://B.EXAMPLE/PAGE", "http://b.example/Page", "b a c"},
      {"http://c.example/X#part", "http://c.example/x", "c a b"},
      {"http://a.example/", "http://a.example/", "a b c"},
      {"http://d.example/", nullptr, "a b c"},
      {"http://b.example/Pag", nullptr, "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    bb::DocumentCache cache;
    for (const char* a : {"http://c.example/x", "http://b.example/Page", "http://a.example/"})
      cache.add_built(doc(a));
    bh::CWinbrivnaDoc* got = cache.find(c.query);
    EXPECT_EQ(got ? got->address() : "(none)", c.found ? c.found : "(none)");
    // Each document by the first letter of its host.
    std::string hosts;
    for (const bh::CWinbrivnaDoc* d : cache.documents())
      hosts += (hosts.empty() ? "" : " ") + d->address().substr(7, 1);
    EXPECT_EQ(hosts, c.order_after);
  }
}

TEST(DocumentCache, RemoveHeedsCaseAndTakesOnlyTheFirstMatch) {
  struct Case {
    const char* query;
    bool removed;
    std::vector<std::string> remaining;  // addresses, most recent first
  } cases[] = {
      {"http://a.example/Page", true, {"http://a.example/page", "http://a.example/Page"}},
      {"http://a.example/page", true, {"http://a.example/Page", "http://a.example/Page"}},
      {"HTTP://A.EXAMPLE/PAGE", false,
       {"http://a.example/Page", "http://a.example/page", "http://a.example/Page"}},
      {"http://a.example/page#top", true, {"http://a.example/Page", "http://a.example/Page"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    bb::DocumentCache cache;
    for (const char* a :
         {"http://a.example/Page", "http://a.example/page", "http://a.example/Page"}) {
      cache.add_built(doc(a));
    }
    bh::CWinbrivnaDoc* first = cache.documents().front();
    bh::CWinbrivnaDoc* last = cache.documents().back();
    EXPECT_EQ(cache.remove(c.query), c.removed);
    std::vector<std::string> remaining;
    for (const bh::CWinbrivnaDoc* d : cache.documents()) remaining.push_back(d->address());
    EXPECT_EQ(remaining, c.remaining);
    // Of two equal addresses the most recent goes.
    if (std::string(c.query) == "http://a.example/Page") {
      EXPECT_FALSE(cache.contains(first));
      EXPECT_TRUE(cache.contains(last));
    }
  }
}

TEST(DocumentCache, TheLastBuiltDocumentIsTakenOnce) {
  bb::DocumentCache cache;
  EXPECT_EQ(cache.take_built(), nullptr);
  cache.add_built(doc("http://a.example/"));
  cache.add_built(doc("http://b.example/"));
  bh::CWinbrivnaDoc* b = cache.take_built();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->address(), "http://b.example/");
  EXPECT_EQ(cache.take_built(), nullptr);
  EXPECT_TRUE(cache.contains(b));  // the list keeps owning it

  // A load that builds nothing after forget_built leaves the slot empty.
  cache.add_built(doc("http://c.example/"));
  cache.forget_built();
  EXPECT_EQ(cache.take_built(), nullptr);
  EXPECT_EQ(order(cache), "http://c.example/ http://b.example/ http://a.example/");

  // A built document that is removed or trimmed before it is taken is not
  // handed out afterwards.
  cache.add_built(doc("http://d.example/"));
  EXPECT_TRUE(cache.remove("http://d.example/"));
  EXPECT_EQ(cache.take_built(), nullptr);

  cache.add_built(doc("http://e.example/"));
  cache.note_image_pass(cache.documents().front());
  ASSERT_NE(cache.find("http://a.example/"), nullptr);
  cache.note_image_pass(cache.documents().front());
  cache.trim(MB, nullptr);
  EXPECT_EQ(held(cache, "http://e.example/"), nullptr);
  EXPECT_EQ(cache.take_built(), nullptr);
}

TEST(DocumentCache, ScrollPositionsAreKeptPerDocument) {
  bb::DocumentCache cache;
  cache.add_built(doc("http://a.example/"));
  cache.add_built(doc("http://b.example/"));
  bh::CWinbrivnaDoc* a = held(cache, "http://a.example/");
  bh::CWinbrivnaDoc* b = held(cache, "http://b.example/");
  EXPECT_EQ(cache.scroll_of(a), (bb::ScrollPosition{0, 0}));
  cache.remember_scroll(a, {12, 340});
  cache.remember_scroll(b, {0, 99});
  ASSERT_EQ(cache.find("http://A.example/"), a);  // a move keeps its position
  EXPECT_EQ(cache.scroll_of(a), (bb::ScrollPosition{12, 340}));
  EXPECT_EQ(cache.scroll_of(b), (bb::ScrollPosition{0, 99}));
  EXPECT_EQ(cache.scroll_of(nullptr), (bb::ScrollPosition{0, 0}));
}

TEST(DocumentCache, BudgetIsAShareOfMemory) {
  constexpr std::uint64_t GB = 1ull << 30;
  struct Case {
    int percent;
    std::uint64_t physical;
    std::uint64_t budget;
  } cases[] = {
      {25, 8 * GB, 2 * GB},
      {10, 1'000, 100},
      {33, 1'000, 330},
      {1, 99, 0},  // rounds down
      {0, 8 * GB, 0},
      {100, 8 * GB, 8 * GB},
      {150, 8 * GB, 8 * GB},  // clamped
      {-5, 8 * GB, 0},
      {50, UINT64_MAX, UINT64_MAX / 2},  // no overflow on the way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(bb::memory_budget(c.percent, c.physical),
              std::min<std::uint64_t>(c.budget, SIZE_MAX));
  }
  std::uint64_t physical = bb::physical_memory_bytes();
  EXPECT_GT(physical, 0u);
  EXPECT_EQ(bb::memory_budget(25), bb::memory_budget(25, physical));
}

}  // namespace
