// The disk cache on its own: the description file's layout and how a
// damaged one is refused, entries and their files, freshness and expiry,
// the trim, the streams that fill the cache and the delivery of a copy.
#include <sys/stat.h>

#include <numeric>

#include "platform/settings_record.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/cache/disk_cache_file.h"
#include "retrieval/hooks.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
using brivna::test::names_in;
using brivna::test::read_file;
using brivna::test::RecordingStream;
using brivna::test::TestAnchor;
using brivna::test::write_file;

namespace {

// Fixed program start time that every test measures fetch, use and expiry times against; the
// fixture's clock starts ten seconds after it.
constexpr std::uint32_t START = 1'700'000'000;

// Reads four bytes at `at` as a little-endian unsigned value: the loop starts at the highest byte
// and shifts each earlier byte in below it, so bytes 00 00 01 00 give 0x00010000. The caller must
// keep at + 3 inside `bytes`.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Two entries that exercise different fields: the page keeps the default expiry and a type with a
// charset parameter, while the picture has an explicit expiry and an address with a port and a
// query. One redirection pair fills the trailing section.
br::CacheDescription sample_description() {
  br::CacheDescription d;
  br::CacheEntry page;
  page.fetched = START - 100;
  page.last_used = START - 50;
  page.size = 12;
  page.content_type = "text/html; charset=UTF-8";
  page.file_name = "sceAbc123.htm";
  br::CacheEntry picture;
  picture.expires = START + 5;
  picture.fetched = START - 7;
  picture.last_used = START - 7;
  picture.size = 3;
  picture.content_type = "image/gif";
  picture.file_name = "sceXYZ789.gif";
  d.entries = {{"http://example.org/", page}, {"http://example.org:8080/a.gif?x=1", picture}};
  d.redirections = {{"http://example.org/old", "http://example.org/"}};
  return d;
}

// Field-by-field equality over the entry fields the description stores, used to check a round
// trip.
bool same(const br::CacheEntry& a, const br::CacheEntry& b) {
  return a.expires == b.expires && a.fetched == b.fetched && a.last_used == b.last_used &&
         a.size == b.size && a.content_type == b.content_type && a.file_name == b.file_name;
}

// Header words at offsets 0 to 16: version, entry count, redirection pair count, section length
// and section offset. The 42-byte title with its terminating zero starts at 20, and records start
// at 64.
TEST(CacheDescription, LayoutOfTheHeaderAndRecords) {
  std::string bytes = br::serialize_cache_description(sample_description());
  EXPECT_EQ(u32_at(bytes, 0), 0x00010000u);
  EXPECT_EQ(u32_at(bytes, 4), 2u);
  EXPECT_EQ(u32_at(bytes, 8), 1u);
  const std::string section = "http://example.org/old\thttp://example.org/\t";
  // Each address in the section is followed by a tab, so one pair gives two tab-terminated
  // strings.
  EXPECT_EQ(u32_at(bytes, 12), section.size());
  // The section offset equals the file size minus the section length, so the section is the last
  // thing in the file.
  EXPECT_EQ(u32_at(bytes, 16), bytes.size() - section.size());
  EXPECT_EQ(bytes.substr(bytes.size() - section.size()), section);
  EXPECT_EQ(bytes.substr(20, 42), std::string("VELK Cache Description File, Version 1.00") + '\0');
  // The first record: key, fetched, expires, last used, size, type, name.
  std::size_t at = 64;
  EXPECT_EQ(u32_at(bytes, at), 19u);
  EXPECT_EQ(bytes.substr(at + 4, 19), "http://example.org/");
  at += 4 + 19;
  EXPECT_EQ(u32_at(bytes, at), START - 100);
  // The page was given no expiry, and its default is written as all ones.
  EXPECT_EQ(u32_at(bytes, at + 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(bytes, at + 8), START - 50);
  EXPECT_EQ(u32_at(bytes, at + 12), 12u);
  // Length of the content type that follows: "text/html; charset=UTF-8" is 24 characters.
  EXPECT_EQ(u32_at(bytes, at + 16), 24u);
}

// Serializing and parsing again must give the same entries in the same order and the same
// redirections.
TEST(CacheDescription, ReadsBackWhatWasWritten) {
  br::CacheDescription d = sample_description();
  auto back = br::parse_cache_description(br::serialize_cache_description(d));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->entries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back->entries[i].first, d.entries[i].first);
    EXPECT_TRUE(same(back->entries[i].second, d.entries[i].second)) << i;
  }
  EXPECT_EQ(back->redirections, d.redirections);
}

