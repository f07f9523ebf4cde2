// Where the settings that more than one place reads or writes are kept in the
// settings file. Names match without regard to case when read, but a key that
// is written for the first time is spelled the way its writer spells it, so
// every reader and writer of one setting goes through one constant here.
#pragma once

#include <string_view>

namespace brivna::platform {

struct SettingKey {
  std::string_view section;
  std::string_view name;
};

namespace setting {

// The user's own address. The preference page spells it "E-Mail"; start-up
// fills it from the suite file under the same key.
inline constexpr SettingKey EMAIL{"Main", "E-Mail"};
inline constexpr SettingKey SMTP_SERVER{"Services", "SMTP_Server"};
inline constexpr SettingKey NNTP_SERVER{"Services", "NNTP_Server"};
// The support desk's address: filled at start-up, shown in the About box.
inline constexpr SettingKey SUPPORT_EMAIL{"About", "VELKEmail"};

// The main window as it was left: the show command (1 normal, 2 minimised,
// 3 maximised ...) and the placement of its edges.
inline constexpr std::string_view MAIN_WINDOW_SECTION = "Main Window";
inline constexpr SettingKey WINDOW_STATE{MAIN_WINDOW_SECTION, "state"};
inline constexpr SettingKey WINDOW_X{MAIN_WINDOW_SECTION, "x"};
inline constexpr SettingKey WINDOW_Y{MAIN_WINDOW_SECTION, "y"};
inline constexpr SettingKey WINDOW_WIDTH{MAIN_WINDOW_SECTION, "width"};
inline constexpr SettingKey WINDOW_HEIGHT{MAIN_WINDOW_SECTION, "height"};

// Proxy hosts and ports ("<scheme>_proxy", "<scheme>_proxy_port") and the
// hosts that are reached directly.
inline constexpr std::string_view PROXY_SECTION = "proxy information";
inline constexpr SettingKey PROXY_EXCLUDE{PROXY_SECTION, "Exclude"};

// 0: sockets wait in blocking calls (one read per poll) instead of
// notifications; read once per run.
inline constexpr SettingKey ASYNC{"Main", "Async"};
// How much one document may hold in memory, in megabytes; 0 for no limit.
inline constexpr SettingKey DOCUMENT_SIZE_LIMIT{"Main", "Document Size Limit"};
// Tables laid out as grids (yes) or flattened, a row per line (no).
inline constexpr SettingKey TABLE_LAYOUT{"Main", "Table Layout"};

}  // namespace setting

}  // namespace brivna::platform
