// The converters that end a chain in a file: save-and-run for configured
// viewers, save-as for unknown binary data, the hotlist and executable sinks.
#pragma once

#include <string>
#include <string_view>

#include "retrieval/streams/conversion.h"

namespace brivna::retrieval {

// Every presentation row: a FileWriter on a new private temporary file whose
// command runs on that file when the transfer ends.
StreamPtr save_and_run_converter(const Conversion& row, Anchor* anchor, StreamPtr sink);
// application/binary: asks where to save, then a FileWriter without command.
StreamPtr save_as_converter(const Conversion& row, Anchor* anchor, StreamPtr sink);
// Hotlist files: a HotlistWriter on the confirmed path.
StreamPtr hotlist_converter(const Conversion& row, Anchor* anchor, StreamPtr sink);
// Downloaded programs: an ExecWriter on a private temporary file.
StreamPtr exec_converter(const Conversion& row, Anchor* anchor, StreamPtr sink);

// Supplies the converters above for their rows of the conversion table.
void install_file_converters();

// The last path segment of an address, without search part and fragment, as
// a file name (never empty, never containing '/').
std::string file_name_for_address(std::string_view address);

// Where the save dialog proposes to save: the XDG download directory,
// else the home directory.
std::string download_directory();

// The save dialog's help topic.
constexpr int HELP_SAVE_DIALOG = 16;

}  // namespace brivna::retrieval
