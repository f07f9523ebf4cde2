/*
 * Turns the program's words into a CommandLine, chooses the settings file, and maps each leftover
 * word to a URL. parse_command_line runs first; settings_path_of reads its -i result, and
 * url_for_word resolves the rest words against a working directory, using stat to test for
 * existing files.
 */
#include "shell/command_line.h"

#include "retrieval/local/local_names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace brivna::shell {

std::string settings_path_of(const CommandLine& command_line) {
  if (!command_line.settings_path.empty()) return command_line.settings_path;
  // Both spellings are tried in order, and an empty value counts as unset.
  for (const char* variable : {"BRIVNA.INI", "BRIVNA_INI"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return "kelbri.ini";
}

CommandLine parse_command_line(const std::vector<std::string>& words) {
  CommandLine cmd;
  size_t i = 0;
  // A lone "-" is too short to be a switch, so it ends the switches and goes into rest.
  for (; i < words.size() && words[i].size() >= 2 && words[i][0] == '-'; ++i) {
    const std::string& word = words[i];
    switch (std::tolower(static_cast<unsigned char>(word[1]))) {
      case 'i': {
        std::string path = word.substr(2);
        // A trailing bare "-i" leaves settings_path empty, so settings_path_of falls back.
        if (path.empty() && i + 1 < words.size()) path = words[++i];
        cmd.settings_path = path;
        break;
      }
      case 'k': cmd.kiosk = true; break;
      case 'l': cmd.load_url_field = true; break;
      default: break;
    }
  }
  cmd.rest.assign(words.begin() + static_cast<long>(i), words.end());
  return cmd;
}

static bool names_existing_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string url_for_word(const std::string& word, const std::string& cwd) {
  if (word.empty() || word[0] == '-') return {};
  if (word[0] == '/') return retrieval::file_url_for_local_name(word);
  bool relative_path = word.starts_with("./") || word.starts_with("../") || word == "." || word == "..";
  std::string absolute = (std::filesystem::path(cwd) / word).lexically_normal().string();
  // A word containing "://" is never taken as a file, even if such a file exists.
  if (relative_path || (word.find("://") == std::string::npos && names_existing_file(absolute)))
    return retrieval::file_url_for_local_name(absolute);
  auto colon = word.find(':');
  if (colon == std::string::npos) return {};
  if (word.compare(colon + 1, 2, "//") == 0 || word.starts_with("news")) return word;
  std::string path = word;
  path[colon] = '|';
  for (char& c : path)
    if (c == '\\') c = '/';
  return "file:///" + path;
}

}  // namespace brivna::shell
