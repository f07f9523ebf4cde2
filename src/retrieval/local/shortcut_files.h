// Shortcut files: a ".web" file names one address, and opening the file
// goes to that address. The format is three lines: "VER" with a major and a
// minor version digit ("VER12"), the address, and an empty line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivna::retrieval {

// The address a shortcut file names, when url names a local ".web" file
// (a file address on this machine, or an absolute path) whose first line
// says a version this reader knows (major below 2, minor at most 2).
// Nothing for anything else: remote addresses are never read as shortcuts,
// and a missing, unreadable or foreign file is loaded as it is.
std::optional<std::string> shortcut_target(std::string_view url);

}  // namespace brivna::retrieval
