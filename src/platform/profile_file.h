// Private profile files ("ini" files) with the classic semantics:
// section and key names match without regard to case, the first match wins,
// values are plain text (no quoting), an integer read takes the leading signed
// decimal digits, and writing a null value removes the key. Every write goes
// to disk at once, atomically (temporary file + rename), with mode 0600.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brivna::platform {

// One profile file in memory. Every line is kept as it was read (with its own
// line ending), so a rewrite changes only the line that was set.
class ProfileDocument {
 public:
  static ProfileDocument parse(std::string_view text);

  // The trimmed value of the first matching key of the first matching
  // section; std::nullopt when either is absent.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;

  // Sets (or with std::nullopt removes) section/key. Returns false, changing
  // nothing, for a name or value that would break the line structure.
  bool set(std::string_view section, std::string_view key, std::optional<std::string_view> value);

  // Many sets in one go, in order, with the same result as calling set for
  // each, in time that grows with the size of the file plus the number of
  // edits (a table of thousands of rows is saved at once). An edit that set
  // would refuse changes nothing, as there; the result is false when any was.
  struct Edit {
    std::string section;
    std::string key;
    std::optional<std::string> value;
  };
  bool set_many(const std::vector<Edit>& edits);

  std::string serialize() const;

 private:
  struct Line {
    std::string text;  // without the line ending
    std::string eol;   // "\n", "\r\n" or "" for a last line without one
  };
  // Index of the header of the first matching section, or npos.
  std::size_t find_section(std::string_view section) const;
  // Index of the first matching key line in the section headed at `header`.
  std::size_t find_key(std::size_t header, std::string_view key) const;
  std::size_t last_key_line(std::size_t header) const;
  std::string new_line_ending() const;
  void insert_line(std::size_t at, std::string text);
  // Start-up reads thousands of keys (one viewer row is three of them), so
  // lookups go through an index of the first section of each name and the
  // first key of each name in it, rebuilt after every change.
  void build_index();

  struct SectionIndex {
    std::size_t header;
    std::unordered_map<std::string, std::size_t> keys;  // lower-case name -> line
  };
  std::vector<Line> lines_;
  std::unordered_map<std::string, SectionIndex> index_;  // lower-case name -> section
};

// The leading optional sign and decimal digits of text (blanks before them
// allowed), clamped to the int range; 0 when no digit follows.
int profile_integer(std::string_view text);

// Where a bare file name ("kelbri.ini") lives: $XDG_CONFIG_HOME/brivna/
// (default ~/.config/brivna/). A name with a '/' is used as given.
std::string resolve_profile_path(std::string_view name);

// The directory that plays the part of the classic "Windows directory".
std::string config_directory();
// The program's folder under an XDG base directory: $variable when it is an
// absolute path, else home_relative under the home directory (".local/share"
// for XDG_DATA_HOME); ends in "/brivna/".
std::string xdg_directory(const char* variable, std::string_view home_relative);

// Reads the value of section/key, or default_value when the key (or the
// file, or the section) is absent. A present key with an empty value reads "".
std::string profile_get_string(const std::string& path, std::string_view section,
                               std::string_view key, std::string_view default_value);

// Leading optional sign and decimal digits of the value; default_value when
// the key is absent; 0 when the value starts with no digit.
int profile_get_int(const std::string& path, std::string_view section, std::string_view key,
                    int default_value);

// Writes section/key = value; std::nullopt removes the key. Creates the file
// (and its directory, mode 0700) when missing. A symbolic link is written
// through to the file it names and stays a link. Returns false when the file
// could not be written, or is read-only (is_read_only_file); the old file is
// then left untouched.
bool profile_write_string(const std::string& path, std::string_view section, std::string_view key,
                          std::optional<std::string_view> value);

// The edits in order, as profile_write_string would make them one by one,
// written to the file once. False when the file was not written or an edit
// was refused (the others are written).
bool profile_write_many(const std::string& path, const std::vector<ProfileDocument::Edit>& edits);

}  // namespace brivna::platform
