// The menus made from hotlists marked as menus: one popup per hotlist in
// the menu bar, a nested popup per sub-list, command numbers that name the
// entry they load, and a mnemonic letter for each title where one is left.
//
// The entry i (from 0) of menu m has the command 10001 + 100 m + i. A menu
// holds at most 99 entries: the 100th would take the first number of menu
// m + 1. Further entries go into a "More" popup at the end of the menu
// (a menu of its own, with its own numbers).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivna::browsing {

struct HotlistItem {
  std::string title;
  std::string url;                    // empty for a sub-list
  std::vector<HotlistItem> children;  // a sub-list's items
  bool is_list = false;
};

struct HotlistSource {
  std::string name;
  std::vector<HotlistItem> items;
};

constexpr int HOTLIST_COMMAND_BASE = 10000;
constexpr int HOTLIST_COMMAND_END = 29999;
constexpr int MAX_HOTLIST_MENUS = 200;
constexpr int HOTLIST_MENU_ENTRIES = 99;
constexpr std::string_view MORE_ENTRIES = "More";

struct HotlistMenuEntry {
  std::string label;  // with its "&" mnemonic; a "&" of the title doubled
  int command = 0;    // 0 for a nested popup
  int submenu = -1;   // the nested popup's menu number
};

struct HotlistMenu {
  std::string title;  // the popup's own label (top-level: the hotlist name)
  std::vector<HotlistMenuEntry> entries;
};

struct HotlistMenus {
  std::vector<HotlistMenu> menus;  // by menu number
  std::vector<int> top;            // the top-level popups, in order
  // The address of a command, or nothing for a number no entry has.
  std::optional<std::string> url_of(int command) const;
  std::vector<std::pair<int, std::string>> urls;
};

// The label with "&" before the first letter or digit not yet in used (case
// ignored), which is then added to used; "&" in the text is doubled first. A
// text whose characters are all taken gets no mnemonic.
std::string with_mnemonic(std::string_view text, std::string& used);

// The menus for hotlists, in order. used_mnemonics holds the letters of the
// menu bar's own items. No more menus are made once MAX_HOTLIST_MENUS exist.
HotlistMenus build_hotlist_menus(const std::vector<HotlistSource>& hotlists,
                                 std::string used_mnemonics);

// Menu number and entry index of a hotlist command; nothing outside the
// range or for an index that no entry can have.
std::optional<std::pair<int, int>> decode_hotlist_command(int command);

}  // namespace brivna::browsing