TEST(CacheDescription, DamageAnywhereRefusesTheWholeFile) {
  const std::string good = br::serialize_cache_description(sample_description());
  // Returns a copy of the good file with one little-endian word overwritten at `at`, so each case
  // damages exactly one field.
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // Offset of the redirection section in the undamaged file, used to move it by one byte into the
  // record area.
  const std::size_t section_at = u32_at(good, 16);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"another version", with(0, 0x00020000)},
      {"more entries than recorded", with(4, 3)},
      {"an absurd entry count", with(4, 0xFFFFFFFF)},
      {"fewer entries than recorded", with(4, 1)},
      {"more pairs than the section holds", with(8, 2)},
      {"a section longer than the file", with(12, 1000)},
      {"a section before the records end", with(16, section_at - 1)},
      {"a section beyond the file", with(16, static_cast<std::uint32_t>(good.size() + 1))},
      {"a section inside the header", with(16, 10)},
      {"a key longer than the records", with(64, 0x7FFFFFFF)},
      {"another program's title", [&] { std::string b = good; b[20] = 'X'; return b; }()},
      {"bytes after the section", good + "x"},
      {"a header cut short", good.substr(0, 63)},
      {"nothing", ""},
  };
  // Each damaged variant must make parsing fail as a whole; there is no partial result.
  for (const auto& c : cases)
    EXPECT_FALSE(br::parse_cache_description(c.bytes)) << c.what;
  // Every truncation of a good file is refused.
  for (std::size_t length = 0; length < good.size(); ++length)
    EXPECT_FALSE(br::parse_cache_description(good.substr(0, length))) << length;
}

// The section uses tabs as separators, so a pair containing one could not be read back; the writer
// refuses it, and only the clean pair reaches the file.
TEST(CacheDescription, PairsWithATabAreLeftOut) {
  br::CacheDescriptionWriter writer;
  EXPECT_FALSE(writer.add_redirection("http://a/\tb", "http://a/"));
  EXPECT_TRUE(writer.add_redirection("http://a/b", "http://a/"));
  auto back = br::parse_cache_description(writer.finish());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->redirections.size(), 1u);
}

// The accepted names are "sce" with exactly six letters or digits and an optional lower-case
// extension from htm, gif, jpg, png or xbm. Any slash, parent step, upper-case part, trailing dot
// or second suffix is refused.
TEST(CacheDescription, OnlyOurOwnFileNames) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"sceAb12Cd", true},         {"sceAb12Cd.htm", true},      {"sce000000.gif", true},
      {"sceZZZZZZ.jpg", true},     {"sceabcdef.png", true},      {"sceabcdef.xbm", true},
      {"", false},                 {"sce", false},               {"sceAb12C", false},
      {"sceAb12Cd.exe", false},    {"sceAb12Cd.htm.x", false},   {"../sceAb12Cd", false},
      {"sce/../../etc", false},    {"sceAb/..Cd", false},        {"/etc/passwd", false},
      {"sceAb12Cd.", false},       {"cache.scd", false},         {"sceAb12Cd/x", false},
      {"SCEAb12Cd.htm", false},    {"sceAb12Cd.HTM", false},
  };
  // The extension is chosen from the type regardless of case or parameters; image/x-png maps to
  // png, but image/png maps to none.
  for (const auto& c : cases) EXPECT_EQ(br::is_cache_file_name(c.name), c.ours) << c.name;
  EXPECT_EQ(br::cache_extension_for("TEXT/HTML; charset=x"), "htm");
  EXPECT_EQ(br::cache_extension_for("image/x-png"), "png");
  EXPECT_EQ(br::cache_extension_for("image/png"), "");
}

// ---- the cache and its files ------------------------------------------------------

// A description of one five-byte copy of http://a/ in sce111111.htm.
br::CacheDescription one_entry_description() {
  // No content type and the default expiry; the size must match the five-byte file the tests write
  // beside it.
  br::CacheEntry e;
  e.size = 5;
  e.fetched = e.last_used = START;
  e.file_name = "sce111111.htm";
  br::CacheDescription d;
  d.entries = {{"http://a/", e}};
  return d;
}

