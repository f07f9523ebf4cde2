// Hotlist menus: command numbers per menu and entry, nested popups for
// sub-lists, mnemonics, and menus longer than the numbers allow.
#include "browsing/hotlist_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bb = brivna::browsing;

namespace {

bb::HotlistItem link(const std::string& title) { return {title, "http://h/" + title, {}, false}; }

TEST(HotlistMenus, EntriesSubListsAndTheirCommands) {
  bb::HotlistItem sub{"Sub", "", {link("x"), link("y")}, true};
  // The sub-list holds x and y and takes a menu of its own right after News, so Tools becomes menu
  // 2, as top shows.
  std::vector<bb::HotlistSource> lists = {{"News", {link("a"), sub, link("b")}},
                                          {"Tools", {link("t")}}};
  // The second argument names the menu bar's letters. With "fenhlot", N and e of News are taken
  // and w is the first free letter, giving Ne&ws; T, o and l of Tools are taken, giving Tool&s.
  bb::HotlistMenus menus = bb::build_hotlist_menus(lists, "fenhlot");
  ASSERT_EQ(menus.top, (std::vector<int>{0, 2}));
  ASSERT_EQ(menus.menus.size(), 3u);
  const auto& news = menus.menus[0].entries;
  ASSERT_EQ(news.size(), 3u);
  // A command is 10000, plus 100 for each step of menu index, plus the entry's one-based position:
  // the first entry of News, menu 0, is 10001, and y, second in menu 1, is 10102.
  EXPECT_EQ(news[0].command, 10001);
  // The sub-list's slot names its popup through submenu instead of a command, so url_of(10002)
  // finds no address.
  EXPECT_EQ(news[1].command, 0);
  EXPECT_EQ(news[1].submenu, 1);
  EXPECT_EQ(news[2].command, 10003) << "a sub-list counts as an entry";
  EXPECT_EQ(menus.menus[1].entries[1].command, 10102);
  EXPECT_EQ(menus.menus[2].entries[0].command, 10201);
  EXPECT_EQ(menus.url_of(10003), "http://h/b");
  EXPECT_EQ(menus.url_of(10102), "http://h/y");
  EXPECT_EQ(menus.url_of(10002), std::nullopt);
  // Top-level titles avoid the menu bar's letters and each other's.
  EXPECT_EQ(menus.menus[0].title, "Ne&ws");
  EXPECT_EQ(menus.menus[2].title, "Tool&s");
}

TEST(HotlistMenus, MnemonicsTakeTheFirstFreeCharacterOrNone) {
  struct Case {
    const char* text;
    const char* used_before;
    const char* label;
  } cases[] = {
      {"Home", "", "&Home"},
      {"Home", "h", "H&ome"},
      {"Home", "HOME", "Home"},  // all taken: no mnemonic
      {"R&D lab", "r", "R&&&D lab"},
      {"  2nd", "", "  &2nd"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string used = c.used_before;
    // with_mnemonic is given the used characters in lower case, so HOME leaves no letter of Home
    // free. In R&D lab the r is taken, the literal ampersand is doubled and D gets the mark,
    // giving R&&&D lab.
    for (auto& ch : used) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(bb::with_mnemonic(c.text, used), c.label) << c.text;
  }
}

TEST(HotlistMenus, AMenuHoldsNinetyNineEntriesAndTheRestGoToMore) {
  bb::HotlistSource big{"Big", {}};
  for (int i = 0; i < 250; ++i) big.items.push_back(link("e" + std::to_string(i)));
  bb::HotlistMenus menus = bb::build_hotlist_menus({big, {"After", {link("z")}}}, "");
  const auto& first = menus.menus[0].entries;
  ASSERT_EQ(first.size(), 100u);
  // Each menu holds 99 entries, the last numbered 10099, and a hundredth entry, More, opens the
  // next menu. So menu 1 starts with e99 at 10101, and the After list becomes menu 3.
  EXPECT_EQ(first[98].command, 10099);
  EXPECT_EQ(first[99].label, "&More");
  ASSERT_EQ(first[99].submenu, 1);
  const auto& second = menus.menus[1].entries;
  ASSERT_EQ(second.size(), 100u);
  EXPECT_EQ(second[0].command, 10101);
  EXPECT_EQ(menus.url_of(10101), "http://h/e99");
  EXPECT_EQ(menus.menus[2].entries.size(), 52u);  // 250 - 2 * 99 = 52
  EXPECT_EQ(menus.url_of(10252), "http://h/e249");
  // No entry's number reaches into the next menu's range.
  for (std::size_t m = 0; m < menus.menus.size(); ++m)
    for (const bb::HotlistMenuEntry& e : menus.menus[m].entries)
      if (e.command) {
        auto decoded = bb::decode_hotlist_command(e.command);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->first, static_cast<int>(m));
      }
  EXPECT_EQ(menus.top, (std::vector<int>{0, 3}));
}

TEST(HotlistMenus, CommandsDecodeAndTheMenuCountIsBounded) {
  EXPECT_EQ(bb::decode_hotlist_command(10001), std::make_pair(0, 0));
  EXPECT_EQ(bb::decode_hotlist_command(10299), std::make_pair(2, 98));
  EXPECT_EQ(bb::decode_hotlist_command(10100), std::nullopt);
  EXPECT_EQ(bb::decode_hotlist_command(9999), std::nullopt);
  EXPECT_EQ(bb::decode_hotlist_command(30000), std::nullopt);

  // Each of 250 lists has one entry, yet only 200 menus and 200 top-level slots are built.
  std::vector<bb::HotlistSource> many(250, bb::HotlistSource{"L", {link("a")}});
  bb::HotlistMenus menus = bb::build_hotlist_menus(many, "");
  EXPECT_EQ(menus.menus.size(), 200u);
  EXPECT_EQ(menus.top.size(), 200u);
}

}  // namespace
