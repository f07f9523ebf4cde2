/*
 * Splits a program path into folder and name to list where its window program may be, and strips
 * WINDOW_PROGRAM_SUFFIX to get back from a window program to the program it stands for; both
 * directions rely on the suffix being added to the bare name.
 */
#include "platform/program_paths.h"

namespace brivna::platform {

std::vector<std::string> window_program_candidates(std::string_view program,
                                                   std::string_view helper_directory) {
  std::string_view name = program;
  std::string_view folder;
  if (auto slash = program.find_last_of('/'); slash != std::string_view::npos) {
    name = program.substr(slash + 1);
    folder = program.substr(0, slash + 1);
  }
  std::vector<std::string> candidates;
  // A path ending in '/' has no name, so no candidate is offered.
  if (name.empty()) return candidates;
  std::string window_name = std::string(name) + std::string(WINDOW_PROGRAM_SUFFIX);
  if (!folder.empty()) candidates.push_back(std::string(folder) + window_name);
  if (!helper_directory.empty()) {
    std::string path(helper_directory);
    if (path.back() != '/') path += '/';
    candidates.push_back(path + window_name);
  }
  return candidates;
}

std::string program_path_of_window_program(std::string_view path) {
  // With no slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > WINDOW_PROGRAM_SUFFIX.size() && name.ends_with(WINDOW_PROGRAM_SUFFIX))
    return std::string(path.substr(0, path.size() - WINDOW_PROGRAM_SUFFIX.size()));
  return std::string(path);
}

}  // namespace brivna::platform