// Gives each test a private cache directory inside a scratch directory and a clock the tests set
// directly through clock_.
class DiskCacheTest : public brivna::test::RetrievalTest {
 protected:
  // Load context is global, so a test starts from a clean one.
  void SetUp() override {
    RetrievalTest::SetUp();
    ASSERT_FALSE(dir_.empty());
    br::reset_load_context();
  }
  // Undoes every global a test may have set (the installed cache, the fork hook, replaced
  // converters, the conversion table and the load context), so nothing leaks into the next test.
  void TearDown() override {
    br::set_disk_cache(nullptr);
    br::retrieval_hooks().disk_cache_fork = nullptr;
    br::provide_converter(br::BuiltinRow::SaveAs, nullptr);
    br::provide_converter(br::BuiltinRow::HtmlPresent, nullptr);
    br::free_conversion_table();
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  // The lambda reads clock_ on each call, so changing clock_ moves the cache's idea of now; the
  // cache must not outlive the fixture. The default limit of 1 << 20 is 1048576 bytes.
  std::unique_ptr<br::DiskCache> new_cache(std::uint64_t maximum = 1 << 20) {
    auto cache = std::make_unique<br::DiskCache>(START, [this] { return clock_; });
    EXPECT_TRUE(cache->open_cache(dir_));
    cache->configure(maximum);
    return cache;
  }
  // An entry with a file of `size` bytes, as a finished transfer leaves it.
  br::CacheEntry entry_with_file(const std::string& name, std::size_t size,
                                 std::uint32_t fetched) {
    // The file really has `size` bytes, because an entry whose file size differs from its record
    // is dropped when first wanted.
    write_file(dir_ + "/" + name, std::string(size, 'x'));
    br::CacheEntry entry;
    entry.fetched = entry.last_used = fetched;
    entry.size = static_cast<std::uint32_t>(size);
    entry.content_type = "text/html";
    entry.file_name = name;
    return entry;
  }
  // Zero-padded to six digits so every name passes is_cache_file_name, e.g. 12 gives
  // "sce000012.htm"; 16 bytes hold the 13 characters and the terminator.
  static std::string name_of(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "sce%06d.htm", i);
    return name;
  }
  // Only names the cache claims, leaving out the description and any other file.
  std::vector<std::string> cache_files() const {
    std::vector<std::string> out;
    for (const auto& name : names_in(dir_))
      if (br::is_cache_file_name(name)) out.push_back(name);
    return out;
  }
  // What a finished transfer of body into the cache leaves: the chain's
  // copy and whatever the cache kept.
  void transfer(br::DiskCache& cache, TestAnchor& anchor, const std::string& body,
                bool ends = true, const std::string& type = "text/html") {
    std::string shown;
    // The fork wraps the recording stream, so the body reaches `shown` whether or not the cache
    // keeps a copy.
    br::StreamPtr chain = cache.cache_fork(std::make_unique<RecordingStream>(&shown), type, anchor);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->put_string(body), br::LoadStatus::ok);
    // Ending the chain through abort() with done marks a finished transfer; with ends false the
    // chain is only released, as a broken-off transfer is.
    if (ends) EXPECT_EQ(chain->abort(), br::LoadStatus::done);
    chain.reset();
    // The reader's copy is complete in every case, kept or not.
    EXPECT_EQ(shown, body);
  }

  brivna::test::TempDir scratch_;
  const std::string dir_ = scratch_.path() + "/cache";
  std::uint32_t clock_ = START + 10;
};

TEST_F(DiskCacheTest, TransferFillsAFileThatIsServedAgain) {
  auto cache = new_cache();
  TestAnchor anchor("http://example.org/page.html");
  const std::string body = "<P>hello</P>\n";
  // The content type carries a charset parameter, which must be stored with the entry and given
  // back on delivery.
  transfer(*cache, anchor, body, true, "text/html; charset=UTF-8");
  const br::CacheEntry* entry = cache->lookup(anchor.address);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, body.size());
  // The fetch time is the clock at the end of the transfer, START + 10.
  EXPECT_EQ(entry->fetched, clock_);
  EXPECT_EQ(entry->expires, br::NEVER_EXPIRES);
  EXPECT_EQ(entry->content_type, "text/html; charset=UTF-8");
  EXPECT_TRUE(br::is_cache_file_name(entry->file_name));
  // Nine characters of "sce" and six more come before the extension chosen from the type.
  EXPECT_EQ(entry->file_name.substr(9), ".htm");
  const std::string path = cache->path_of(entry->file_name);
  EXPECT_EQ(read_file(path), body);
  EXPECT_EQ(brivna::test::mode_of(path), 0600u);
  EXPECT_EQ(cache->total_bytes(), body.size());
  // Nothing but the file is left beside it.
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{entry->file_name});
  EXPECT_TRUE(cache->is_fresh(anchor.address));

  // Delivered into a chain for the type it came with, charset and all.
  std::string delivered;
  // Replaces the presentation converter with a recorder, so the delivered bytes can be compared.
  br::provide_converter(br::BuiltinRow::HtmlPresent,
                        [&](const br::Conversion&, br::Anchor*, br::StreamPtr) {
                          return std::make_unique<RecordingStream>(&delivered);
                        });
  // Advancing the clock makes the update of last_used on delivery visible.
  clock_ += 60;
  EXPECT_EQ(cache->deliver_from_cache(anchor, nullptr, br::www_present()), br::LoadStatus::done);
  EXPECT_EQ(delivered, body);
  // The charset is taken out of the stored content type and put into the transfer state.
  EXPECT_EQ(br::transfer_state().content_charset, "UTF-8");
  EXPECT_EQ(cache->lookup(anchor.address)->last_used, clock_);
  // Into a sink it goes as it is.
  std::string saved;
  // The save converter returns the sink it was given, so the copy reaches `saved` byte for byte.
  br::provide_converter(br::BuiltinRow::SaveAs, [](const br::Conversion&, br::Anchor*,
                                                  br::StreamPtr sink) { return sink; });
  EXPECT_EQ(cache->deliver_from_cache(anchor, std::make_unique<RecordingStream>(&saved),
                                      br::www_present()),
            br::LoadStatus::done);
  EXPECT_EQ(saved, body);
}

