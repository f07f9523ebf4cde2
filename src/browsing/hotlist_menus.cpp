/*
 * Turns hotlists into numbered popup menus. build_hotlist_menus makes one top-level menu per
 * hotlist through Builder, which numbers menus in the order it creates them and recurses into
 * sub-lists and overflow. For each leaf it records the command number and address in urls. Labels
 * take their mnemonics from with_mnemonic, with one set of used letters for each menu. url_of and
 * decode_hotlist_command work back from a command number to the address, or to the menu number and
 * entry index.
 */
#include "browsing/hotlist_menus.h"

#include <cctype>

namespace brivna::browsing {

namespace {

class Builder {
 public:
  explicit Builder(HotlistMenus& out) : out_(out) {}

  // A new menu for items (from first on); its number, or -1 when no more
  // menus may be made.
  int make_menu(std::string title, const std::vector<HotlistItem>& items, std::size_t first) {
    if (static_cast<int>(out_.menus.size()) >= MAX_HOTLIST_MENUS) return -1;
    // The number is taken and the menu pushed before any nested menu is made, so a sub-list's
    // popup always gets a higher number than its parent. The parent is filled through
    // out_.menus[m] at the end because the recursion may reallocate the vector, and a reference
    // taken here could dangle.
    const int m = static_cast<int>(out_.menus.size());
    out_.menus.push_back({std::move(title), {}});
    std::string used;
    std::vector<HotlistMenuEntry> entries;
    for (std::size_t k = first; k < items.size(); ++k) {
      const int i = static_cast<int>(k - first);
      if (i == HOTLIST_MENU_ENTRIES) {
        // The rest in a menu of their own.
        const int more = make_menu(std::string(MORE_ENTRIES), items, k);
        // The overflow entry has command 0 and points at its own menu; when no menu could be made,
        // the remaining items are cut.
        if (more >= 0) entries.push_back({with_mnemonic(MORE_ENTRIES, used), 0, more});
        break;
      }
      const HotlistItem& item = items[k];
      HotlistMenuEntry entry;
      entry.label = with_mnemonic(item.title, used);
      if (item.is_list) {
        entry.submenu = make_menu(item.title, item.children, 0);
        if (entry.submenu < 0) continue;
      } else {
        // Menu 2, entry 5: 10000 + 1 + 200 + 5 = 10206.
        entry.command = HOTLIST_COMMAND_BASE + 1 + 100 * m + i;
        out_.urls.push_back({entry.command, item.url});
      }
      entries.push_back(std::move(entry));
    }
    out_.menus[m].entries = std::move(entries);
    return m;
  }

 private:
  HotlistMenus& out_;
};

}  // namespace

std::optional<std::string> HotlistMenus::url_of(int command) const {
  // A linear search in the order the entries were made; the first entry with the number wins.
  for (const auto& [number, url] : urls)
    if (number == command) return url;
  return std::nullopt;
}

std::string with_mnemonic(std::string_view text, std::string& used) {
  std::string label;
  bool marked = false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // With used "a", the text "Arts & Apps" gives "A&rts && Apps", and used becomes "ar".
    if (!marked && std::isalnum(u) &&
        used.find(static_cast<char>(std::tolower(u))) == std::string::npos) {
      label += '&';
      used += static_cast<char>(std::tolower(u));
      marked = true;
    }
    label += c;
    if (c == '&') label += '&';
  }
  return label;
}

HotlistMenus build_hotlist_menus(const std::vector<HotlistSource>& hotlists,
                                 std::string used_mnemonics) {
  HotlistMenus menus;
  Builder builder(menus);
  // with_mnemonic compares lowercase letters, so the menu bar's own letters are lowercased to
  // match.
  for (auto& c : used_mnemonics) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const HotlistSource& hotlist : hotlists) {
    const int m = builder.make_menu(with_mnemonic(hotlist.name, used_mnemonics), hotlist.items, 0);
    // Once the menu limit is reached, no later hotlist gets a popup.
    if (m < 0) break;
    menus.top.push_back(m);
  }
  return menus;
}

std::optional<std::pair<int, int>> decode_hotlist_command(int command) {
  if (command < HOTLIST_COMMAND_BASE || command > HOTLIST_COMMAND_END) return std::nullopt;
  const int m = (command - HOTLIST_COMMAND_BASE) / 100;
  // 10206 gives m 2 and i 5; a remainder of 0, as in 10100, gives i -1, which is rejected.
  const int i = (command - HOTLIST_COMMAND_BASE) % 100 - 1;
  if (i < 0 || m >= MAX_HOTLIST_MENUS) return std::nullopt;
  return std::make_pair(m, i);
}

}  // namespace brivna::browsing
