// The one way another program is started. The command line is split into
// words by POSIX shell-word rules (quotes and backslashes; no expansion, no
// shell), and started with posix_spawnp. Never through /bin/sh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivna::platform {

// Shell-word splitting: blanks separate words, '...' keeps everything,
// "..." keeps everything but \" \\ \$ \`, a backslash outside quotes takes the
// next character. Returns std::nullopt for an unterminated quote or a
// trailing lone backslash.
std::optional<std::vector<std::string>> split_command_words(std::string_view command);

// Builds the argument list for a command that names a file with "%s": the
// word holding the only "%s" has it replaced by file (the file is always part
// of one word, never split). A command with a second "%s" or any other "%"
// directive is not used as a format: the file is then appended as one more
// word. Without any "%" the command is used as it stands.
std::optional<std::vector<std::string>> command_arguments(std::string_view command,
                                                          std::string_view file);

// Launcher results keep the classic numbering so the message table applies:
// > 31 started; 0 out of resources; 2 file not found; 3 path not found;
// 5 access denied; 8 out of memory; 11 bad format.
constexpr int LAUNCH_STARTED = 32;
int launch_error_code(int posix_errno);

// Starts argv[0] with the arguments; returns LAUNCH_STARTED or an error code.
// The child is reaped in the background (it is not waited for).
int launch_program(const std::vector<std::string>& argv);

}  // namespace brivna::platform
