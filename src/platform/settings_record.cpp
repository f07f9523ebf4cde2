#include "platform/settings_record.h"

#include <algorithm>
#include <cstdlib>

namespace brivna::platform {

std::function<void()> on_viewer_table_saved;

SettingsDefaults& settings_defaults() {
  static SettingsDefaults defaults;
  return defaults;
}

void load_viewer_table(ViewerTable& table) {
  table.clear();
  for (int n = 0;; ++n) {
    std::string type = get_string("Viewers", "TYPE" + std::to_string(n), "");
    if (type.empty()) break;
    table.push_back({type, get_string("Viewers", type, ""), get_string("Suffixes", type, ""), 0,
                     ViewerEntry::KIND_CONFIGURED});
  }
}

void save_viewer_table(const ViewerTable& table) {
  // All in one rewrite of the file, in the order of single writes.
  std::vector<ProfileDocument::Edit> edits;
  // Remove the old rows first so that a shorter table leaves no stale TYPEn.
  ViewerTable stored;
  load_viewer_table(stored);
  for (std::size_t n = 0; n < stored.size(); ++n) {
    edits.push_back({"Viewers", "TYPE" + std::to_string(n), std::nullopt});
    edits.push_back({"Viewers", stored[n].type, std::nullopt});
    edits.push_back({"Suffixes", stored[n].type, std::nullopt});
  }
  int n = 0;
  for (const ViewerEntry& row : table) {
    if (!(row.kind & ViewerEntry::KIND_CONFIGURED)) continue;
    edits.push_back({"Viewers", "TYPE" + std::to_string(n++), row.type});
    edits.push_back({"Suffixes", row.type, row.suffixes});
  }
  // The commands last: two rows of one type share one key, the later wins.
  for (const ViewerEntry& row : table) {
    if (row.kind & ViewerEntry::KIND_CONFIGURED) edits.push_back({"Viewers", row.type, row.command});
  }
  write_strings(edits);
  if (on_viewer_table_saved) on_viewer_table_saved();
}

void SettingsRecord::load() {
  load_services();
  load_viewer_table(viewers);
  load_proxies();
  load_advanced();
  load_view();
  load_home_page();
  load_flags();
}

void SettingsRecord::load_services() {
  rlogin_program = get_string("Viewers", "rlogin", "");
  telnet_program = get_string("Viewers", "telnet", "");
  tn3270_program = get_string("Viewers", "tn3270", "");
  smtp_server = get_string("Services", "SMTP_Server", "");
  nntp_server = get_string("Services", "NNTP_Server", "");
  email = get_string("Main", "E-Mail", "");
  use_internal_tools = get_bool("Main", "Use Internal Tools", true);
  // Extended news parsing has no key of its own: it shares this one.
  extended_news_parsing = get_bool("Main", "Use Internal Tools", true);
}

void SettingsRecord::save_services() const {
  write_string("Viewers", "rlogin", rlogin_program);
  write_string("Viewers", "telnet", telnet_program);
  write_string("Viewers", "tn3270", tn3270_program);
  write_string("Services", "SMTP_Server", smtp_server);
  write_string("Services", "NNTP_Server", nntp_server);
  write_string("Main", "E-Mail", email);
  write_bool("Main", "Use Internal Tools", use_internal_tools);
  write_bool("Main", "Use Internal Tools", extended_news_parsing);
}

namespace {
constexpr const char* PROXY_SECTION = "proxy information";

struct ProxyKey {
  const char* key;
  std::string ProxyValues::*field;
};
constexpr ProxyKey PROXY_KEYS[] = {
    {"http_proxy", &ProxyValues::http},       {"http_proxy_port", &ProxyValues::http_port},
    {"ftp_proxy", &ProxyValues::ftp},         {"ftp_proxy_port", &ProxyValues::ftp_port},
    {"gopher_proxy", &ProxyValues::gopher},   {"gopher_proxy_port", &ProxyValues::gopher_port},
    {"wais_proxy", &ProxyValues::wais},       {"wais_proxy_port", &ProxyValues::wais_port},
    {"news_proxy", &ProxyValues::news},       {"news_proxy_port", &ProxyValues::news_port},
    {"shttp_proxy", &ProxyValues::shttp},     {"shttp_proxy_port", &ProxyValues::shttp_port},
    {"Exclude", &ProxyValues::exclude},
};
}  // namespace

void SettingsRecord::load_proxies() {
  for (const auto& k : PROXY_KEYS) proxies.*k.field = get_string(PROXY_SECTION, k.key, "");
}

void SettingsRecord::save_proxies() const {
  for (const auto& k : PROXY_KEYS) write_string(PROXY_SECTION, k.key, proxies.*k.field);
}

void SettingsRecord::load_advanced() {
  memory_cache_percent =
      std::clamp(get_int("Document Caching", "Memory Cache Percent", 25), 0, 100);
  eight_bit_sound = get_bool("Main", "8 Bit Sound", true);
  disk_cache_size = get_int("Main", "Disk Cache Size", 5);
  disk_cache_directory = get_string("Document Caching", "Disk Cache Directory",
                                    settings_defaults().disk_cache_directory.c_str());
  memory = get_int("Document Caching", "Memory", 4);
}

void SettingsRecord::save_advanced() const {
  write_int("Document Caching", "Memory Cache Percent", memory_cache_percent);
  write_bool("Main", "8 Bit Sound", eight_bit_sound);
  write_int("Main", "Disk Cache Size", disk_cache_size);
  write_string("Document Caching", "Disk Cache Directory", disk_cache_directory);
  write_int("Document Caching", "Memory", memory);
}

void SettingsRecord::load_view() {
  anchor_color = get_color("Settings", "Anchor Color", make_colour(0, 0, 255));
  visited_anchor_color = get_color("Settings", "Visited Anchor Color", make_colour(0, 0, 255));
  display_inline_images = get_bool("Main", "Display Inline Images", true);
  toolbar_style = get_int("Main", "Toolbar Style", 2);
  dither = get_int("Main", "Dither", 0);
  redraw_time = get_float("Main", "Redraw Time", 1.5);
  save_window_state = get_bool("Main", "Save Window State", false);
  anchor_underline = get_bool("Main", "Anchor Underline", true);
  remember_last = std::clamp(get_int("Main", "Remember Last", 20), 1, 200);
  visited_anchor_expiration = std::clamp(get_int("Main", "Visited Anchor Expiration", 14), 0, 1000);
  animate_icon = get_bool("Main", "Animate Icon", true);
  progress_background = get_bool("Main", "Progress Background", false);
}

void SettingsRecord::save_view() const {
  write_color("Settings", "Anchor Color", anchor_color);
  write_color("Settings", "Visited Anchor Color", visited_anchor_color);
  write_bool("Main", "Display Inline Images", display_inline_images);
  write_int("Main", "Toolbar Style", toolbar_style);
  write_int("Main", "Dither", dither);
  write_float("Main", "Redraw Time", redraw_time);
  write_bool("Main", "Save Window State", save_window_state);
  write_bool("Main", "Anchor Underline", anchor_underline);
  write_int("Main", "Remember Last", remember_last);
  write_int("Main", "Visited Anchor Expiration", visited_anchor_expiration);
  write_bool("Main", "Animate Icon", animate_icon);
  write_bool("Main", "Progress Background", progress_background);
}

void SettingsRecord::load_home_page() {
  autoload_home_page = get_bool("Main", "Autoload Home Page", false);
  home_page = get_string("Main", "Home Page", settings_defaults().home_page.c_str());
  search_page = get_string("Main", "Search Page", settings_defaults().search_page.c_str());
}

void SettingsRecord::save_home_page() const {
  write_bool("Main", "Autoload Home Page", autoload_home_page);
  write_string("Main", "Home Page", home_page);
  write_string("Main", "Search Page", search_page);
}

void SettingsRecord::load_flags() {
  url_display = get_bool("Main", "URL Display", true);
  toolbar = get_bool("Main", "Toolbar", true);
}

void SettingsRecord::save_flags() const {
  write_bool("Main", "URL Display", url_display);
  write_bool("Main", "Toolbar", toolbar);
}

}  // namespace brivna::platform
