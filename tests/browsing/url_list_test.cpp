// The URL box's list and address completion: what a typed text becomes, how
// lines split into title and address, the list's order and bound, and its
// round trip through the settings file.
#include "browsing/url_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/settings_store.h"
#include "test_support.h"

namespace bb = brivna::browsing;
namespace bp = brivna::platform;

namespace {

TEST(CompleteUrl, TypedTextBecomesAnAddress) {
  struct Case {
    const char* typed;
    const char* url;
  } cases[] = {
      {"example", "http://www.example.com/"},
      {"  example", "http://www.example.com/"},
      {"example.org", "http://example.org"},
      {"www.example.org/a", "http://www.example.org/a"},
      {"ftp.example.org", "ftp://ftp.example.org"},
      {"news.example.org", "news://news.example.org"},
      {"gopher.example.org", "gopher://gopher.example.org"},
      {"wais.example.org", "wais://wais.example.org"},
      {"Gopher.example.org", "http://Gopher.example.org"},  // the test is case-sensitive
      {"http://example.org/", "http://example.org/"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"file:///c|/web/a.htm", "file:///c|/web/a.htm"},
      {"//example.org/x", "//example.org/x"},                // "//" but no ":": no scheme
      {"example.org\\a\\b", "http://example.org/a/b"},
      {"gopher", "http://www.gopher.com/"},                // one word: "www." first
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bb::complete_url(c.typed), c.url) << '"' << c.typed << '"';
}

// A single-spaced dash stays in the title. The first dash padded by two spaces splits the line,
// later ones stay in the address, and trailing spaces leave the address. A line with no separator
// gets the default title.
TEST(UrlList, LinesSplitIntoTitleAndAddress) {
  struct Case {
    const char* line;
    const char* title;
    const char* url;
  } cases[] = {
      {"http://h/a", "Untitled", "http://h/a"},
      {"Home  -  http://h/", "Home", "http://h/"},
      {"A - B  -   http://h/x  ", "A - B", "http://h/x"},
      {"One  -  Two  -  http://h/", "One", "Two  -  http://h/"},
  };
  for (const Case& c : cases) {
    const bb::UrlEntry entry = bb::split_url_line(c.line, "Untitled");
    EXPECT_EQ(entry.title, c.title) << c.line;
    EXPECT_EQ(entry.url, c.url) << c.line;
  }
}

// Flattens the list, front to back, into url=title pairs joined by spaces, so order, titles and
// bound are checked in one comparison.
std::string lines(const bb::UrlList& list) {
  std::string out;
  for (const bb::UrlEntry& e : list.entries()) out += (out.empty() ? "" : " ") + e.url + "=" + e.title;
  return out;
}

TEST(UrlList, NewestFirstCaseInsensitiveReplacementAndTheBound) {
  bb::UrlList list(3);
  list.add("A", "http://h/a");
  list.add("B", "http://h/b");
  EXPECT_EQ(lines(list), "http://h/b=B http://h/a=A");
  // The same address up to case replaces the old entry: the new spelling and title move to the
  // front, and no third line appears.
  list.add("A again", "HTTP://H/A");
  EXPECT_EQ(lines(list), "HTTP://H/A=A again http://h/b=B") << "a line differing in case is replaced";
  list.add("C", "http://h/c");
  list.add("D", "http://h/d");
  // Adding D past the bound of 3 drops B, the entry at the back.
  EXPECT_EQ(lines(list), "http://h/d=D http://h/c=C HTTP://H/A=A again") << "at most 3";
  // With false as the third argument nothing is added, so E never appears.
  list.add("E", "http://h/e", false);
  EXPECT_EQ(lines(list), "http://h/d=D http://h/c=C HTTP://H/A=A again");
}

TEST(UrlList, SavedAndLoadedThroughTheSettingsFile) {
  brivna::test::TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
  bb::UrlList list(20);
  list.add("", "http://h/untitled");
  list.add("Second", "http://h/2");
  list.add("First", "http://h/1");
  ASSERT_TRUE(list.save());
  // Entries are stored newest first in the FIFO section as URL and Title keys numbered from 0, so
  // First is at 0 and Second at 1.
  EXPECT_EQ(bp::get_string("FIFO", "URL 0", ""), "http://h/1");
  EXPECT_EQ(bp::get_string("FIFO", "Title 1", ""), "Second");

  bb::UrlList loaded(20);
  loaded.load("Untitled");
  // The entry saved with an empty title comes back with the default title passed to load.
  EXPECT_EQ(lines(loaded), "http://h/1=First http://h/2=Second http://h/untitled=Untitled");

  // A shorter list saved later leaves no older entries behind.
  bb::UrlList shorter(20);
  shorter.add("Only", "http://h/only");
  ASSERT_TRUE(shorter.save());
  bb::UrlList again(20);
  again.load("Untitled");
  EXPECT_EQ(lines(again), "http://h/only=Only");

  // The bound applies when loading too; loading stops at the first gap.
  ASSERT_TRUE(list.save());
  bb::UrlList two(2);
  two.load("Untitled");
  EXPECT_EQ(two.entries().size(), 2u);
  // Removing URL 1 leaves a gap, so load reads entry 0 and never reaches entry 2.
  bp::write_string("FIFO", "URL 1", std::nullopt);
  bb::UrlList gap(20);
  gap.load("Untitled");
  EXPECT_EQ(lines(gap), "http://h/1=First");
}

}  // namespace
