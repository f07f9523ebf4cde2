// The program comes in two files: `brivna`, which users start and which runs
// the headless commands itself, and the window program, `brivna-gui`, which it
// becomes for everything else. The window program lives beside it (a build
// tree, or both in one bin folder), else in the installed helper folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivna::platform {

// What the window program's name adds to the program's.
inline constexpr std::string_view WINDOW_PROGRAM_SUFFIX = "-gui";

// Where the program at `program` (an absolute path) finds its window
// program, in order: beside it, then in `helper_directory` (skipped when
// empty). A renamed program looks for its own name plus the suffix.
std::vector<std::string> window_program_candidates(std::string_view program,
                                                   std::string_view helper_directory);

// The program a window program at `path` stands for: its name without the
// suffix, in its folder. The language module's name comes from it, so both
// files find the same one. A path without the suffix is returned unchanged.
std::string program_path_of_window_program(std::string_view path);

}  // namespace brivna::platform