TEST_F(DiskCacheTest, TransfersThatDidNotEndWellLeaveNothing) {
  auto cache = new_cache();
  TestAnchor anchor("http://example.org/page.html");
  // Broken off (the chain released without its end), empty, or abandoned
  // quietly.
  transfer(*cache, anchor, "<P>part", false);
  transfer(*cache, anchor, "");
  // The quiet flag marks a transfer the user declined; it is reset afterwards so later transfers
  // are cached.
  br::load_context().quiet = true;
  transfer(*cache, anchor, "<P>declined</P>");
  br::load_context().quiet = false;
  EXPECT_EQ(cache->entry_count(), 0u);
  EXPECT_EQ(cache->total_bytes(), 0u);
  EXPECT_TRUE(names_in(dir_).empty()) << names_in(dir_).front();
  // A document larger than the whole cache is not kept either.
  cache->configure(10);
  transfer(*cache, anchor, std::string(11, 'x'));
  EXPECT_EQ(cache->entry_count(), 0u);
  transfer(*cache, anchor, std::string(10, 'x'));
  EXPECT_EQ(cache->entry_count(), 1u);
}

TEST_F(DiskCacheTest, OffMeansNothingIsWrittenOrServed) {
  // A maximum of zero switches the cache off.
  auto cache = new_cache(0);
  TestAnchor anchor("http://example.org/page.html");
  std::string shown;
  auto head = std::make_unique<RecordingStream>(&shown);
  br::Stream* raw = head.get();
  br::StreamPtr chain = cache->cache_fork(std::move(head), "text/html", anchor);
  // While off, the fork hands back the very stream it was given instead of wrapping it.
  EXPECT_EQ(chain.get(), raw);  // the chain unchanged
  chain.reset();
  EXPECT_TRUE(names_in(dir_).empty());
  // What was there stays, unused, for when the cache is on again.
  cache->configure(1 << 20);
  // Caches a copy while on, then switches off, to show that entries survive but are neither fresh,
  // nor validated, nor delivered.
  transfer(*cache, anchor, "<P>kept</P>");
  cache->configure(0);
  EXPECT_FALSE(cache->is_fresh(anchor.address));
  EXPECT_FALSE(cache->validation_time(anchor.address));
  // ok rather than done means nothing was delivered from the cache.
  EXPECT_EQ(cache->deliver_from_cache(anchor, nullptr, br::www_present()), br::LoadStatus::ok);
  EXPECT_EQ(cache_files().size(), 1u);
  cache->configure(1 << 20);
  // Switched on again, the same entry is usable at once.
  EXPECT_TRUE(cache->is_fresh(anchor.address));
}

TEST_F(DiskCacheTest, OnlyHttpDocumentsAreCached) {
  auto cache = new_cache();
  for (const char* address : {"file:///tmp/x.mime", "ftp://example.org/a", "http://example.org/",
                              "HTTPS://example.org/"}) {
    TestAnchor anchor(address);
    transfer(*cache, anchor, "body");
  }
  EXPECT_EQ(cache->entry_count(), 2u);
  EXPECT_TRUE(cache->entry("http://example.org/"));
  EXPECT_TRUE(cache->entry("HTTPS://example.org/"));
}

TEST_F(DiskCacheTest, EntriesAreKeyedByTheFullAddress) {
  auto cache = new_cache();
  // These differ only in query, scheme, port, host or path, and each must get its own entry and
  // file.
  const std::vector<std::string> addresses = {
      "http://example.org/a?x=1",  "http://example.org/a?x=2", "http://example.org/a",
      "https://example.org/a?x=1", "http://example.org:8080/a?x=1",
      "http://other.example/a?x=1", "http://example.org/b?x=1",
  };
  for (const auto& address : addresses) {
    TestAnchor anchor(address);
    transfer(*cache, anchor, "document of " + address);
  }
  ASSERT_EQ(cache->entry_count(), addresses.size());
  for (const auto& address : addresses) {
    const br::CacheEntry* entry = cache->lookup(address);
    ASSERT_TRUE(entry) << address;
    EXPECT_EQ(read_file(cache->path_of(entry->file_name)), "document of " + address);
  }
  // A copy from an earlier run, fetched again, is replaced with its file.
  const std::string old_file = name_of(1);
  // Fetched thirteen hours before the start, so stale; a new transfer of the same address must
  // replace it.
  cache->insert(addresses[0], entry_with_file(old_file, 10, START - 13 * 3600));
  EXPECT_FALSE(cache->is_fresh(addresses[0]));
  TestAnchor again(addresses[0]);
  transfer(*cache, again, "newer");
  EXPECT_EQ(cache->entry_count(), addresses.size());
  EXPECT_NE(cache->lookup(addresses[0])->file_name, old_file);
  EXPECT_EQ(read_file(cache->path_of(cache->lookup(addresses[0])->file_name)), "newer");
  // The replaced entry's file is deleted, and the file count still equals the entry count.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + old_file));
  EXPECT_EQ(cache_files().size(), addresses.size());
}

