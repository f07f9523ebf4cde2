// The in-memory copy of the settings that the preference pages edit, loaded
// once at start-up. Each group is written back by its preference page's OK;
// at shut-down only the two bar flags are written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace brivna::platform {

// The link colours when "Anchor Color" and "Visited Anchor Color" are not
// set: the familiar blue, and purple once visited (#0000EE, #551A8B).
constexpr Colour DEFAULT_ANCHOR_COLOR = make_colour(0x00, 0x00, 0xEE);
constexpr Colour DEFAULT_VISITED_ANCHOR_COLOR = make_colour(0x55, 0x1A, 0x8B);

// One row of the viewer table: a configured viewer (a command per MIME type,
// stored in the settings file) or a viewer that registered itself at run time.
struct ViewerEntry {
  static constexpr int KIND_REGISTERED = 0;
  static constexpr int KIND_CONFIGURED = 2;
  static constexpr int KIND_OVERRIDDEN = 4;

  std::string type;      // MIME type, compared byte for byte
  std::string command;   // configured: command line with "%s"; registered: service name
  std::string suffixes;  // configured: ".a,.b"; registered: " "
  int dde_flags = 0;
  int kind = KIND_CONFIGURED;
};
using ViewerTable = std::vector<ViewerEntry>;

// [Viewers] TYPE0, TYPE1, ... name the types; [Viewers] <type> holds the
// command and [Suffixes] <type> the suffix list.
void load_viewer_table(ViewerTable& table);
// Replaces the stored rows with the configured rows of the table, then runs
// the hook that rebuilds the conversion and suffix tables (if installed).
void save_viewer_table(const ViewerTable& table);

struct ProxyValues {
  std::string http, http_port, ftp, ftp_port, gopher, gopher_port, wais, wais_port, news,
      news_port, shttp, shttp_port, exclude;
};

struct SettingsRecord {
  // Services
  std::string rlogin_program, telnet_program, tn3270_program;
  std::string smtp_server, nntp_server, email;
  bool use_internal_tools = true;
  bool extended_news_parsing = true;
  // MIME types
  ViewerTable viewers;
  // Proxies ("proxy information")
  ProxyValues proxies;
  // Advanced
  int memory_cache_percent = 25;
  bool eight_bit_sound = true;
  int disk_cache_size = 5;
  std::string disk_cache_directory;
  int memory = 4;
  // The image store's limits: pictures and kilobytes of pixels kept. No page
  // edits them, so they are only read.
  int image_count_limit = 500;
  std::int64_t image_kb_limit = 20000;
  // View
  Colour anchor_color = DEFAULT_ANCHOR_COLOR;
  Colour visited_anchor_color = DEFAULT_VISITED_ANCHOR_COLOR;
  bool display_inline_images = true;
  int toolbar_style = 2;
  int dither = 0;
  double redraw_time = 1.5;
  bool save_window_state = false;
  bool anchor_underline = true;
  int remember_last = 20;
  int visited_anchor_expiration = 14;
  bool animate_icon = true;
  bool progress_background = false;
  // Tables as grids; off, each row is a line with its cells separated.
  bool table_layout = true;
  // Home page
  bool autoload_home_page = false;
  std::string home_page;
  std::string search_page;
  // The two flags of the flags word that start-up loads.
  bool url_display = true;
  bool toolbar = true;

  // Reads every group in this order: services, viewer table, proxies,
  // advanced, the image limits, view, home page, then the two flags.
  void load();

  void load_services();
  void load_proxies();
  void load_advanced();
  void load_image_limits();
  void load_view();
  void load_home_page();
  void load_flags();

  void save_services() const;
  void save_proxies() const;
  void save_advanced() const;
  void save_view() const;
  void save_home_page() const;
  // Shut-down writes these two only.
  void save_flags() const;
};

// Defaults that depend on where the program runs (the bundled start page,
// the cache directory); set before load().
struct SettingsDefaults {
  std::string home_page;
  std::string search_page;
  std::string disk_cache_directory;
};
SettingsDefaults& settings_defaults();

}  // namespace brivna::platform
