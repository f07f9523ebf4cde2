// Starting another program for a document: configured viewers, downloaded
// programs, terminal sessions. Programs are never started through a shell.
#pragma once

#include <string>
#include <string_view>

namespace brivna::retrieval {

// Starts command, whose "%s" (if any) stands for file, passed as one whole
// argument. The image-viewer hand-off is offered the command first. On
// failure a warning box "Command "..." failed" with the launcher's reason is
// shown. Returns 1 when the program was started or handed off, else 0.
int run_command(std::string_view command, std::string_view file = {});

// False for a viewer command that names no program: an empty or blank one,
// or one whose first word is the document itself ("%s", " %s"), which
// would start the downloaded file as a program. Such a viewer row is passed
// over in favour of the next one for the type.
bool command_names_program(std::string_view command);

// The command as the user should see it: "%s" replaced by the file.
std::string display_command(std::string_view command, std::string_view file);

// The message string for a launcher error code (0 when there is none).
int launch_failure_string(int launcher_code);

}  // namespace brivna::retrieval