TEST_F(DiskCacheTest, FreshnessCountsFromTheProgramStart) {
  auto cache = new_cache();
  const struct {
    const char* address;
    std::uint32_t fetched;
    bool fresh;
  } cases[] = {
      {"http://a/during-run", START + 5, true},
      {"http://a/just-before-start", START - br::CACHE_FRESH_BEFORE_START + 1, true},
      {"http://a/twelve-hours-before", START - br::CACHE_FRESH_BEFORE_START, false},
      {"http://a/thirteen-hours-before", START - 13 * 3600, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    cache->insert(c.address, entry_with_file(name_of(i++), 10, c.fetched));
    EXPECT_EQ(cache->is_fresh(c.address), c.fresh) << c.address;
    // Any copy whose file is there can be validated, with its fetch time.
    EXPECT_EQ(cache->validation_time(c.address), std::optional<std::uint32_t>(c.fetched));
  }
  // A copy whose file went is neither fresh nor asked about: it goes.
  std::filesystem::remove(dir_ + "/" + name_of(0));
  EXPECT_FALSE(cache->is_fresh("http://a/during-run"));
  EXPECT_FALSE(cache->validation_time("http://a/during-run"));
  std::filesystem::remove(dir_ + "/" + name_of(3));
  EXPECT_FALSE(cache->validation_time("http://a/thirteen-hours-before"));
  // Delivery of an entry whose file has gone delivers nothing and removes the entry.
  EXPECT_EQ(cache->deliver_from_cache(*std::make_unique<TestAnchor>("http://a/thirteen-hours-before"),
                                      nullptr, br::www_present()),
            br::LoadStatus::ok);
  EXPECT_FALSE(cache->entry("http://a/thirteen-hours-before"));
}

TEST_F(DiskCacheTest, ExpiredEntriesGoWithTheirFiles) {
  auto cache = new_cache();
  // Two hundred days on: `old` was fetched at START, `dated` carries an expiry one second in the
  // past, and `live` has neither problem.
  clock_ = START + 200 * 86400;
  br::CacheEntry old = entry_with_file(name_of(1), 10, START);  // 200 days
  br::CacheEntry dated = entry_with_file(name_of(2), 10, clock_ - 5);
  dated.expires = clock_ - 1;
  br::CacheEntry live = entry_with_file(name_of(3), 10, clock_ - 5);
  cache->insert("http://a/old", old);
  cache->insert("http://a/dated", dated);
  cache->insert("http://a/live", live);
  EXPECT_FALSE(cache->lookup("http://a/old"));
  EXPECT_FALSE(cache->lookup("http://a/dated"));
  EXPECT_TRUE(cache->lookup("http://a/live"));
  // By the time the lookups return, both dropped entries have had their files deleted, and the
  // total counts only the live file.
  EXPECT_EQ(cache_files(), std::vector<std::string>{name_of(3)});
  EXPECT_EQ(cache->total_bytes(), 10u);
}

TEST_F(DiskCacheTest, RedirectionLocationsFindTheirEntry) {
  auto cache = new_cache();
  cache->insert("http://a/new", entry_with_file(name_of(1), 10, START));
  // The first address is the entry's, the second the location that leads to it.
  cache->add_redirection("http://a/new", "http://a/old");
  ASSERT_TRUE(cache->lookup("http://a/old"));
  EXPECT_EQ(cache->lookup("http://a/old")->file_name, name_of(1));
  // Removing the entry also drops every pair pointing at it, and deletes its file.
  cache->remove("http://a/new");
  EXPECT_FALSE(cache->lookup("http://a/old"));
  EXPECT_EQ(cache->redirection_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
  // A transfer that names its location records the pair.
  br::load_context().redirection = "http://a/elsewhere";
  TestAnchor anchor("http://a/asked");
  transfer(*cache, anchor, "moved here");
  br::load_context().redirection.clear();
  ASSERT_TRUE(cache->lookup("http://a/elsewhere"));
  EXPECT_EQ(read_file(cache->path_of(cache->lookup("http://a/elsewhere")->file_name)),
            "moved here");
}

TEST_F(DiskCacheTest, TrimEndsWithTheLeastRecentlyUsedGone) {
  auto cache = new_cache(1000);
  // Ten entries of 100 bytes, used in turn; the first is used again last.
  for (int i = 0; i < 10; ++i) {
    // Each entry's last use is START + i, so entry 0 is the oldest until it is used again.
    clock_ = START + i;
    cache->insert("http://a/" + std::to_string(i), entry_with_file(name_of(i), 100, clock_));
  }
  clock_ = START + 100;
  TestAnchor first("http://a/0");
  br::provide_converter(br::BuiltinRow::HtmlPresent, [](const br::Conversion&, br::Anchor*,
                                                        br::StreamPtr) {
    return std::make_unique<RecordingStream>();
  });
  // Delivery moves entry 0's last use to START + 100, making entry 1 the least recently used.
  EXPECT_EQ(cache->deliver_from_cache(first, nullptr, br::www_present()), br::LoadStatus::done);
  // At 1000 bytes nothing happens; up to 1099 neither (10 percent slack).
  EXPECT_EQ(cache->entry_count(), 10u);
  clock_ = START + 101;
  // 1000 + 99 = 1099 stays below the trigger at the limit plus a tenth, 1100.
  cache->insert("http://a/10", entry_with_file(name_of(10), 99, clock_));
  EXPECT_EQ(cache->entry_count(), 11u);
  EXPECT_EQ(cache->total_bytes(), 1099u);
  // 1100 reaches the slack: back to at most 1000, least recently used first
  // (the first entry was used since).
  clock_ = START + 102;
  // 1100 reaches the trigger: the least recently used entry, a/1 with 100 bytes, goes, leaving
  // 1000.
  cache->insert("http://a/11", entry_with_file(name_of(11), 1, clock_));
  EXPECT_EQ(cache->total_bytes(), 1000u);
  EXPECT_FALSE(cache->entry("http://a/1"));
  for (const char* kept : {"http://a/0", "http://a/2", "http://a/10", "http://a/11"})
    EXPECT_TRUE(cache->entry(kept)) << kept;
  // Well over: as many go as it takes, in order of use.
  clock_ = START + 103;
  // 1000 + 350 = 1350; removing a/2 to a/5 (400 bytes) gives 950, while three removals would leave
  // 1050, still over the limit.
  cache->insert("http://a/12", entry_with_file(name_of(12), 350, clock_));
  EXPECT_EQ(cache->total_bytes(), 950u);
  for (const char* gone : {"http://a/2", "http://a/3", "http://a/4", "http://a/5"})
    EXPECT_FALSE(cache->entry(gone)) << gone;
  EXPECT_TRUE(cache->entry("http://a/6"));
  // What the cache counts is what is on disk.
  EXPECT_EQ(cache->entry_count(), cache_files().size());
  std::uint64_t on_disk = 0;
  for (const auto& name : cache_files()) on_disk += std::filesystem::file_size(dir_ + "/" + name);
  EXPECT_EQ(on_disk, cache->total_bytes());
  // A smaller size trims at once; so does saving, to the size exactly.
  cache->configure(500);
  EXPECT_LE(cache->total_bytes(), 500u);
  EXPECT_EQ(cache->entry_count(), cache_files().size());
  EXPECT_TRUE(cache->entry("http://a/11"));
}

TEST_F(DiskCacheTest, DescriptionSurvivesARestart) {
  std::string description = dir_ + "/cache.scd";
  {
    auto cache = new_cache();
    TestAnchor anchor("http://example.org/page.html?q=1");
    transfer(*cache, anchor, "<P>kept</P>", true, "text/html; charset=ISO-8859-2");
    cache->add_redirection(anchor.address, "http://example.org/elsewhere");
    // A stale description with its own inode, to check that saving puts a new file in its place.
    write_file(description, "an old one, about to be replaced");
    const ino_t before = brivna::test::inode_of(description);
    ASSERT_TRUE(cache->save_cache());
    // A new inode shows the file was written under another name and moved into place.
    EXPECT_NE(brivna::test::inode_of(description), before);  // replaced, not rewritten
    EXPECT_EQ(brivna::test::mode_of(description), 0600u);
    for (const auto& name : names_in(dir_))
      EXPECT_TRUE(name == "cache.scd" || br::is_cache_file_name(name)) << name;
  }
  clock_ = START + 1000;
  // A new run starting at START + 900; the entry fetched at START + 10 is 890 seconds older than
  // that start and still counts as fresh.
  auto again = std::make_unique<br::DiskCache>(START + 900, [this] { return clock_; });
  ASSERT_TRUE(again->open_cache(dir_));
  again->configure(1 << 20);
  // Read, then deleted: it is on disk only while nobody uses the cache.
  EXPECT_FALSE(std::filesystem::exists(description));
  const br::CacheEntry* entry = again->lookup("http://example.org/page.html?q=1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->content_type, "text/html; charset=ISO-8859-2");
  EXPECT_EQ(entry->fetched, START + 10);
  EXPECT_EQ(read_file(again->path_of(entry->file_name)), "<P>kept</P>");
  EXPECT_TRUE(again->lookup("http://example.org/elsewhere"));
  EXPECT_TRUE(again->is_fresh("http://example.org/page.html?q=1"));
  // "<P>kept</P>" is 11 bytes, the only file counted.
  EXPECT_EQ(again->total_bytes(), 11u);
}

TEST_F(DiskCacheTest, StartWithoutDescriptionCleansOnlyCacheFiles) {
  // A killed run: files, and the halves of unfinished writes, but no
  // description. The user's own files in the directory stay.
  std::filesystem::create_directories(dir_);
  // Cache files and leftovers of unfinished writes: a temporary suffix after a cache name or after
  // the description name.
  for (const char* name : {"sceAAAAAA.htm", "sceBBBBBB", "sceCCCCCC.gif.x1Y2z3", "cache.scd.AbCdEf"})
    write_file(dir_ + "/" + name, "left behind");
  // Names the cache does not claim: a wrong extension and a body shorter than six characters.
  for (const char* name : {"notes.txt", "sceAAAAAA.exe", "scexx"})
    write_file(dir_ + "/" + name, "mine");
  auto cache = new_cache();
  EXPECT_EQ(cache->entry_count(), 0u);
  // Only the files that are not the cache's remain.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"notes.txt", "sceAAAAAA.exe", "scexx"}));
}

TEST_F(DiskCacheTest, DamagedOrDoubtfulDescriptionsAreNotBelieved) {
  std::filesystem::create_directories(dir_);
  const std::string outside = scratch_.path() + "/outside.htm";
  write_file(outside, "not the cache's");
  write_file(dir_ + "/sce111111.htm", "12345");
  write_file(dir_ + "/sce222222.htm", "12345");
  write_file(dir_ + "/sce333333.htm", "12345");
  // A link under a cache name that points outside the directory.
  std::filesystem::create_symlink(outside, dir_ + "/sce444444.htm");
  auto entry = [](const char* name, std::uint32_t size) {
    br::CacheEntry e;
    e.fetched = e.last_used = START;
    e.size = size;
    e.content_type = "text/html";
    e.file_name = name;
    return e;
  };
  br::CacheDescription d;
  // Only the first good entry survives loading. Paths outside or absolute, a file already claimed,
  // a repeated address, a link and a missing file are refused; the other-size entry is kept until
  // first checked.
  d.entries = {
      {"http://a/good", entry("sce111111.htm", 5)},
      {"http://a/outside", entry("../outside.htm", 15)},
      {"http://a/absolute", entry(outside.c_str(), 15)},
      {"http://a/same-file", entry("sce111111.htm", 5)},
      {"http://a/good", entry("sce222222.htm", 5)},  // the address again
      {"http://a/other-size", entry("sce333333.htm", 4)},
      {"http://a/link", entry("sce444444.htm", 15)},
      {"http://a/missing", entry("sce555555.htm", 5)},
  };
  write_file(dir_ + "/cache.scd", br::serialize_cache_description(d));
  auto cache = new_cache();
  ASSERT_TRUE(cache->entry("http://a/good"));
  EXPECT_EQ(cache->entry("http://a/good")->file_name, "sce111111.htm");
  // A file of another size than recorded is found out when the copy is
  // first wanted: then it goes.
  EXPECT_TRUE(cache->is_fresh("http://a/good"));
  // The size check happens here, and it removes both the entry and its file.
  EXPECT_FALSE(cache->is_fresh("http://a/other-size"));
  EXPECT_FALSE(cache->entry("http://a/other-size"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/sce333333.htm"));
  EXPECT_EQ(cache->entry_count(), 1u);
  EXPECT_EQ(cache->total_bytes(), 5u);
  // The link under one of our names is gone, its target untouched.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ + "/sce444444.htm")));
  EXPECT_EQ(read_file(outside), "not the cache's");
  // Removing everything touches nothing outside the directory.
  cache->remove_all();
  EXPECT_EQ(read_file(outside), "not the cache's");
  EXPECT_TRUE(cache_files().empty());
}

// Writes a valid description only behind a link, so a cache that read through it would find one
// entry.
TEST_F(DiskCacheTest, DescriptionThatIsALinkIsNeitherReadNorWrittenThrough) {
  std::filesystem::create_directories(dir_);
  const std::string elsewhere = scratch_.path() + "/elsewhere";
  const br::CacheDescription d = one_entry_description();
  write_file(dir_ + "/sce111111.htm", "12345");
  write_file(elsewhere, br::serialize_cache_description(d));
  std::filesystem::create_symlink(elsewhere, dir_ + "/cache.scd");
  auto cache = new_cache();
  EXPECT_EQ(cache->entry_count(), 0u);
  // Saving replaces the link with an ordinary file and leaves the link's target unchanged.
  ASSERT_TRUE(cache->save_cache());
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ + "/cache.scd"));
  EXPECT_EQ(read_file(elsewhere), br::serialize_cache_description(d));
}

TEST_F(DiskCacheTest, DamagedDescriptionStartsEmptyAndIsGone) {
  std::filesystem::create_directories(dir_);
  write_file(dir_ + "/sce111111.htm", "12345");
  const br::CacheDescription d = one_entry_description();
  std::string bytes = br::serialize_cache_description(d);
  // Three bytes cut off make the description unreadable.
  bytes.resize(bytes.size() - 3);
  write_file(dir_ + "/cache.scd", bytes);
  auto cache = new_cache();
  EXPECT_EQ(cache->entry_count(), 0u);
  // Both the damaged description and the file it named are deleted, since no entry claims the
  // file.
  EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(DiskCacheTest, OneProgramAtATimePerDirectory) {
  auto cache = new_cache();
  // Built without a clock; only open and save are tried.
  br::DiskCache second(START);
  // The first cache holds the directory, so a second open and a save without an open both fail.
  EXPECT_FALSE(second.open_cache(dir_));
  EXPECT_FALSE(second.save_cache());
  cache.reset();
  // Destroying the first cache releases the directory.
  EXPECT_TRUE(second.open_cache(dir_));
}

TEST_F(DiskCacheTest, DirectoryIsMadePrivateAndMustBeAbsolute) {
  br::DiskCache cache(START);
  EXPECT_FALSE(cache.open_cache("relative/cache"));
  const std::string deep = scratch_.path() + "/a/b/c";
  // Missing parent directories are created, each with mode 0700.
  ASSERT_TRUE(cache.open_cache(deep));
  EXPECT_EQ(brivna::test::mode_of(scratch_.path() + "/a"), 0700u);
  EXPECT_EQ(brivna::test::mode_of(deep), 0700u);
  // The directory is given back with a trailing slash, ready to have file names appended.
  EXPECT_EQ(cache.directory(), deep + "/");
}

TEST_F(DiskCacheTest, TheRunsCacheOpensFromTheSettingsAtFirstUse) {
  brivna::platform::SettingsRecord settings;
  settings.disk_cache_directory = dir_;
  settings.disk_cache_size = 0;
  brivna::platform::app().settings = &settings;
  // Installing only registers the cache; it is opened on the first call to disk_cache().
  br::install_disk_cache(START);
  // Off: nothing is opened, made or deleted.
  EXPECT_FALSE(br::disk_cache());
  EXPECT_FALSE(std::filesystem::exists(dir_));
  // The size setting is in megabytes: 2 gives 2 × 1048576 bytes, and a non-zero value lets the
  // next call open the cache.
  settings.disk_cache_size = 2;
  br::DiskCache* cache = br::disk_cache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->directory(), dir_ + "/");
  EXPECT_EQ(cache->maximum_bytes(), 2u * 1048576);
  // The MIME parser's hook forks into it, with the charset of the answer.
  ASSERT_TRUE(br::retrieval_hooks().disk_cache_fork);
  TestAnchor anchor("http://example.org/");
  // The hook adds the charset from the transfer state to the type it is given, producing the
  // stored "text/html; charset=UTF-8".
  br::transfer_state().content_charset = "UTF-8";
  br::StreamPtr chain = br::retrieval_hooks().disk_cache_fork(
      std::make_unique<RecordingStream>(), br::atom_for("text/html"), anchor);
  EXPECT_EQ(chain->put_string("<P>x</P>"), br::LoadStatus::ok);
  chain->abort();
  chain.reset();
  ASSERT_TRUE(cache->entry("http://example.org/"));
  EXPECT_EQ(cache->entry("http://example.org/")->content_type, "text/html; charset=UTF-8");
  // A changed size is followed; the description is written on request.
  settings.disk_cache_size = 3;
  EXPECT_EQ(br::disk_cache()->maximum_bytes(), 3u * 1048576);
  br::save_disk_cache_description();
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/cache.scd"));
  // Closing clears both the installed cache and the fork hook.
  br::close_disk_cache();
  EXPECT_FALSE(br::disk_cache());
  EXPECT_FALSE(br::retrieval_hooks().disk_cache_fork);
  brivna::platform::app().settings = nullptr;
}

TEST_F(DiskCacheTest, ASecondProgramKeepsACacheForItsRunOnly) {
  // The first cache stays open and holds the directory throughout.
  auto first = new_cache();
  TestAnchor anchor("http://example.org/");
  transfer(*first, anchor, "<P>first program's</P>");
  brivna::platform::SettingsRecord settings;
  settings.disk_cache_directory = dir_;
  settings.disk_cache_size = 1;
  brivna::platform::app().settings = &settings;
  // With the directory held, the installed cache opens under the program's temporary directory
  // instead.
  br::install_disk_cache(START);
  br::DiskCache* second = br::disk_cache();
  ASSERT_TRUE(second);
  // Its cache lies in its private directory; the first program's files stay.
  const std::string& temporary = brivna::platform::app().temp.path();
  EXPECT_EQ(second->directory(), temporary + "/cache/");
  EXPECT_FALSE(second->lookup("http://example.org/"));
  // The first program's single file is untouched.
  EXPECT_EQ(cache_files().size(), 1u);
  // It writes no description anywhere.
  br::close_disk_cache();
  EXPECT_FALSE(std::filesystem::exists(temporary + "/cache/cache.scd"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/cache.scd"));
  brivna::platform::app().settings = nullptr;
}

}  // namespace
