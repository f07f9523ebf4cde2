// Replacing a file so that a reader sees either the old or the new content,
// never a half-written one.
#pragma once

#include <string>
#include <string_view>

namespace brivna::platform {

// Writes content to a new file beside path (O_EXCL), syncs it and renames it
// over path. Returns false, leaving path as it was, on any failure.
bool write_file_atomically(const std::string& path, std::string_view content, unsigned mode);

}  // namespace brivna::platform
