// Typed access to the settings file (kelbri.ini). Every subsystem reads and
// writes its settings through these functions; the file in use is the one the
// application chose at start-up (set_settings_path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_file.h"
#include "platform/settings_keys.h"

namespace brivna::platform {

// A colour as a COLORREF value: red | green << 8 | blue << 16.
using Colour = std::uint32_t;
constexpr Colour make_colour(int red, int green, int blue) {
  return static_cast<Colour>((red & 0xff) | (green & 0xff) << 8 | (blue & 0xff) << 16);
}
constexpr int colour_red(Colour c) { return c & 0xff; }
constexpr int colour_green(Colour c) { return (c >> 8) & 0xff; }
constexpr int colour_blue(Colour c) { return (c >> 16) & 0xff; }

// The settings file every call below uses. A bare name is resolved with
// resolve_profile_path.
void set_settings_path(std::string_view path);
const std::string& settings_path();

// True when the settings file exists and is marked read-only: it is read,
// and never written.
bool settings_file_read_only();

// The message shown, once per settings file, when a write is refused because
// the file is read-only (the file's path fills its "%s").
constexpr int MSG_SETTINGS_READ_ONLY = 61340;

// A null default (nullptr) reads as "".
std::string get_string(std::string_view section, std::string_view key, const char* default_value);
// Writing std::nullopt removes the key. False when the file was not
// written; the first write refused for a read-only file says so to the user.
bool write_string(std::string_view section, std::string_view key,
                  std::optional<std::string_view> value);

// Many writes in order, as write_string would make them, in one rewrite of
// the file (a table of thousands of rows would otherwise rewrite it
// thousands of times).
bool write_strings(const std::vector<ProfileDocument::Edit>& edits);

int get_int(std::string_view section, std::string_view key, int default_value);
bool write_int(std::string_view section, std::string_view key, int value);

// True when the stored text is exactly 3 or 4 characters long ("yes", "true").
// Always written as "yes" or "no".
bool get_bool(std::string_view section, std::string_view key, bool default_value);
bool write_bool(std::string_view section, std::string_view key, bool value);

long get_long(std::string_view section, std::string_view key, long default_value);
bool write_long(std::string_view section, std::string_view key, long value);

double get_float(std::string_view section, std::string_view key, double default_value);
bool write_float(std::string_view section, std::string_view key, double value);

// "%d,%d,%d" red, green, blue; a text that does not scan as three numbers
// gives the default.
Colour get_color(std::string_view section, std::string_view key, Colour default_value);
bool write_color(std::string_view section, std::string_view key, Colour value);

// The same, for a setting named by its constant (settings_keys.h).
inline std::string get_string(SettingKey key, const char* default_value) {
  return get_string(key.section, key.name, default_value);
}
inline bool write_string(SettingKey key, std::optional<std::string_view> value) {
  return write_string(key.section, key.name, value);
}
inline int get_int(SettingKey key, int default_value) {
  return get_int(key.section, key.name, default_value);
}
inline bool write_int(SettingKey key, int value) { return write_int(key.section, key.name, value); }
inline bool get_bool(SettingKey key, bool default_value) {
  return get_bool(key.section, key.name, default_value);
}
inline bool write_bool(SettingKey key, bool value) {
  return write_bool(key.section, key.name, value);
}
inline double get_float(SettingKey key, double default_value) {
  return get_float(key.section, key.name, default_value);
}
inline bool write_float(SettingKey key, double value) {
  return write_float(key.section, key.name, value);
}
inline Colour get_color(SettingKey key, Colour default_value) {
  return get_color(key.section, key.name, default_value);
}
inline bool write_color(SettingKey key, Colour value) {
  return write_color(key.section, key.name, value);
}

// The bool read rule on its own, for values that do not come from the file.
bool bool_from_text(std::string_view text);

}  // namespace brivna::platform
