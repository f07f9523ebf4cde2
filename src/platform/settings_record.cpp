/*
 * Moves the settings record between the profile file and memory. Each group of settings is listed
 * once in an exchange_ template that either Loader or Saver walks, so a group's load and save name
 * the same keys, and a save writes keys in the order a load reads them. The viewer table and the
 * image limits are read by hand; the viewer table is saved as one batch of edits and then
 * announced through the app context's hook.
 */
#include "platform/settings_record.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/app_context.h"

namespace brivna::platform {

// A function-local static, built on first call and shared by every caller, so later loads see
// whatever has been stored in it by then.
SettingsDefaults& settings_defaults() {
  static SettingsDefaults defaults;
  return defaults;
}

void load_viewer_table(ViewerTable& table) {
  table.clear();
  // Rows are numbered from TYPE0 with no gaps: the first missing or empty TYPEn ends the table, so
  // a hole hides every later row. Each row takes its command and suffixes from keys named by its
  // type.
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
  // The removal keys come from the rows now on disk, not from the new table, so types that were
  // dropped are removed too.
  load_viewer_table(stored);
  for (std::size_t n = 0; n < stored.size(); ++n) {
    edits.push_back({"Viewers", "TYPE" + std::to_string(n), std::nullopt});
    edits.push_back({"Viewers", stored[n].type, std::nullopt});
    edits.push_back({"Suffixes", stored[n].type, std::nullopt});
  }
  // n counts only configured rows, so the written TYPEn stay gapless even when the table holds
  // other kinds; a gap would cut the table short on the next load.
  int n = 0;
  for (const ViewerEntry& row : table) {
    if (!(row.kind & ViewerEntry::KIND_CONFIGURED)) continue;
    edits.push_back({"Viewers", "TYPE" + std::to_string(n++), row.type});
    edits.push_back({"Suffixes", row.type, row.suffixes});
  }
  // The commands last: two rows of one type share one key, the later wins.
  for (const ViewerEntry& row : table) {
    // Example: two rows of type video with commands a then b both write Viewers/video; b comes
    // last and is what a load finds.
    if (row.kind & ViewerEntry::KIND_CONFIGURED) edits.push_back({"Viewers", row.type, row.command});
  }
  write_strings(edits);
  if (app().on_viewer_table_saved) app().on_viewer_table_saved();
}

namespace {

// Load and save walk one list of values per group, so that each key is named
// once and a save writes its keys in the order a load reads them (the order
// new keys appear in a fresh file).
struct Loader {
  void text(SettingKey key, std::string& value, const char* fallback) const {
    value = get_string(key, fallback);
  }
  void flag(SettingKey key, bool& value, bool fallback) const { value = get_bool(key, fallback); }
  // A stored number outside [lo, hi] is brought into the range.
  void number(SettingKey key, int& value, int fallback, int lo = INT_MIN, int hi = INT_MAX) const {
    // Example: Remember Last stored as 500 loads as 200, and stored as 0 loads as 1.
    value = std::clamp(get_int(key, fallback), lo, hi);
  }
  void real(SettingKey key, double& value, double fallback) const {
    value = get_float(key, fallback);
  }
  void colour(SettingKey key, Colour& value, Colour fallback) const {
    value = get_color(key, fallback);
  }
};

// Writes what the record holds; defaults and ranges only matter to a load.
struct Saver {
  // The fallback is ignored: a value equal to its default is still written, so the key then
  // appears in the file.
  void text(SettingKey key, const std::string& value, const char*) const {
    write_string(key, value);
  }
  void flag(SettingKey key, bool value, bool) const { write_bool(key, value); }
  void number(SettingKey key, int value, int, int = INT_MIN, int = INT_MAX) const {
    write_int(key, value);
  }
  void real(SettingKey key, double value, double) const { write_float(key, value); }
  void colour(SettingKey key, Colour value, Colour) const { write_color(key, value); }
};

// Record is SettingsRecord for a load and const SettingsRecord for a save.
template <typename Io, typename Record>
void exchange_services(const Io& io, Record& r) {
  io.text({"Viewers", "rlogin"}, r.rlogin_program, "");
  io.text({"Viewers", "telnet"}, r.telnet_program, "");
  io.text({"Viewers", "tn3270"}, r.tn3270_program, "");
  io.text(setting::SMTP_SERVER, r.smtp_server, "");
  io.text(setting::NNTP_SERVER, r.nntp_server, "");
  io.text(setting::EMAIL, r.email, "");
  constexpr SettingKey internal_tools{"Main", "Use Internal Tools"};
  // Both flags use this key: a load gives them one value, and a save writes use_internal_tools and
  // then overwrites it with extended_news_parsing.
  io.flag(internal_tools, r.use_internal_tools, true);
  // Extended news parsing has no key of its own: it shares this one.
  io.flag(internal_tools, r.extended_news_parsing, true);
}

// Pairs a key name with a pointer to the ProxyValues string it fills, so one loop covers every
// proxy field.
struct ProxyKey {
  std::string_view key;
  std::string ProxyValues::*field;
};
// Each scheme has a host key and a port key, both held as text; the last entry takes its name from
// the shared exclude constant, so its spelling matches other writers.
constexpr ProxyKey PROXY_KEYS[] = {
    {"http_proxy", &ProxyValues::http},       {"http_proxy_port", &ProxyValues::http_port},
    {"ftp_proxy", &ProxyValues::ftp},         {"ftp_proxy_port", &ProxyValues::ftp_port},
    {"gopher_proxy", &ProxyValues::gopher},   {"gopher_proxy_port", &ProxyValues::gopher_port},
    {"wais_proxy", &ProxyValues::wais},       {"wais_proxy_port", &ProxyValues::wais_port},
    {"news_proxy", &ProxyValues::news},       {"news_proxy_port", &ProxyValues::news_port},
    {"shttp_proxy", &ProxyValues::shttp},     {"shttp_proxy_port", &ProxyValues::shttp_port},
    {setting::PROXY_EXCLUDE.name, &ProxyValues::exclude},
};

template <typename Io, typename Record>
void exchange_proxies(const Io& io, Record& r) {
  // For a save Record is const, so r.proxies.*k.field yields a const string that Saver only reads.
  for (const auto& k : PROXY_KEYS) io.text({setting::PROXY_SECTION, k.key}, r.proxies.*k.field, "");
}

template <typename Io, typename Record>
void exchange_advanced(const Io& io, Record& r) {
  // Only the cache percent is held in a range (0 to 100); the other numbers here are taken as
  // stored.
  io.number({"Document Caching", "Memory Cache Percent"}, r.memory_cache_percent, 25, 0, 100);
  io.flag({"Main", "8 Bit Sound"}, r.eight_bit_sound, true);
  io.number({"Main", "Disk Cache Size"}, r.disk_cache_size, 5);
  // The fallback is whatever settings_defaults holds when the load runs.
  io.text({"Document Caching", "Disk Cache Directory"}, r.disk_cache_directory,
          settings_defaults().disk_cache_directory.c_str());
  io.number({"Document Caching", "Memory"}, r.memory, 4);
}

template <typename Io, typename Record>
void exchange_view(const Io& io, Record& r) {
  io.colour({"Settings", "Anchor Color"}, r.anchor_color, DEFAULT_ANCHOR_COLOR);
  io.colour({"Settings", "Visited Anchor Color"}, r.visited_anchor_color,
            DEFAULT_VISITED_ANCHOR_COLOR);
  io.flag({"Main", "Display Inline Images"}, r.display_inline_images, true);
  io.number({"Main", "Toolbar Style"}, r.toolbar_style, 2);
  io.number({"Main", "Dither"}, r.dither, 0);
  io.real({"Main", "Redraw Time"}, r.redraw_time, 1.5);
  io.flag({"Main", "Save Window State"}, r.save_window_state, false);
  io.flag({"Main", "Anchor Underline"}, r.anchor_underline, true);
  io.number({"Main", "Remember Last"}, r.remember_last, 20, 1, 200);
  io.number({"Main", "Visited Anchor Expiration"}, r.visited_anchor_expiration, 14, 0, 1000);
  io.flag({"Main", "Animate Icon"}, r.animate_icon, true);
  io.flag({"Main", "Progress Background"}, r.progress_background, false);
  io.flag(setting::TABLE_LAYOUT, r.table_layout, true);
}

template <typename Io, typename Record>
void exchange_home_page(const Io& io, Record& r) {
  io.flag({"Main", "Autoload Home Page"}, r.autoload_home_page, false);
  io.text({"Main", "Home Page"}, r.home_page, settings_defaults().home_page.c_str());
  io.text({"Main", "Search Page"}, r.search_page, settings_defaults().search_page.c_str());
}

template <typename Io, typename Record>
void exchange_flags(const Io& io, Record& r) {
  io.flag({"Main", "URL Display"}, r.url_display, true);
  io.flag({"Main", "Toolbar"}, r.toolbar, true);
}

}  // namespace

void SettingsRecord::load() {
  load_services();
  load_viewer_table(viewers);
  load_proxies();
  load_advanced();
  load_image_limits();
  load_view();
  load_home_page();
  load_flags();
}

void SettingsRecord::load_services() { exchange_services(Loader{}, *this); }
void SettingsRecord::save_services() const { exchange_services(Saver{}, *this); }
void SettingsRecord::load_proxies() { exchange_proxies(Loader{}, *this); }
void SettingsRecord::save_proxies() const { exchange_proxies(Saver{}, *this); }
void SettingsRecord::load_advanced() { exchange_advanced(Loader{}, *this); }
void SettingsRecord::save_advanced() const { exchange_advanced(Saver{}, *this); }
void SettingsRecord::load_image_limits() {
  // A negative stored count becomes 0.
  image_count_limit = std::max(0, get_int("Document Caching", "Image Count Limit", 500));
  // Kept as text: the leading decimal digits count, anything else reads as 0.
  const std::string text = get_string("Document Caching", "Image KB Limit", "20000");
  // strtoll takes leading blanks, a sign and digits and saturates at the long long range: 30000abc
  // gives 30000, abc gives 0.
  const long long kilobytes = std::strtoll(text.c_str(), nullptr, 10);
  // A negative value becomes 0, and the upper bound keeps the kilobytes times 1024 within 64 bits.
  image_kb_limit = std::clamp<long long>(kilobytes, 0, INT64_MAX / 1024);
}
void SettingsRecord::load_view() { exchange_view(Loader{}, *this); }
void SettingsRecord::save_view() const { exchange_view(Saver{}, *this); }
void SettingsRecord::load_home_page() { exchange_home_page(Loader{}, *this); }
void SettingsRecord::save_home_page() const { exchange_home_page(Saver{}, *this); }
void SettingsRecord::load_flags() { exchange_flags(Loader{}, *this); }
void SettingsRecord::save_flags() const { exchange_flags(Saver{}, *this); }

}  // namespace brivna::platform
