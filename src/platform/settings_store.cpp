/*
 * Reads and writes typed values in the settings file through the profile-file functions, with the
 * path kept in one mutex-guarded SettingsState. Each call copies the current path under the lock
 * and then works on that copy, so a later set_settings_path only affects later calls. Numbers are
 * written with to_chars and read back with strtol, strtod_l in the C locale or a hand-written
 * scanner. A refused write leads to at most one read-only notice per settings file.
 */
#include "platform/settings_store.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/messages.h"
#include "platform/profile_file.h"
#include "platform/user_prompt.h"

namespace brivna::platform {

namespace {

// The one place the settings file name is kept.
struct SettingsState {
  // Guards path and told_read_only, and is held only to copy or compare them, never across file
  // access or a message.
  std::mutex mutex;
  std::string path = resolve_profile_path("kelbri.ini");
  // The user hears about a read-only file once, not at every refused write.
  bool told_read_only = false;
};

SettingsState& state() {
  static SettingsState instance;
  return instance;
}

std::string current_path() {
  std::lock_guard lock(state().mutex);
  return state().path;
}

// Numbers in the file are always in the C locale, whatever LC_NUMERIC the
// GUI toolkit has set for the process.
locale_t c_locale() {
  // Made once and kept for the life of the process; get_float passes it to strtod_l.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t{});
  return loc;
}

template <typename T>
std::string to_text(T value) {
  // 64 bytes hold any int or long in decimal, so to_chars cannot run out of room.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// "%g": six significant digits, as printf would write them in the C locale.
std::string float_text(double value) {
  // With six significant digits, 1.5 becomes "1.5" and 1234567.0 becomes "1.23457e+06".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

std::string colour_text(Colour c) {
  // Red comes first, as scan_colour expects: make_colour(0, 0, 238) gives "0,0,238".
  return to_text(colour_red(c)) + "," + to_text(colour_green(c)) + "," + to_text(colour_blue(c));
}

bool is_scanf_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" as sscanf reads it: blanks, sign, at least one digit. Only the low
// byte matters to the caller, so the value wraps instead of overflowing.
std::optional<unsigned> scan_decimal(std::string_view& text) {
  while (!text.empty() && is_scanf_space(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign with no digit after it, or no digit at all, fails the whole field.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  unsigned n = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    n = n * 10u + static_cast<unsigned>(text.front() - '0');
    text.remove_prefix(1);
  }
  // The minus sign is applied in unsigned arithmetic, so "-1" wraps, and its low byte is 255.
  return negative ? 0u - n : n;
}

// "%d,%d,%d"; text after the third number is ignored, as sscanf does.
std::optional<Colour> scan_colour(std::string_view text) {
  unsigned parts[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != ',') return std::nullopt;
      text.remove_prefix(1);
    }
    auto n = scan_decimal(text);
    if (!n) return std::nullopt;
    parts[i] = *n;
  }
  // Each part keeps only its low byte, so "300,-1,7x" becomes red 44, green 255 and blue 7, and
  // the trailing x is ignored.
  return make_colour(static_cast<int>(parts[0] & 0xff), static_cast<int>(parts[1] & 0xff),
                     static_cast<int>(parts[2] & 0xff));
}

}  // namespace

void set_settings_path(std::string_view path) {
  std::string resolved = resolve_profile_path(path);
  std::lock_guard lock(state().mutex);
  // A different file gets its own read-only notice, while setting the same path again keeps the
  // notice from repeating.
  if (resolved != state().path) state().told_read_only = false;
  state().path = std::move(resolved);
}

bool settings_file_read_only() { return is_read_only_file(current_path()); }

const std::string& settings_path() {
  std::lock_guard lock(state().mutex);
  return state().path;
}

std::string get_string(std::string_view section, std::string_view key, const char* default_value) {
  // A null default becomes "" before it reaches the profile read.
  return profile_get_string(current_path(), section, key, default_value ? default_value : "");
}

namespace {

// After a refused write: the first refusal for a read-only file is told.
void tell_if_read_only(const std::string& path) {
  // Only a read-only file is announced; any other write failure just returns false.
  if (is_read_only_file(path)) {
    bool tell = false;
    {
      std::lock_guard lock(state().mutex);
      // The path must still be the current one, so a refusal for a file that has since been
      // replaced is not announced.
      tell = !state().told_read_only && state().path == path;
      if (tell) state().told_read_only = true;
    }
    // This is shown outside the lock, so the mutex is not held while the message code runs.
    if (tell) show_message_formatted(MSG_SETTINGS_READ_ONLY, MB_OK | MB_ICONINFORMATION, path);
  }
}

}  // namespace

bool write_string(std::string_view section, std::string_view key,
                  std::optional<std::string_view> value) {
  std::string path = current_path();
  if (profile_write_string(path, section, key, value)) return true;
  tell_if_read_only(path);
  return false;
}

bool write_strings(const std::vector<ProfileDocument::Edit>& edits) {
  std::string path = current_path();
  if (profile_write_many(path, edits)) return true;
  tell_if_read_only(path);
  return false;
}

int get_int(std::string_view section, std::string_view key, int default_value) {
  return profile_get_int(current_path(), section, key, default_value);
}

bool write_int(std::string_view section, std::string_view key, int value) {
  return write_string(section, key, to_text(value));
}

// Length alone decides: "yes" and "true" read as true, and "no", "false" and "" read as false.
bool bool_from_text(std::string_view text) { return text.size() == 3 || text.size() == 4; }

bool get_bool(std::string_view section, std::string_view key, bool default_value) {
  // The default is passed as "yes" or "no" text, so a missing key goes through the same length
  // rule.
  return bool_from_text(get_string(section, key, default_value ? "yes" : "no"));
}

bool write_bool(std::string_view section, std::string_view key, bool value) {
  return write_string(section, key, value ? "yes" : "no");
}

long get_long(std::string_view section, std::string_view key, long default_value) {
  std::string text = get_string(section, key, to_text(default_value).c_str());
  // Text that strtol cannot parse gives 0, not the default.
  return std::strtol(text.c_str(), nullptr, 10);
}

bool write_long(std::string_view section, std::string_view key, long value) {
  return write_string(section, key, to_text(value));
}

double get_float(std::string_view section, std::string_view key, double default_value) {
  std::string text = get_string(section, key, float_text(default_value).c_str());
  // The text is parsed in the C locale, so "1.5" reads as 1.5 whatever decimal separator the
  // process uses; unparsable text gives 0.
  return strtod_l(text.c_str(), nullptr, c_locale());
}

bool write_float(std::string_view section, std::string_view key, double value) {
  return write_string(section, key, float_text(value));
}

Colour get_color(std::string_view section, std::string_view key, Colour default_value) {
  std::string text = get_string(section, key, colour_text(default_value).c_str());
  // Any scan failure, such as "12,34", falls back to the whole default colour.
  return scan_colour(text).value_or(default_value);
}

bool write_color(std::string_view section, std::string_view key, Colour value) {
  return write_string(section, key, colour_text(value));
}

}  // namespace brivna::platform
