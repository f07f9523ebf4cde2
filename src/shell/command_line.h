// The command line: switches first (-i settings file, -k kiosk, -l load the
// URL box), then the addresses and local paths to open.
#pragma once

#include <string>
#include <vector>

namespace brivna::shell {

struct CommandLine {
  std::string settings_path;  // from -i; empty when not given
  bool kiosk = false;         // -k
  bool load_url_field = false;  // -l
  // The words after the switches, for the first URL.
  std::vector<std::string> rest;
};

// Switch letters are compared without regard to case. "-i" takes the rest of
// its word, or the next word when the rest is empty. An unknown switch word
// is skipped. The first word that does not start with '-' ends the switches.
CommandLine parse_command_line(const std::vector<std::string>& words);

// The settings file of the run: -i beats the environment (BRIVNA.INI, or
// BRIVNA_INI, which a shell can set), which beats "kelbri.ini".
std::string settings_path_of(const CommandLine& command_line);

// The URL a command-line word opens, or "" for a word that names nothing:
// - an absolute path, a "./" or "../" path, or any word naming an existing
//   file opens as a file URL (relative names made absolute against cwd);
// - a word with ':' whose first ':' is followed by "//", or that starts with
//   "news", opens unchanged;
// - another word with ':' is a drive-letter path: the first ':' becomes '|',
//   backslashes become '/', and "file:///" goes in front;
// - words starting with '-' and other words without ':' open nothing.
std::string url_for_word(const std::string& word, const std::string& cwd);

}  // namespace brivna::shell
