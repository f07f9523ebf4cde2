// The global history of visit times: when a link counts as visited, what is
// remembered, and the file it is kept in across runs.
#include "browsing/visited_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace bb = brivna::browsing;
namespace bt = brivna::test;
namespace fs = std::filesystem;

namespace {

// A fixed load time in seconds; every visit time below is an offset from it, so no case depends on
// the clock.
constexpr std::int64_t LOADED = 1'700'000'000;  // the program started then
constexpr std::int64_t DAY = bb::SECONDS_PER_DAY;

// Age is the time from visit to load as a share of the expiration: 7 of 14 days gives 50, a
// quarter day of 1 day gives 25. Visits at or after the load give 0. A visit exactly at the limit
// still counts but reports 99, and one that is expired or unrecorded, or any visit with 0 days,
// reports 100 and not visited.
TEST(VisitedLinks, ExpiryIsMeasuredFromTheLoadTime) {
  struct Case {
    const char* what;
    std::int64_t visited_at;  // relative to LOADED
    bool recorded;
    int expiration_days;
    bool visited;
    int age_percent;
  } cases[] = {
      {"15 days ago, 14 days kept", -15 * DAY, true, 14, false, 100},
      {"14 days and a second ago", -14 * DAY - 1, true, 14, false, 100},
      {"exactly 14 days ago still counts", -14 * DAY, true, 14, true, 99},
      {"7 days ago is half the time", -7 * DAY, true, 14, true, 50},
      {"a quarter of a day of one day", -DAY / 4, true, 1, true, 25},
      {"at the load", 0, true, 14, true, 0},
      {"during this run", 3600, true, 14, true, 0},
      {"an expiration of 0 shows nothing visited", -60, true, 0, false, 100},
      {"a visit this run with an expiration of 0", 60, true, 0, false, 100},
      {"15 days ago, 30 days kept", -15 * DAY, true, 30, true, 50},
      {"never visited", 0, false, 14, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bb::VisitedLinks links(LOADED);
    // Another address is always present, so a not-visited answer cannot come from an empty
    // history.
    links.record("http://other.example/", LOADED);
    if (c.recorded) {
      ASSERT_TRUE(links.record("http://a.example/page", LOADED + c.visited_at));
    }
    EXPECT_EQ(links.visited("http://a.example/page", c.expiration_days), c.visited);
    EXPECT_EQ(links.age_percent("http://a.example/page", c.expiration_days), c.age_percent);
  }
}

// The fragment is dropped before storing and comparing; everything else, including case, extension
// and query, must match byte for byte, so the #other form still counts.
TEST(VisitedLinks, AddressesAreComparedExactlyWithoutTheirFragment) {
  bb::VisitedLinks links(LOADED);
  ASSERT_TRUE(links.record("http://a.example/dir/page.html#intro", LOADED));
  struct Case {
    const char* url;
    bool visited;
  } cases[] = {
      {"http://a.example/dir/page.html", true},
      {"http://a.example/dir/page.html#other", true},
      {"http://a.example/dir/Page.html", false},
      {"http://a.example/dir/page.htm", false},
      {"http://a.example/dir/page.html?q", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(links.visited(c.url, 14), c.visited) << c.url;
  // The later of two visits counts.
  links.record("http://a.example/dir/page.html", LOADED - 20 * DAY);
  // An older visit never lowers the stored time and a newer one raises it; three records of one
  // address leave one entry.
  EXPECT_EQ(links.visit_time("http://a.example/dir/page.html"), LOADED);
  links.record("http://a.example/dir/page.html", LOADED + 5);
  EXPECT_EQ(links.visit_time("http://a.example/dir/page.html"), LOADED + 5);
  EXPECT_EQ(links.size(), 1u);
}

// UTF-8 letters and spaces are kept. The control bytes tried here, an empty address and a negative
// time are refused. The prefix is 17 bytes, so the first long case is exactly
// MAX_VISITED_URL_BYTES long and kept, and the second is one byte over and refused.
TEST(VisitedLinks, UnsuitableAddressesAreNotRemembered) {
  struct Case {
    std::string url;
    std::int64_t when;
    bool kept;
  } cases[] = {
      {"http://a.example/caf\xc3\xa9", LOADED, true},
      {"http://a.example/with space", LOADED, true},
      {"http://a.example/\x01", LOADED, false},
      {"http://a.example/a\nb", LOADED, false},
      {"http://a.example/a\rb", LOADED, false},
      {"http://a.example/tab\there", LOADED, false},
      {"http://a.example/\x7f", LOADED, false},
      {std::string("http://a.example/") + '\0' + "b", LOADED, false},
      {"", LOADED, false},
      {"http://a.example/" + std::string(bb::MAX_VISITED_URL_BYTES - 17, 'x'), LOADED, true},
      {"http://a.example/" + std::string(bb::MAX_VISITED_URL_BYTES - 16, 'x'), LOADED, false},
      {"http://a.example/", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url.substr(0, 40)));
    bb::VisitedLinks links(LOADED);
    EXPECT_EQ(links.record(c.url, c.when), c.kept);
    EXPECT_EQ(links.size(), c.kept ? 1u : 0u);
    // Nothing with a line break may reach the file.
    std::string text = links.serialize();
    // The serialized text has one line before the entries, so one line break means empty and two
    // mean the single entry with no break inside it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.kept ? 2 : 1);
  }
}

// Five more addresses than the bound are recorded, newest first, each at LOADED plus its number;
// the five oldest, 0 to 4, must be the ones dropped.
TEST(VisitedLinks, OnlyTheNewestAddressesAreKept) {
  const std::size_t extra = 5;
  bb::VisitedLinks links(LOADED);
  // Recorded out of time order: the times decide, not the order of recording.
  for (std::size_t i = bb::MAX_VISITED_LINKS + extra; i-- > 0;)
    links.record("http://a.example/" + std::to_string(i), LOADED + static_cast<std::int64_t>(i));
  EXPECT_EQ(links.size(), bb::MAX_VISITED_LINKS);
  for (std::size_t i = 0; i < extra; ++i)
    EXPECT_FALSE(links.visit_time("http://a.example/" + std::to_string(i))) << i;
  EXPECT_TRUE(links.visit_time("http://a.example/" + std::to_string(extra)));
  EXPECT_TRUE(links.visit_time("http://a.example/" + std::to_string(bb::MAX_VISITED_LINKS + 4)));
}

TEST(VisitedLinks, ALongFileKeepsItsNewestLines) {
  // Oldest first, and far more lines than are kept: the bound applied while
  // reading must not keep the first lines it saw.
  const std::int64_t lines = 2 * bb::MAX_VISITED_LINKS + bb::MAX_VISITED_LINKS / 2;
  std::string text;
  for (std::int64_t i = 1; i <= lines; ++i)
    text += std::to_string(LOADED + i) + " http://a.example/" + std::to_string(i) + "\n";
  // Every time is after the load, so no line expires and only the bound decides what is kept.
  bb::VisitedLinks links = bb::VisitedLinks::parse(text, LOADED, 14);
  EXPECT_EQ(links.size(), bb::MAX_VISITED_LINKS);
  const std::int64_t first_kept = lines - bb::MAX_VISITED_LINKS + 1;
  EXPECT_FALSE(links.visit_time("http://a.example/" + std::to_string(first_kept - 1)));
  EXPECT_TRUE(links.visit_time("http://a.example/" + std::to_string(first_kept)));
  EXPECT_TRUE(links.visit_time("http://a.example/" + std::to_string(lines)));
}

// A good line is decimal digits, one space, then the address to the line end, which may itself
// start with a space. A sign, exponent, leading blank, tab, comment mark, NUL or control byte, a
// missing or oversized address, an overflowing number or a time past the year 9999 makes the line
// unreadable.
TEST(VisitedLinks, DamagedLinesAreSkipped) {
  struct Case {
    std::string line;
    bool read;
  } cases[] = {
      {"1700000000 http://ok.example/", true},
      {"1700000000 http://ok.example/a b", true},
      {"1700000000 http://ok.example/\r", false},
      {"1700000000 http://ok.example/\x01", false},
      {"1700000000  http://ok.example/", true},  // the address starts with a space
      {"1700000000", false},
      {"1700000000 ", false},
      {"1700000000http://ok.example/", false},
      {"1700000000\thttp://ok.example/", false},
      {" 1700000000 http://ok.example/", false},
      {"-5 http://ok.example/", false},
      {"+1700000000 http://ok.example/", false},
      {"17e8 http://ok.example/", false},
      {"99999999999999999999999 http://ok.example/", false},
      {"253402300800 http://ok.example/", false},  // past the year 9999
      {"# 1700000000 http://ok.example/", false},
      {"http://ok.example/", false},
      {std::string("1700000000 http://ok") + '\0' + ".example/", false},
      {"1700000000 " + std::string(bb::MAX_VISITED_URL_BYTES + 1, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line.substr(0, 60)));
    // The good line after it is read whatever came before.
    std::string text = c.line + "\n1700000001 http://next.example/\n";
    bb::VisitedLinks links = bb::VisitedLinks::parse(text, LOADED, 14);
    EXPECT_EQ(links.size(), c.read ? 2u : 1u);
    EXPECT_TRUE(links.visit_time("http://next.example/"));
  }
}

// Visits 15, 14 and 1 day before the load: 14 days keep the last two, since exactly at the limit
// still counts. 15 days keep all three, 1 day keeps only the newest, and 0 days keep none.
TEST(VisitedLinks, ExpiredVisitsAreDroppedAtLoad) {
  std::string text = std::to_string(LOADED - 15 * DAY) + " http://old.example/\n" +
                     std::to_string(LOADED - 14 * DAY) + " http://edge.example/\n" +
                     std::to_string(LOADED - DAY) + " http://new.example/\n";
  struct Case {
    int days;
    std::size_t kept;
  } cases[] = {{14, 2}, {15, 3}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    bb::VisitedLinks links = bb::VisitedLinks::parse(text, LOADED, c.days);
    EXPECT_EQ(links.size(), c.kept) << c.days;
    EXPECT_EQ(links.loaded_at(), LOADED);
  }
}

TEST(VisitedLinks, TheFileRoundTrips) {
  bt::TempDir dir;
  const std::string path = dir / "data/brivna/visited";
  bb::VisitedLinks links(LOADED);
  links.record("http://a.example/", LOADED - 3 * DAY);
  links.record("http://b.example/x#frag", LOADED - DAY);
  links.record("file:///home/me/page.html", LOADED + 10);
  links.record("http://c.example/caf\xc3\xa9 au lait", LOADED + 10);
  ASSERT_TRUE(links.save(path));
  // Saving makes the missing data/brivna directories with mode 0700 and the file with mode 0600,
  // and leaves no other name beside it.
  EXPECT_EQ(bt::mode_of(path), 0600u);
  EXPECT_EQ(bt::mode_of(dir / "data"), 0700u);
  EXPECT_EQ(bt::mode_of(dir / "data/brivna"), 0700u);
  EXPECT_EQ(bt::names_in(dir / "data/brivna"), std::vector<std::string>{"visited"});

  const std::int64_t later = LOADED + DAY;
  // Read a day later with 14 days kept, the visits 3 days and 1 day before the first load are
  // still within the limit, so all four come back with their times.
  bb::VisitedLinks read = bb::VisitedLinks::load(path, later, 14);
  EXPECT_EQ(read.loaded_at(), later);
  EXPECT_EQ(read.size(), links.size());
  for (const char* url : {"http://a.example/", "http://b.example/x", "file:///home/me/page.html",
                          "http://c.example/caf\xc3\xa9 au lait"})
    EXPECT_EQ(read.visit_time(url), links.visit_time(url)) << url;
  EXPECT_EQ(read.serialize(), links.serialize());

  // Newest first, after the comment line.
  std::string text = bt::read_file(path);
  std::size_t first = text.find('\n') + 1;
  // The file starts with a comment line; the line after it holds the newest visit, its time, one
  // space, then its address.
  EXPECT_EQ(text[0], '#');
  EXPECT_EQ(text.substr(first, text.find('\n', first) - first),
            std::to_string(LOADED + 10) + " file:///home/me/page.html");
}

TEST(VisitedLinks, AMissingUnreadableOrGarbledFileLoadsEmpty) {
  bt::TempDir dir;
  bt::write_file(dir / "binary", std::string("\0\xff\xfe\n\n\x80 \x01", 8));
  fs::create_directory(dir / "a-directory");
  for (const std::string& path : {dir / "missing", dir / "a-directory", dir / "binary"}) {
    bb::VisitedLinks links = bb::VisitedLinks::load(path, LOADED, 14);
    EXPECT_EQ(links.size(), 0u) << path;
    EXPECT_EQ(links.loaded_at(), LOADED);
  }
}

// With the directory at mode 0500 the save must fail, leaving the old file's bytes and no other
// file in the directory.
TEST(VisitedLinks, AFailedSaveLeavesTheOldFile) {
  bt::TempDir dir;
  const std::string path = dir / "visited";
  bt::write_file(path, "1700000000 http://old.example/\n");
  bb::VisitedLinks links(LOADED);
  links.record("http://new.example/", LOADED);

  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  // Root would write anyway: the save runs without the right to override modes.
  auto saved = bt::run_without_file_rights([&] { return links.save(path) ? 1 : 0; });
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  if (!saved) GTEST_SKIP() << "cannot drop the file rights here";
  EXPECT_EQ(*saved, 0);
  EXPECT_EQ(bt::read_file(path), "1700000000 http://old.example/\n");
  EXPECT_EQ(bt::names_in(dir.path()), std::vector<std::string>{"visited"});

  // A directory that cannot be made fails the same way.
  bt::write_file(dir / "file", "");
  // A regular file stands where a directory must be made, so the save returns false.
  EXPECT_FALSE(links.save(dir / "file/sub/visited"));
}

// An absolute XDG_DATA_HOME is used with its trailing slash dropped; an unset, empty or relative
// one falls back to .local/share under HOME.
TEST(VisitedLinks, TheFileLivesInTheDataDirectory) {
  struct Case {
    const char* data_home;  // nullptr: unset
    const char* home;
    std::string path;
  } cases[] = {
      {"/x/data", "/home/me", "/x/data/brivna/visited"},
      {"/x/data/", "/home/me", "/x/data/brivna/visited"},
      {nullptr, "/home/me", "/home/me/.local/share/brivna/visited"},
      {"", "/home/me", "/home/me/.local/share/brivna/visited"},
      {"relative/data", "/home/me", "/home/me/.local/share/brivna/visited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_home ? c.data_home : "(unset)");
    bt::ScopedEnv data("XDG_DATA_HOME", c.data_home);
    bt::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(bb::default_visited_links_path(), c.path);
  }
}

}  // namespace
